#include "prospecting/core/formats.h"

#include "platform/time/local_time.h"

using namespace Qt::StringLiterals;

namespace prospecting {

namespace {

// The decimal digits of a number, at least that many (zeros before).
void appendNumber(QString &out, int number, int digits = 1)
{
    if (number < 0) {
        out += u'-';
        number = -number;
    }
    char16_t reversed[12];
    int count = 0;
    do {
        reversed[count++] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count < digits)
        reversed[count++] = u'0';
    while (count > 0)
        out += QChar(reversed[--count]);
}

void appendDate(QString &out, QDate day)
{
    appendNumber(out, day.day());
    out += u'/';
    appendNumber(out, day.month());
    out += u'/';
    appendNumber(out, day.year());
}

// The value in local time; a local value is taken as it is.
QDateTime localOf(const QDateTime &value)
{
    return value.timeSpec() == Qt::LocalTime ? value : platform::LocalTime::system().local(value);
}

} // namespace

QString formatDay(QDate day)
{
    QString text;
    text.reserve(10);
    appendDate(text, day);
    return text;
}

QString formatDate(const QDateTime &value)
{
    return formatDay(localOf(value).date());
}

QString formatDateTime(const QDateTime &value)
{
    const QDateTime local = localOf(value);
    QString text;
    text.reserve(16);
    appendDate(text, local.date());
    text += u' ';
    if (local.isValid()) {
        appendNumber(text, local.time().hour(), 2);
        text += u':';
        appendNumber(text, local.time().minute(), 2);
    }
    return text;
}

QString toDbDate(const QDateTime &value)
{
    const QDate day = value.date();
    return QString::number(day.year()).rightJustified(4, u'0') + u'-' + QString::number(day.month()).rightJustified(2, u'0')
         + u'-' + QString::number(day.day()).rightJustified(2, u'0');
}

} // namespace prospecting
