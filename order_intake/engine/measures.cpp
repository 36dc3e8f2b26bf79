#include "order_intake/engine/measures.h"

#include "order_intake/engine/quantities.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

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
    explicit MeasureReader(QStringView text)
        : m_text(text)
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
        const qsizetype unitFrom = spacesFrom(end);
        if (at(unitFrom) == u'%')
            return Measure{MeasureKind::strength, number, from, unitFrom + 1, decimal, u"%"};
        if (at(unitFrom) == u'°' && at(unitFrom + 1) != u'C' && at(unitFrom + 1) != u'F')
            return Measure{MeasureKind::strength, number, from, unitFrom + 1, decimal, u"°"};
        qsizetype unitEnd = unitFrom;
        while (unitEnd < m_text.size() && m_text[unitEnd].isLetter())
            ++unitEnd;
        if (unitEnd == unitFrom)
            return std::nullopt;
        // A digit may follow only a pack's X ("500MLX12" has the unit ML).
        QString word = lat(m_text.sliced(unitFrom, unitEnd - unitFrom));
        const QHash<QString, Unit> &units = unitWords();
        if (isDigit(at(unitEnd))) {
            if (!word.endsWith(u'X') || units.contains(word))
                return std::nullopt;
            word.chop(1);
        }
        const auto unit = units.constFind(word);
        if (unit == units.cend())
            return std::nullopt;
        return Measure{unit->kind, number * unit->factor, from, unitFrom + word.size(), decimal, unit.key()};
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
};

} // namespace

QList<Measure> measuresOf(QStringView upperText)
{
    return MeasureReader(upperText).read();
}

bool contradicts(const QList<Measure> &line, const QList<Measure> &item)
{
    // Values compared in thousandths of the base unit.
    const auto same = [](const Measure &a, const Measure &b) {
        return a.kind == b.kind && std::llround(a.value * 1000) == std::llround(b.value * 1000);
    };
    for (const Measure &stated : line) {
        const auto ofKind = [&](const Measure &named) { return named.kind == stated.kind; };
        if (!std::any_of(item.begin(), item.end(), ofKind))
            continue;
        // This kind contradicts when none of the line's values of it is the item's.
        const bool agrees = std::any_of(line.begin(), line.end(), [&](const Measure &own) {
            return own.kind == stated.kind
                   && std::any_of(item.begin(), item.end(), [&](const Measure &named) { return same(own, named); });
        });
        if (!agrees)
            return true;
    }
    return false;
}

} // namespace order_intake
