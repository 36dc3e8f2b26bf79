#include "prospecting/core/formats.h"

using namespace Qt::StringLiterals;

namespace prospecting {

QString formatDate(const QDateTime &value)
{
    const QDate day = value.toLocalTime().date();
    return QString::number(day.day()) + u'/' + QString::number(day.month()) + u'/' + QString::number(day.year());
}

QString formatDateTime(const QDateTime &value)
{
    const QDateTime local = value.toLocalTime();
    return formatDate(local) + u' ' + local.toString(u"HH:mm"_s);
}

QString toDbDate(const QDateTime &value)
{
    const QDate day = value.date();
    return QString::number(day.year()).rightJustified(4, u'0') + u'-' + QString::number(day.month()).rightJustified(2, u'0')
         + u'-' + QString::number(day.day()).rightJustified(2, u'0');
}

} // namespace prospecting
