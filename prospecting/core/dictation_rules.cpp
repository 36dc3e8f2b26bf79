#include "prospecting/core/dictation_rules.h"

#include "platform/regex/ecma_regex.h"
#include "prospecting/core/csv_import.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace prospecting::DictationRules {

namespace {

const QHash<QString, int> &numberWords()
{
    static const QHash<QString, int> words{
        {u"ενα"_s, 1},         {u"μια"_s, 1},          {u"μιαν"_s, 1},         {u"ενασ"_s, 1},
        {u"δυο"_s, 2},         {u"τρια"_s, 3},         {u"τρεισ"_s, 3},        {u"τεσσερα"_s, 4},
        {u"τεσσερισ"_s, 4},    {u"πεντε"_s, 5},        {u"εξι"_s, 6},          {u"επτα"_s, 7},
        {u"εφτα"_s, 7},        {u"οκτω"_s, 8},         {u"οχτω"_s, 8},         {u"εννια"_s, 9},
        {u"εννεα"_s, 9},       {u"δεκα"_s, 10},        {u"εντεκα"_s, 11},      {u"δωδεκα"_s, 12},
        {u"δεκατρια"_s, 13},   {u"δεκατρεισ"_s, 13},   {u"δεκατεσσερα"_s, 14}, {u"δεκατεσσερισ"_s, 14},
        {u"δεκαπεντε"_s, 15},  {u"δεκαεξι"_s, 16},     {u"δεκαεφτα"_s, 17},    {u"δεκαεπτα"_s, 17},
        {u"δεκαοχτω"_s, 18},   {u"δεκαοκτω"_s, 18},    {u"δεκαεννια"_s, 19},   {u"δεκαεννεα"_s, 19},
        {u"εικοσι"_s, 20},     {u"τριαντα"_s, 30},
    };
    return words;
}

// Keyword lists in the order they are tried; the first list with a hit decides.
const QList<std::pair<CallOutcome, QStringList>> &outcomeKeywords()
{
    static const QList<std::pair<CallOutcome, QStringList>> lists{
        {CallOutcome::notInterested,
         {u"δεν ενδιαφερ"_s, u"δεν θελει"_s, u"δε θελει"_s, u"δεν θελουν"_s, u"δε θελουν"_s, u"οχι ευχαριστω"_s,
          u"να μην ξαναπαρ"_s, u"αρνηθηκε"_s, u"δεν χρειαζ"_s, u"δε χρειαζ"_s, u"εχουν ηδη προμηθευτ"_s,
          u"εχει ηδη προμηθευτ"_s, u"δουλευουν με αλλ"_s, u"δεν μασ θελ"_s, u"μην ξαναπαρ"_s, u"να μη ξαναπαρ"_s}},
        {CallOutcome::appointment,
         {u"ραντεβου"_s, u"συναντηση"_s, u"να περασω"_s, u"να παω απο"_s, u"θα περασω"_s, u"θα παω απο"_s,
          u"θα τουσ επισκεφ"_s, u"επισκεψη"_s, u"κανονισαμε να"_s, u"θα με δει"_s, u"θα μασ δει"_s}},
        {CallOutcome::noAnswer,
         {u"δεν απαντησε"_s, u"δεν απαντουσε"_s, u"δεν σηκωσε"_s, u"δε σηκωσε"_s, u"δεν το σηκωσε"_s,
          u"δε το σηκωσε"_s, u"κλειστο"_s, u"τηλεφωνητη"_s, u"κατειλημμενο"_s, u"κατηλειμμενο"_s,
          u"εκτοσ δικτυου"_s, u"απενεργοποιημενο"_s, u"δεν ηταν διαθεσιμ"_s, u"δεν ηταν εκει"_s, u"λειπει"_s,
          u"δεν βρηκα κανεν"_s, u"δε βρηκα κανεν"_s}},
        {CallOutcome::callback,
         {u"να ξαναπαρ"_s, u"ξαναπαρε"_s, u"να τον παρω"_s, u"να την παρω"_s, u"επανακληση"_s,
          u"παρε τηλεφωνο"_s, u"να παρω"_s, u"παρε ξανα"_s, u"ξανα τηλεφωνο"_s, u"να ξανατηλεφωνησ"_s,
          u"να επικοινωνησ"_s, u"θα με παρει"_s, u"θα μασ παρει"_s, u"θα με ξαναπαρει"_s, u"να τουσ ξαναπαρ"_s,
          u"πεσ μου αργοτερα"_s, u"να ξαναμιλησ"_s}},
        {CallOutcome::interested,
         {u"ενδιαφερ"_s, u"θελει προσφορα"_s, u"στειλε προσφορα"_s, u"θελει τιμ"_s, u"να του στειλω"_s,
          u"να τησ στειλω"_s, u"να τουσ στειλω"_s, u"στειλε τιμοκαταλογο"_s, u"θελει καταλογο"_s,
          u"θελει τιμοκαταλογο"_s, u"θελουν προσφορα"_s, u"ζητησε προσφορα"_s, u"ζητησε τιμ"_s}},
    };
    return lists;
}

const std::array<QString, 12> kMonthStems{u"ιανουαρ"_s, u"φεβρουαρ"_s, u"μαρτ"_s,     u"απριλ"_s,
                                          u"μαι"_s,     u"ιουν"_s,     u"ιουλ"_s,     u"αυγουστ"_s,
                                          u"σεπτεμβρ"_s, u"οκτωβρ"_s,  u"νοεμβρ"_s,   u"δεκεμβρ"_s};
const std::array<QString, 7> kWeekdays{u"δευτερα"_s, u"τριτη"_s,    u"τεταρτη"_s, u"πεμπτη"_s,
                                       u"παρασκευη"_s, u"σαββατο"_s, u"κυριακη"_s};

QRegularExpression rx(const QString &pattern)
{
    return platform::ecmaRegex(pattern);
}

QString spokenNumbersAsDigits(const QString &text)
{
    QStringList out;
    int pending = -1; // none
    const auto &words = numberWords();
    const auto flush = [&] {
        if (pending >= 0)
            out << QString::number(pending);
        pending = -1;
    };
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const auto it = words.constFind(word);
        if (it == words.cend()) {
            flush();
            out << word;
        } else if (pending >= 20 && pending % 10 == 0 && *it <= 9) {
            pending += *it;
        } else {
            flush();
            pending = *it;
        }
    }
    flush();
    return out.join(u' ');
}

