#include "order_intake/app/delivery.h"

#include "order_intake/engine/text.h"
#include "platform/regex/ecma_regex.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// A cue is at most this many days ahead; a date without a year this far in the
// past means next year.
constexpr qint64 maxDaysAhead = 60;

// Weekday words of the normalised line and their ISO weekday numbers.
constexpr std::array<std::pair<QStringView, int>, 20> weekdays = {{
    {u"ΔΕΥΤΕΡΑ", 1}, {u"ΔΕΥΤΕΡΑΣ", 1}, {u"MONDAY", 1},
    {u"ΤΡΙΤΗ", 2}, {u"ΤΡΙΤΗΣ", 2}, {u"TUESDAY", 2},
    {u"ΤΕΤΑΡΤΗ", 3}, {u"ΤΕΤΑΡΤΗΣ", 3}, {u"WEDNESDAY", 3},
    {u"ΠΕΜΠΤΗ", 4}, {u"ΠΕΜΠΤΗΣ", 4}, {u"THURSDAY", 4},
    {u"ΠΑΡΑΣΚΕΥΗ", 5}, {u"ΠΑΡΑΣΚΕΥΗΣ", 5}, {u"FRIDAY", 5},
    {u"ΣΑΒΒΑΤΟ", 6}, {u"ΣΑΒΒΑΤΟΥ", 6}, {u"SATURDAY", 6},
    {u"ΚΥΡΙΑΚΗ", 7}, {u"ΚΥΡΙΑΚΗΣ", 7},
}};

constexpr std::array<QStringView, 7> dayNames = {
    u"Δευτέρα", u"Τρίτη", u"Τετάρτη", u"Πέμπτη", u"Παρασκευή", u"Σάββατο", u"Κυριακή",
};

QString twoDigits(int number)
{
    return u"%1"_s.arg(number, 2, 10, QChar(u'0'));
}

// An explicit day/month[/year] after a cue word, in the plain line. The cue word
// must start a word, so that "BABY 6-12" names no date.
std::optional<QDate> cueDate(const QString &plain, QDate base)
{
    static const QRegularExpression cue = platform::ecmaRegex(
        uR"((?<![\p{L}\p{N}])(?:ΓΙΑ|ΠΑΡΑΔΟΣΗ|ΠΑΡΑΔΟΣΗΣ|ΕΩΣ|ΜΕΧΡΙ|ΑΠΟΣΤΟΛΗ|DELIVERY|DELIVER|BY))"
        uR"(\s*[:\-]?\s*(?:ΤΗΝ|ΤΗ|ΤΙΣ|ON)?\s*(\d{1,2})\s*[/.\-]\s*(\d{1,2})(?:\s*[/.\-]\s*(\d{2,4}))?)",
        platform::EcmaFlag::Unicode);

    const QRegularExpressionMatch match = cue.match(plain);
    if (!match.hasMatch())
        return std::nullopt;
    const int day = match.capturedView(1).toInt();
    const int month = match.capturedView(2).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const bool yearWritten = match.hasCaptured(3);
    int year = yearWritten ? match.capturedView(3).toInt() : base.year();
    if (year < 100)
        year += 2000;

    // Days past the end of the month run on into the next one (31/04 is 1 May).
    const auto dateIn = [day, month](int inYear) { return QDate(inYear, month, 1).addDays(day - 1); };
    QDate date = dateIn(year);
    if (!yearWritten && date.daysTo(base) > maxDaysAhead)
        date = dateIn(year + 1);
    const qint64 ahead = base.daysTo(date);
    if (ahead < 0 || ahead > maxDaysAhead)
        return std::nullopt;
    return date;
}

// The next day after base with the one weekday the line names; nothing when it
// names none or several, or reads as opening hours.
std::optional<QDate> weekdayDate(const QString &plain, const QString &wordLine, QDate base)
{
    static const QRegularExpression hours =
        platform::ecmaRegex(uR"(ΩΡΑΡΙΟ|HOURS|\d{1,2}(?:[:.]\d{2})?\s*[-–]\s*\d{1,2}(?:[:.]\d{2})?)");

    QSet<int> named;
    for (const auto &[word, weekday] : weekdays) {
        if (wordLine.contains(u' ' + word + u' '))
            named.insert(weekday);
    }
    if (named.size() != 1 || hours.match(plain).hasMatch())
        return std::nullopt;
    int ahead = (*named.cbegin() - base.dayOfWeek() + 7) % 7;
    if (ahead == 0)
        ahead = 7; // the same weekday means a week later
    return base.addDays(ahead);
}

std::optional<QDate> dateInLine(const QString &line, QDate base)
{
    const QString plain = plainUpper(line);
    const QString wordLine = u' ' + norm(plain) + u' ';
    if (wordLine.contains(u" ΜΕΘΑΥΡΙΟ "))
        return base.addDays(2);
    if (wordLine.contains(u" ΑΥΡΙΟ ") || wordLine.contains(u" TOMORROW "))
        return base.addDays(1);
    if (const std::optional<QDate> date = cueDate(plain, base))
        return date;
    return weekdayDate(plain, wordLine, base);
}

} // namespace

std::optional<DeliveryCue> deliveryDate(const QStringList &lines, const QDateTime &reference)
{
    const QDate base = reference.toLocalTime().date();
    for (const QString &line : lines) {
        if (const std::optional<QDate> date = dateInLine(line, base))
            return DeliveryCue{*date, platform::ecmaTrimmed(line).toString()};
    }
    return std::nullopt;
}

QString deliveryText(QDate date)
{
    if (!date.isValid())
        return {};
    return dayNames[static_cast<std::size_t>(date.dayOfWeek() - 1)] + u' ' + twoDigits(date.day()) + u'/'
        + twoDigits(date.month());
}

QString deliveryDmy(QDate date)
{
    if (!date.isValid())
        return {};
    return twoDigits(date.day()) + u'/' + twoDigits(date.month()) + u'/' + QString::number(date.year());
}

} // namespace order_intake
