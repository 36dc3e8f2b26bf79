#include "platform/ui/formatting.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform::ui {

QString fmt(std::optional<double> value)
{
    if (!value)
        return u"?"_s;
    if (*value == std::round(*value))
        return QString::number(*value, 'f', 0);
    QString text = QString::number(*value, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.replace(u'.', u',');
}

QString lower(const QString &text)
{
    QString result = text.toLower();
    for (qsizetype i = 1; i < result.size(); ++i) {
        if (result.at(i) == u'σ' && result.at(i - 1).isLetter() && (i + 1 == result.size() || !result.at(i + 1).isLetter()))
            result[i] = u'ς';
    }
    return result;
}

QString hhmm(const QDateTime &time) { return time.toString(u"HH:mm"_s); }

} // namespace platform::ui