QDate clamp(int year, int month, int day)
{
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

// This year's date, or next year's when this year's has passed.
QDate comingDate(const QDate &today, int month, int day)
{
    const QDate date = clamp(today.year(), month, day);
    return date < today ? clamp(today.year() + 1, month, day) : date;
}

bool followedByDateWord(QStringView rest)
{
    while (!rest.isEmpty() && rest.front() == u' ')
        rest = rest.mid(1);
    if (rest.startsWith(u"του μηνα"))
        return true;
    return std::any_of(kMonthStems.cbegin(), kMonthStems.cend(),
                       [rest](const QString &stem) { return rest.startsWith(stem); });
}

struct TimeReading
{
    std::optional<QTime> time;
    // Where "h.mm" times sit in the text: such a span is no day.month date.
    QList<std::pair<qsizetype, qsizetype>> dotTimes;
};

TimeReading readTime(const QString &t)
{
    static const QRegularExpression pmRx = rx(u"απογευμα|βραδυ|μ\\.?μ\\.?(?![α-ω])"_s);
    static const QRegularExpression amRx = rx(u"πρωι|π\\.?μ\\.?(?![α-ω])"_s);
    static const QRegularExpression timeRx =
        rx(u"στισ (\\d{1,2})(?:[:.](\\d{2}))?(?![\\d/-])( και μιση| και τεταρτο| παρα τεταρτο)?"_s);
    const bool pm = pmRx.match(t).hasMatch();
    const bool am = amRx.match(t).hasMatch();
    TimeReading reading;
    bool decided = false;
    for (auto it = timeRx.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.hasCaptured(2))
            reading.dotTimes.append({m.capturedStart(1), m.capturedEnd(2)});
        if (decided || followedByDateWord(QStringView(t).mid(m.capturedEnd())))
            continue;
        decided = true;
        int h = m.captured(1).toInt();
        int minutes = m.hasCaptured(2) ? m.captured(2).toInt() : 0;
        const QString part = m.captured(3);
        if (part == u" παρα τεταρτο") {
            h -= 1;
            minutes = 45;
        } else if (part == u" και τεταρτο") {
            minutes = 15;
        } else if (part == u" και μιση") {
            minutes = 30;
        }
        if (h < 0 || h > 23 || minutes >= 60)
            continue;
        if (h < 12 && pm)
            h += 12;
        else if (h >= 1 && h <= 7 && !am)
            h += 12;
        reading.time = QTime(h, minutes);
    }
    if (!decided && t.contains(u"μεσημερι"))
        reading.time = QTime(12, 0);
    return reading;
}

