#include "platform/mail/mail_address.h"

#include "platform/mail/mail_error.h"

using namespace Qt::StringLiterals;

namespace platform {

QByteArray checkedMailAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    bool valid = !trimmed.isEmpty();
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        valid = valid && u > 0x20 && u < 0x7F && u != u'<' && u != u'>' && u != u'"';
    }
    if (!valid)
        throw MailAddressError(u"Η διεύθυνση email «"_s % trimmed % u"» δεν είναι έγκυρη."_s);
    return trimmed.toLatin1();
}

} // namespace platform
