#include "platform/mail/mail_date.h"

#include <QList>

#include <array>
#include <optional>

namespace platform {
namespace {

constexpr std::array<const char *, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char *, 7> dayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

QByteArray twoDigits(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

std::optional<int> number(QByteArrayView text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> month(QByteArrayView text)
{
    if (text.size() < 3)
        return std::nullopt;
    for (int i = 0; i < 12; ++i) {
        if (text.first(3).compare(QByteArrayView(monthNames[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return std::nullopt;
}

// Seconds east of UTC; unknown zones count as UTC (RFC 5322 "-0000").
int zoneOffset(QByteArrayView zone)
{
    if ((zone.startsWith('+') || zone.startsWith('-')) && zone.size() == 5) {
        const auto hours = number(zone.sliced(1, 2), 2);
        const auto minutes = number(zone.sliced(3, 2), 2);
        if (!hours || !minutes || *minutes > 59)
            return 0;
        const int offset = (*hours * 60 + *minutes) * 60;
        return zone.startsWith('-') ? -offset : offset;
    }
    struct Named { const char *name; int hours; };
    static constexpr std::array<Named, 8> named = {{{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                                     {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}}};
    for (const Named &n : named) {
        if (zone.compare(QByteArrayView(n.name), Qt::CaseInsensitive) == 0)
            return n.hours * 3600;
    }
    return 0;
}

QList<QByteArray> tokens(QByteArrayView text)
{
    QByteArray plain;
    int comment = 0;
    for (const char c : text) {
        if (c == '(')
            ++comment;
        else if (c == ')' && comment > 0)
            --comment;
        else if (comment == 0)
            plain += (c == ',' || c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
    QList<QByteArray> result;
    for (const QByteArray &token : plain.split(' ')) {
        if (token.isEmpty())
            continue;
        // The IMAP form "05-Jan-2025" is three tokens.
        if (token.front() >= '0' && token.front() <= '9' && token.count('-') == 2)
            result += token.split('-');
        else
            result += token;
    }
    return result;
}

} // namespace

QDateTime parseMailDate(QByteArrayView text)
{
    QList<QByteArray> parts = tokens(text);
    if (!parts.isEmpty() && !parts.front().isEmpty() && !(parts.front().front() >= '0' && parts.front().front() <= '9'))
        parts.removeFirst(); // day of the week
    if (parts.size() < 4)
        return {};
    const auto day = number(parts[0], 2);
    const auto monthNumber = month(parts[1]);
    auto year = number(parts[2], 4);
    const QList<QByteArray> clock = parts[3].split(':');
    if (!day || !monthNumber || !year || clock.size() < 2 || clock.size() > 3)
        return {};
    if (parts[2].size() == 2)
        *year += *year < 50 ? 2000 : 1900;
    else if (parts[2].size() == 3)
        *year += 1900;
    const auto hour = number(clock[0], 2);
    const auto minute = number(clock[1], 2);
    const auto second = clock.size() == 3 ? number(clock[2], 2) : std::optional<int>(0);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return {};
    const QDate date(*year, *monthNumber, *day);
    if (!date.isValid())
        return {};
    const QTime time(*hour, *minute, qMin(*second, 59));
    const int offset = parts.size() > 4 ? zoneOffset(parts[4]) : 0;
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

QByteArray formatMailDate(const QDateTime &moment)
{
    const int offset = moment.offsetFromUtc();
    const QDateTime local = moment.toOffsetFromUtc(offset);
    const QDate date = local.date();
    const QTime time = local.time();
    const int zoneMinutes = qAbs(offset) / 60;
    return QByteArray(dayNames[date.dayOfWeek() - 1]) + ", " + QByteArray::number(date.day()) + ' '
           + monthNames[date.month() - 1] + ' ' + QByteArray::number(date.year()) + ' ' + twoDigits(time.hour())
           + ':' + twoDigits(time.minute()) + ':' + twoDigits(time.second()) + ' ' + (offset < 0 ? '-' : '+')
           + twoDigits(zoneMinutes / 60) + twoDigits(zoneMinutes % 60);
}

QByteArray imapSearchDate(QDate date)
{
    return twoDigits(date.day()) + '-' + monthNames[date.month() - 1] + '-'
           + QByteArray::number(date.year()).rightJustified(4, '0');
}

} // namespace platform
