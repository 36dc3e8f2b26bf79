#include "platform/map/cache_policy.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace platform::map {
namespace {

QList<QByteArray> valuesOf(const HttpHeaders &headers, QByteArrayView name)
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            values.append(value.trimmed());
    }
    return values;
}

// A count of seconds (delta-seconds); nothing when the text is not one.
std::optional<qint64> seconds(QByteArray text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        text = text.mid(1, text.size() - 2);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || text.startsWith('+'))
        return std::nullopt;
    return value;
}

} // namespace

QDateTime httpDate(const QByteArray &text)
{
    static const QList<QByteArray> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QList<QByteArray> words = text.simplified().split(' ');
    QByteArray day, month, year, time;
    if (words.size() == 6 && words[5] == "GMT") { // Sun, 06 Nov 1994 08:49:37 GMT
        day = words[1], month = words[2], year = words[3], time = words[4];
    } else if (words.size() == 4 && words[3] == "GMT") { // Sunday, 06-Nov-94 08:49:37 GMT
        const QList<QByteArray> parts = words[1].split('-');
        if (parts.size() != 3 || parts[2].size() != 2)
            return {};
        day = parts[0], month = parts[1], year = parts[2], time = words[2];
    } else if (words.size() == 5) { // Sun Nov  6 08:49:37 1994
        month = words[1], day = words[2], year = words[4], time = words[3];
    } else {
        return {};
    }
    bool dayOk = false;
    bool yearOk = false;
    int fullYear = year.toInt(&yearOk);
    // A two-digit year is taken within the century from 1970.
    if (year.size() == 2)
        fullYear += fullYear < 70 ? 2000 : 1900;
    const QDate date(fullYear, int(months.indexOf(month)) + 1, day.toInt(&dayOk));
    const QTime clock = QTime::fromString(QString::fromLatin1(time), u"HH:mm:ss"_s);
    if (!dayOk || !yearOk || !date.isValid() || !clock.isValid())
        return {};
    return QDateTime(date, clock, Qt::UTC);
}

std::optional<QDateTime> freshUntil(const HttpHeaders &headers, const QDateTime &received)
{
    std::optional<qint64> maxAge;
    for (const QByteArray &line : valuesOf(headers, "Cache-Control")) {
        for (const QByteArray &part : line.split(',')) {
            const QByteArray directive = part.trimmed().toLower();
            if (directive == "no-store" || directive == "no-cache" || directive.startsWith("no-cache="))
                return std::nullopt;
            if (directive.startsWith("max-age=")) {
                // A malformed max-age makes the answer stale.
                maxAge = seconds(directive.mid(8)).value_or(0);
            }
        }
    }
    const QList<QByteArray> ages = valuesOf(headers, "Age");
    const qint64 age = ages.isEmpty() ? 0 : seconds(ages.first()).value_or(0);
    qint64 lifetime = 0;
    if (maxAge) {
        lifetime = *maxAge;
    } else {
        const QList<QByteArray> expires = valuesOf(headers, "Expires");
        if (expires.isEmpty())
            return std::nullopt;
        const QDateTime expiry = httpDate(expires.first());
        if (!expiry.isValid())
            return std::nullopt; // an invalid date ("0") means already expired
        const QList<QByteArray> dates = valuesOf(headers, "Date");
        const QDateTime sent = dates.isEmpty() ? QDateTime() : httpDate(dates.first());
        lifetime = (sent.isValid() ? sent : received).secsTo(expiry);
    }
    const qint64 remaining = lifetime - age;
    if (remaining <= 0)
        return std::nullopt;
    return received.addSecs(remaining);
}

} // namespace platform::map
