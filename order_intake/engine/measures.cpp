#include "order_intake/engine/measures.h"

#include "order_intake/engine/quantities.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

struct Unit
{
    MeasureKind kind;
    double factor; // base units per unit
};

// Unit words in folded form (Greek look-alike capitals as Latin ones). The
// table never changes once built, so views of its keys stay valid.
const QHash<QString, Unit> &unitWords()
{
    static const QHash<QString, Unit> table = [] {
        struct Source
        {
            Unit unit;
            QStringList words;
        };
        const Source sources[] = {
            {{MeasureKind::volume, 1}, {u"ML"_s, u"ΜΛ"_s, u"CC"_s}},
            {{MeasureKind::volume, 10}, {u"CL"_s}},
            {{MeasureKind::volume, 1000},
             {u"L"_s, u"LT"_s, u"LTR"_s, u"LTRS"_s, u"LITRE"_s, u"LITRES"_s, u"LITER"_s, u"LITERS"_s, u"Λ"_s,
              u"ΛΤ"_s, u"ΛΙΤ"_s, u"ΛΙΤΡΟ"_s, u"ΛΙΤΡΑ"_s, u"ΛΙΤΡΟΥ"_s, u"ΛΙΤΡΩΝ"_s}},
            {{MeasureKind::weight, 0.001}, {u"MG"_s}},
            {{MeasureKind::weight, 1},
             {u"G"_s, u"GR"_s, u"GRS"_s, u"GRAM"_s, u"GRAMS"_s, u"ΓΡ"_s, u"ΓΡΜ"_s, u"ΓΡΑΜ"_s,
              u"ΓΡΑΜΜΑΡΙΑ"_s, u"ΓΡΑΜΜΑΡΙΩΝ"_s}},
            {{MeasureKind::weight, 1000},
             {u"KG"_s, u"KGS"_s, u"KILO"_s, u"KILOS"_s, u"ΚΓ"_s, u"ΚΓΡ"_s, u"ΚΙΛ"_s, u"ΚΙΛΟ"_s, u"ΚΙΛΑ"_s,
              u"ΚΙΛΟΥ"_s, u"ΚΙΛΩΝ"_s}},
            {{MeasureKind::rolls, 1},
             {u"ΡΟΛΟ"_s, u"ΡΟΛΑ"_s, u"ΡΟΛΟΙ"_s, u"ΡΟΛΛΟ"_s, u"ΡΟΛΛΑ"_s, u"ΡΟΛΛΟΙ"_s, u"ROLL"_s, u"ROLLS"_s}},
            {{MeasureKind::pieces, 1},
             {u"ΤΕΜ"_s, u"ΤΕΜΑΧΙΟ"_s, u"ΤΕΜΑΧΙΑ"_s, u"ΤΕΜΑΧΙΩΝ"_s, u"ΤΜΧ"_s, u"PC"_s, u"PCS"_s, u"PIECES"_s}},
            {{MeasureKind::age, 1},
             {u"ΕΤΩΝ"_s, u"ΕΤΟΥΣ"_s, u"ΕΤΗ"_s, u"ΧΡΟΝΩΝ"_s, u"ΧΡΟΝΙΩΝ"_s, u"ΧΡΟΝΟΝ"_s, u"ΧΡΟΝΙΑ"_s, u"ETON"_s,
              u"ETWN"_s, u"XRONON"_s, u"XRONWN"_s, u"CHRONON"_s, u"YEARS"_s, u"YEAR"_s, u"YRS"_s, u"YO"_s}},
        };
        QHash<QString, Unit> words;
        for (const Source &source : sources) {
            for (const QString &word : source.words)
                words.insert(lat(word), source.unit);
        }
        return words;
    }();
    return table;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Reads the measures of an upper-case text from left to right.
class MeasureReader
{
public:
    MeasureReader(QStringView text, MeasureSource source)
        : m_text(text)
        , m_orderLine(source == MeasureSource::orderLine)
    {
    }

    QList<Measure> read() const
    {
        QList<Measure> found;
        for (qsizetype i = 0; i < m_text.size();) {
            std::optional<Measure> measure;
            if (isDigit(m_text[i]))
                measure = sized(i);
            else if (m_text[i] == u'N' || m_text[i] == u'Ν')
                measure = numbered(i);
            if (!measure && m_orderLine && m_text[i].isLetter() && (i == 0 || !isWordChar(m_text[i - 1])))
                measure = worded(i);
            if (measure) {
                found.append(*measure);
                i = measure->to;
            } else {
                ++i;
            }
        }
        return found;
    }

private:
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text[i] : QChar(); }

    qsizetype digitsFrom(qsizetype i) const
    {
        qsizetype end = i;
        while (end < m_text.size() && isDigit(m_text[end]))
            ++end;
        return end;
    }

    qsizetype lettersFrom(qsizetype i) const
    {
        while (i < m_text.size() && m_text[i].isLetter())
            ++i;
        return i;
    }

    qsizetype spacesFrom(qsizetype i) const
    {
        while (i < m_text.size() && platform::isEcmaSpace(m_text[i].unicode()))
            ++i;
        return i;
    }

    // At most five digits, an optional decimal point or comma and up to three
    // digits, standing alone or after a multiplying X ("6X1,5LT"), then a unit.
    std::optional<Measure> sized(qsizetype from) const
    {
        if (from > 0) {
            const QChar before = m_text[from - 1];
            if (before.isNumber() || before == u'.' || before == u',' || before == u'_'
                || (before.isLetter() && before != u'X' && before != u'Χ'))
                return std::nullopt;
        }
        qsizetype end = digitsFrom(from);
        if (end - from > 5)
            return std::nullopt;
        qint64 digits = m_text.sliced(from, end - from).toLongLong();
        double scale = 1;
        if ((at(end) == u'.' || at(end) == u',') && isDigit(at(end + 1))) {
            const qsizetype decimalsEnd = digitsFrom(end + 1);
            if (decimalsEnd - end - 1 > 3)
                return std::nullopt;
            for (qsizetype i = end + 1; i < decimalsEnd; ++i) {
                digits = digits * 10 + (m_text[i].unicode() - u'0');
                scale *= 10;
            }
            end = decimalsEnd;
        }
        // One division of whole numbers: rounded as a double reads the text.
        const double number = double(digits) / scale;
        const bool decimal = scale > 1;
        if (!decimal) {
            if (const auto measure = dimension(from, end))
                return measure;
            if (const auto measure = fraction(from, end))
                return measure;
        }
        const qsizetype unitFrom = spacesFrom(end);
        if (at(unitFrom) == u'%')
            return Measure{MeasureKind::strength, number, from, unitFrom + 1, decimal, u"%"};
        if (at(unitFrom) == u'°' && at(unitFrom + 1) != u'C' && at(unitFrom + 1) != u'F')
            return Measure{MeasureKind::strength, number, from, unitFrom + 1, decimal, u"°"};
        const qsizetype unitEnd = lettersFrom(unitFrom);
        if (const auto measure = withUnit(from, end, unitFrom, unitEnd, number, decimal))
            return measure;
        if (at(end).isLetter())
            return std::nullopt;
        return bare(from, end, number, decimal);
    }

    // The number from..end followed by the letters unitFrom..unitEnd.
    std::optional<Measure> withUnit(qsizetype from, qsizetype end, qsizetype unitFrom, qsizetype unitEnd,
                                    double number, bool decimal) const
    {
        if (unitEnd == unitFrom)
            return std::nullopt;
        const QStringView written = m_text.sliced(unitFrom, unitEnd - unitFrom);
        if (m_orderLine && !isDigit(at(unitEnd))) {
            // "25κ": kilograms with a bare Greek letter; "12άρι": a count.
            if (written == u"Κ")
                return Measure{MeasureKind::weight, number * 1000, from, unitEnd, decimal, u"KG", true};
            if (unitFrom == end && !decimal
                && (written == u"ΑΡΙ" || written == u"ΑΡΙΑ" || written == u"ARI" || written == u"ARIA"))
                return Measure{MeasureKind::count, number, from, unitEnd, false, {}, true};
        }
        // A digit may follow only a pack's X ("500MLX12" has the unit ML).
        QString word = lat(written);
        const QHash<QString, Unit> &units = unitWords();
        if (isDigit(at(unitEnd))) {
            if (!word.endsWith(u'X') || units.contains(word))
                return std::nullopt;
            word.chop(1);
        }
        const auto unit = units.constFind(word);
        if (unit == units.cend())
            return std::nullopt;
        // "12 ετών" is a bare number to the quantity reader.
        return Measure{unit->kind, number * unit->factor, from, unitFrom + word.size(), decimal, unit.key(),
                       unit->kind == MeasureKind::age};
    }

    // A number without a unit: a vintage; in order lines also a size of the
    // kind the item is sold by ("νερό 1,5", "κουτάκι 330").
    std::optional<Measure> bare(qsizetype from, qsizetype end, double number, bool decimal) const
    {
        const qsizetype digits = decimal ? 0 : end - from;
        const bool year = digits == 4 && number >= 1950 && number <= 2039;
        const bool amount = m_orderLine && ((decimal && number > 0 && number < 10) || (digits == 3 && number >= 100));
        if (!year && !amount)
            return std::nullopt;
        // Dates and prices are none.
        const qsizetype next = spacesFrom(end);
        if ((from > 0 && (m_text[from - 1] == u'/' || m_text[from - 1] == u'€')) || at(next) == u'€'
            || m_text.sliced(next).startsWith(u"ΕΥΡΩ") || m_text.sliced(next).startsWith(u"EUR"))
            return std::nullopt;
        if (year)
            return Measure{MeasureKind::year, number, from, end, false, {}, true};
        return Measure{MeasureKind::amount, decimal ? number * 1000 : number, from, end, decimal, {}, true};
    }

    // "33X33", "33*33", "33/33": two numbers of two or three digits.
    std::optional<Measure> dimension(qsizetype from, qsizetype end) const
    {
        static constexpr QStringView signs = u"XΧ*/×";
        if (end - from < 2 || end - from > 3 || !signs.contains(at(end)))
            return std::nullopt;
        if (!m_orderLine && at(end) != u'X' && at(end) != u'Χ')
            return std::nullopt;
        const qsizetype secondEnd = digitsFrom(end + 1);
        if (secondEnd - end - 1 < 2 || secondEnd - end - 1 > 3 || at(secondEnd).isLetterOrNumber()
            || ((at(secondEnd) == u'.' || at(secondEnd) == u',') && isDigit(at(secondEnd + 1))))
            return std::nullopt;
        const int first = m_text.sliced(from, end - from).toInt();
        const int second = m_text.sliced(end + 1, secondEnd - end - 1).toInt();
        if (first < 10 || second < 10)
            return std::nullopt;
        return Measure{MeasureKind::dimension, double(first) * 10000 + second, from, secondEnd, false, {}, true};
    }

    // "1/2 κιλό", "1/2 λίτρο" in order lines.
    std::optional<Measure> fraction(qsizetype from, qsizetype end) const
    {
        if (!m_orderLine || end - from != 1 || at(end) != u'/' || !isDigit(at(end + 1)) || isDigit(at(end + 2)))
            return std::nullopt;
        const int denominator = at(end + 1).unicode() - u'0';
        if (denominator == 0)
            return std::nullopt;
        const auto unit = unitAt(spacesFrom(end + 2));
        if (!unit)
            return std::nullopt;
        const double value = (m_text[from].unicode() - u'0') * unit->second.factor / denominator;
        return Measure{unit->second.kind, value, from, unit->first, true, {}};
    }

    // A volume or weight word at i: its end and unit.
    std::optional<std::pair<qsizetype, Unit>> unitAt(qsizetype i) const
    {
        const qsizetype end = lettersFrom(i);
        const auto unit = unitWords().constFind(lat(m_text.sliced(i, end - i)));
        if (end == i || unit == unitWords().cend()
            || (unit->kind != MeasureKind::volume && unit->kind != MeasureKind::weight))
            return std::nullopt;
        return std::pair{end, *unit};
    }

    // Measures written as words in order lines: "μισό κιλό", "μισόλιτρο",
    // "λίτρου" (of a litre), "των 10" (a pack of ten), "εξάδα".
    std::optional<Measure> worded(qsizetype from) const
    {
        struct Word
        {
            QStringView text;
            MeasureKind kind;
            double value;
        };
        static constexpr Word wholeWords[] = {
            {u"ΜΙΣΟΛΙΤΡΟ", MeasureKind::volume, 500}, {u"ΜΙΣΟΚΙΛΟ", MeasureKind::weight, 500},
            {u"ΛΙΤΡΟΥ", MeasureKind::volume, 1000},   {u"ΚΙΛΟΥ", MeasureKind::weight, 1000},
            {u"ΕΞΑΔΑ", MeasureKind::pieces, 6},       {u"ΔΕΚΑΔΑ", MeasureKind::pieces, 10},
            {u"ΔΩΔΕΚΑΔΑ", MeasureKind::pieces, 12},
        };
        static constexpr QStringView firstLetters = u"ΜΛΚΕΔΤ";
        if (!firstLetters.contains(m_text[from]))
            return std::nullopt;
        const qsizetype end = lettersFrom(from);
        const QStringView word = m_text.sliced(from, end - from);
        for (const Word &whole : wholeWords) {
            if (word == whole.text)
                return Measure{whole.kind, whole.value, from, end, false, {}};
        }
        const qsizetype next = spacesFrom(end);
        if (next == end)
            return std::nullopt;
        if (word == u"ΜΙΣΟ") {
            if (const auto unit = unitAt(next))
                return Measure{unit->second.kind, unit->second.factor / 2, from, unit->first, true, {}};
        }
        if (word == u"ΤΩΝ" && isDigit(at(next))) {
            const qsizetype numberEnd = digitsFrom(next);
            // "των 25 κιλών" is a size.
            const qsizetype after = spacesFrom(numberEnd);
            const bool unitFollows = unitWords().contains(lat(m_text.sliced(after, lettersFrom(after) - after)));
            if (numberEnd - next <= 3 && !at(numberEnd).isLetter() && at(numberEnd) != u'.' && at(numberEnd) != u','
                && !unitFollows)
                return Measure{MeasureKind::pieces, double(m_text.sliced(next, numberEnd - next).toInt()), from,
                               numberEnd, false, {}, true};
        }
        return std::nullopt;
    }

    // "No 6", "Nº 6", "ΝΟΥΜΕΡΟ 6", with Latin or Greek N and O.
    std::optional<Measure> numbered(qsizetype from) const
    {
        if (from > 0 && isWordChar(m_text[from - 1]))
            return std::nullopt;
        const QChar second = at(from + 1);
        const bool shortWord = second == u'O' || second == u'Ο' || second == u'º' || second == u'°'
                               || (m_text[from] == u'N' && second == u'R');
        for (const qsizetype wordEnd : {shortWord ? from + 2 : qsizetype(-1),
                                        m_text.sliced(from).startsWith(u"ΝΟΥΜΕΡΟ") ? from + 7 : qsizetype(-1)}) {
            if (wordEnd < 0)
                continue;
            qsizetype numberFrom = wordEnd;
            if (at(numberFrom) == u'.' || at(numberFrom) == u':')
                ++numberFrom;
            numberFrom = spacesFrom(numberFrom);
            const qsizetype end = digitsFrom(numberFrom);
            const bool decimalFollows = (at(end) == u'.' || at(end) == u',') && at(end + 1).isNumber();
            if (end - numberFrom >= 1 && end - numberFrom <= 3 && !at(end).isNumber() && !decimalFollows)
                return Measure{MeasureKind::number, double(m_text.sliced(numberFrom, end - numberFrom).toInt()), from,
                               end, false, {}};
        }
        return std::nullopt;
    }

    QStringView m_text;
    bool m_orderLine;
};

