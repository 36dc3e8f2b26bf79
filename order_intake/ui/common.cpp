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

} // namespace order_intake
