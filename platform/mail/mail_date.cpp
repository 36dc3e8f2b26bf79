#include "platform/mail/mail_date.h"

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

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The words of a date, read in place: comments are dropped, white space and
// commas separate, and the IMAP form "05-Jan-2025" gives three words. Words
// past the last one a date uses are dropped.
class DateWords
{
public:
    explicit DateWords(QByteArrayView text)
    {
        int comment = 0;
        qsizetype start = -1;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const char c = i < text.size() ? text[i] : ' ';
            const bool inWord = comment == 0 && c != '(' && c != ' ' && c != ',' && c != '\t' && c != '\r' && c != '\n';
            if (inWord && start < 0)
                start = i;
            if (!inWord && start >= 0) {
                addToken(text.sliced(start, i - start));
                start = -1;
            }
            if (c == '(')
                ++comment;
            else if (c == ')' && comment > 0)
                --comment;
        }
    }

    qsizetype size() const { return m_count; }
    QByteArrayView operator[](qsizetype i) const { return m_words[i]; }

private:
    void addToken(QByteArrayView token)
    {
        const qsizetype dash = token.indexOf('-');
        const qsizetype secondDash = dash < 0 ? -1 : token.indexOf('-', dash + 1);
        if (isDigit(token.front()) && secondDash > 0 && token.indexOf('-', secondDash + 1) < 0) {
            add(token.first(dash));
            add(token.sliced(dash + 1, secondDash - dash - 1));
            add(token.sliced(secondDash + 1));
        } else {
            add(token);
        }
    }

    void add(QByteArrayView word)
    {
        if (m_count < qsizetype(m_words.size()))
            m_words[m_count++] = word;
    }

    std::array<QByteArrayView, 6> m_words;
    qsizetype m_count = 0;
};

} // namespace

QDateTime parseMailDate(QByteArrayView text)
{
    const DateWords words(text);
    // The day of the week, when there is one, comes first.
    const qsizetype first = words.size() > 0 && !words[0].isEmpty() && !isDigit(words[0].front()) ? 1 : 0;
    if (words.size() - first < 4)
        return {};
    const QByteArrayView yearText = words[first + 2];
    const QByteArrayView clock = words[first + 3];
    const auto day = number(words[first], 2);
    const auto monthNumber = month(words[first + 1]);
    auto year = number(yearText, 4);
    const qsizetype colon = clock.indexOf(':');
    const qsizetype secondColon = colon < 0 ? -1 : clock.indexOf(':', colon + 1);
    if (!day || !monthNumber || !year || colon < 0 || (secondColon >= 0 && clock.indexOf(':', secondColon + 1) >= 0))
        return {};
    if (yearText.size() == 2)
        *year += *year < 50 ? 2000 : 1900;
    else if (yearText.size() == 3)
        *year += 1900;
    const qsizetype minuteEnd = secondColon < 0 ? clock.size() : secondColon;
    const auto hour = number(clock.first(colon), 2);
    const auto minute = number(clock.sliced(colon + 1, minuteEnd - colon - 1), 2);
    const auto second = secondColon < 0 ? std::optional<int>(0) : number(clock.sliced(secondColon + 1), 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return {};
    const QDate date(*year, *monthNumber, *day);
    if (!date.isValid())
        return {};
    const QTime time(*hour, *minute, qMin(*second, 59));
    const int offset = words.size() > first + 4 ? zoneOffset(words[first + 4]) : 0;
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