// A line's measure of the first kind can be told against an item's of the second.
bool comparable(MeasureKind line, MeasureKind item)
{
    switch (line) {
    case MeasureKind::amount: return item == MeasureKind::volume || item == MeasureKind::weight;
    case MeasureKind::count: return item == MeasureKind::pieces || item == MeasureKind::age;
    default: return line == item;
    }
}

// Values compared in thousandths of the base unit.
bool sameValue(const Measure &a, const Measure &b)
{
    return std::llround(a.value * 1000) == std::llround(b.value * 1000);
}

bool names(const QList<Measure> &item, const Measure &stated)
{
    return std::any_of(item.begin(), item.end(), [&](const Measure &named) {
        return comparable(stated.kind, named.kind) && sameValue(stated, named);
    });
}

} // namespace

QList<Measure> measuresOf(QStringView upperText, MeasureSource source)
{
    return MeasureReader(upperText, source).read();
}

bool contradicts(const QList<Measure> &line, const QList<Measure> &item)
{
    for (const Measure &stated : line) {
        const auto ofKind = [&](const Measure &named) { return comparable(stated.kind, named.kind); };
        if (!std::any_of(item.begin(), item.end(), ofKind))
            continue;
        // This kind contradicts when none of the line's values of it is the item's.
        const bool agrees = std::any_of(line.begin(), line.end(), [&](const Measure &own) {
            return own.kind == stated.kind && names(item, own);
        });
        if (!agrees)
            return true;
    }
    return false;
}

int agreements(const QList<Measure> &line, const QList<Measure> &item)
{
    return int(std::count_if(line.begin(), line.end(), [&](const Measure &stated) { return names(item, stated); }));
}

} // namespace order_intake
