#include "platform/backend/backend_errors.h"

#include "platform/net/http_client.h"

using namespace Qt::StringLiterals;

namespace platform {

BackendAnswerTooLarge::BackendAnswerTooLarge()
    : BackendError(answerTooLargeMessage())
{
}

BackendUnreachable::BackendUnreachable(bool timedOut, const QString &detail)
    : BackendError((timedOut ? u"Ο διακομιστής δεν απάντησε εγκαίρως"_s : u"Δεν υπάρχει σύνδεση με τον διακομιστή"_s)
                   + (detail.isEmpty() ? QString() : u" ("_s + detail + u')'))
    , m_timedOut(timedOut)
{
}

RestError::RestError(int status, QString code, const QString &message, QString details, QString hint)
    : BackendError(message.isEmpty() ? u"Ο διακομιστής αρνήθηκε το αίτημα (HTTP "_s + QString::number(status) + u')'
                                     : message)
    , m_status(status)
    , m_code(std::move(code))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
{
}

} // namespace platform
