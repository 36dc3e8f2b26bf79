#include "order_intake/ui/common.h"

#include "order_intake/app/i18n.h"
#include "order_intake/ui/modern.h"
#include "platform/ui/theme.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

QColor Status::check(const QWidget *context)
{
    return platform::ui::themeOf(context).roles.status.check;
}

QColor Status::ok(const QWidget *context)
{
    return platform::ui::themeOf(context).roles.status.ok;
}

QString timeAgo(const QDateTime &time, const QDateTime &now)
{
    const qint64 minutes = time.msecsTo(now) / 60000;
    if (minutes < 1)
        return tr(u"τώρα"_s);
    if (minutes < 60)
        return QString::number(minutes) + u"\u2032"_s;
    return hhmm(time);
}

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

} // namespace order_intake