std::optional<QDate> readDay(const QString &t, const QDate &today, const TimeReading &timeReading)
{
    if (t.contains(u"μεθαυριο"))
        return today.addDays(2);
    if (t.contains(u"αυριο"))
        return today.addDays(1);
    if (QString(u' ' + t + u' ').contains(u" σημερα "))
        return today;

    static const QRegularExpression daysRx = rx(u"σε (\\d+) (μερεσ|ημερεσ|μερα|ημερα)"_s);
    static const QRegularExpression weeksRx = rx(u"σε (\\d+) (εβδομαδεσ|εβδομαδα)"_s);
    static const QRegularExpression monthsRx = rx(u"σε (\\d+) (μηνεσ|μηνα)"_s);
    if (const auto m = daysRx.match(t); m.hasMatch())
        return today.addDays(m.captured(1).toLongLong());
    if (const auto m = weeksRx.match(t); m.hasMatch())
        return today.addDays(7 * m.captured(1).toLongLong());
    if (const auto m = monthsRx.match(t); m.hasMatch())
        return clamp(today.year(), today.month() + m.captured(1).toInt(), today.day());

    for (size_t i = 0; i < kMonthStems.size(); ++i) {
        static const auto monthRxs = [] {
            std::array<QRegularExpression, 12> list;
            for (size_t k = 0; k < list.size(); ++k)
                list[k] = rx(u"(\\d{1,2}) "_s + kMonthStems[k]);
            return list;
        }();
        const auto m = monthRxs[i].match(t);
        if (!m.hasMatch())
            continue;
        const int d = m.captured(1).toInt();
        if (d >= 1 && d <= 31)
            return comingDate(today, static_cast<int>(i) + 1, d);
    }

    static const QRegularExpression dayMonthRx = rx(u"(\\d{1,2})[/.-](\\d{1,2})"_s);
    for (auto it = dayMonthRx.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        const bool isTime = std::any_of(timeReading.dotTimes.cbegin(), timeReading.dotTimes.cend(),
                                        [&m](const auto &span) {
                                            return m.capturedStart() < span.second && span.first < m.capturedEnd();
                                        });
        if (isTime)
            continue;
        const int day = m.captured(1).toInt();
        const int month = m.captured(2).toInt();
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
            return comingDate(today, month, day);
        break;
    }

    static const QRegularExpression ofMonthRx = rx(u"(\\d{1,2}) του μηνα"_s);
    if (const auto m = ofMonthRx.match(t); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n >= 1 && n <= 31) {
            const QDate date = clamp(today.year(), today.month(), n);
            return date < today ? clamp(today.year(), today.month() + 1, n) : date;
        }
    }

    const int todayWeekday = today.dayOfWeek();
    const QDate nextMonday = today.addDays(8 - todayWeekday);
    for (size_t i = 0; i < kWeekdays.size(); ++i) {
        const QString &name = kWeekdays[i];
        if (!t.contains(name))
            continue;
        const int weekday = static_cast<int>(i) + 1;
        // "Next" in all three genders, before or after the day's name.
        const QRegularExpression nextWeekRx = rx(u"(αλλη|αλλο|επομενη|επομενο) "_s + name + u"|"_s + name
                                                 + u" (τησ αλλησ|τησ επομενησ|του αλλου|του επομενου)"_s);
        if (nextWeekRx.match(t).hasMatch())
            return nextMonday.addDays(weekday - 1);
        const int ahead = ((weekday - todayWeekday) % 7 + 7) % 7;
        return today.addDays(ahead == 0 ? 7 : ahead);
    }

    static const QRegularExpression nextWeekRx = rx(u"(αλλη|επομενη) εβδομαδα"_s);
    if (nextWeekRx.match(t).hasMatch())
        return nextMonday;
    static const QRegularExpression nextMonthRx = rx(u"(αλλο|επομενο) μηνα"_s);
    if (nextMonthRx.match(t).hasMatch())
        return clamp(today.year(), today.month() + 1, 1);
    return std::nullopt;
}

} // namespace

QString normalForm(const QString &text)
{
    QString t = foldGreek(text);
    for (QChar &c : t) {
        if (c == u',' || c == u';' || c == u'!' || c == u'?')
            c = u' ';
    }
    return spokenNumbersAsDigits(t.simplified());
}

DictationResult parse(const QString &text, const QDateTime &now)
{
    DictationResult result;
    result.note = text.trimmed();
    if (!result.note.isEmpty())
        result.note[0] = result.note.at(0).toUpper();

    const QString t = normalForm(text);
    for (const auto &[outcome, keywords] : outcomeKeywords()) {
        if (std::any_of(keywords.cbegin(), keywords.cend(), [&t](const QString &k) { return t.contains(k); })) {
            result.outcome = outcome;
            break;
        }
    }

    const QDate today = now.date();
    const TimeReading timeReading = readTime(t);
    std::optional<QDate> day = readDay(t, today, timeReading);
    if (day && !day->isValid())
        day.reset(); // a count of days beyond the calendar
    if (day) {
        result.followUp = QDateTime(*day, timeReading.time.value_or(QTime(0, 0)));
    } else if (timeReading.time) {
        const QDateTime atToday(today, *timeReading.time);
        result.followUp = atToday > now ? atToday : QDateTime(today.addDays(1), *timeReading.time);
    }
    return result;
}

} // namespace prospecting::DictationRules
