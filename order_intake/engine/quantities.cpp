#include "order_intake/engine/quantities.h"

#include "order_intake/engine/text.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr QStringView greekTwins = u"ΑΒΕΖΗΙΚΜΝΟΡΤΥΧ";
constexpr QStringView latinTwins = u"ABEZHIKMNOPTYX";

// The first ten words are Greek, the rest Latin; both are used folded.
constexpr QStringView boxUnitSource =
    u"ΚΙΒΩΤΙΑ|ΚΙΒΩΤΙΟ|ΚΙΒΩΤ|ΚΙΒ|ΚΟΥΤΙΑ|ΚΟΥΤΙ|ΚΟΥΤΕΣ|ΚΟΥΤ|ΚΑΣΕΣ|ΚΑΣΑ|KIBOTIA|KIBOTIO|KIB|CASES|CASE|CS|CTN|CARTONS?|BOXES|BOX|K";
// The first twenty-three words are Greek, the rest Latin.
constexpr QStringView pieceUnitSource =
    u"ΤΣΟΥΒΑΛΙΑ|ΤΣΟΥΒΑΛΙ|ΣΑΚΙΑ|ΣΑΚΙ|ΣΑΚΟΥΣ|ΣΑΚΟΙ|ΣΑΚΟΣ|ΔΟΧΕΙΑ|ΔΟΧΕΙΟ|ΔΕΜΑΤΑ|ΔΕΜΑ|ΤΕΜΑΧΙΑ|ΤΕΜΑΧΙΟ|ΤΕΜ|ΤΜΧ|ΤΜ|"
    u"ΦΙΑΛΕΣ|ΦΙΑΛΗ|ΦΙΑΛ|Φ|ΜΠΟΥΚΑΛΙΑ|ΜΠΟΥΚΑΛΙ|ΜΠΟΥΚ|TEMAXIA|TEMAXIO|TEM|TMX|PCS|PC|BOTTLES|BOTTLE|BOT|BTL|B";

struct NumberWord
{
    QStringView word;
    int value;
};

// Table order breaks ties between words of equal length.
constexpr NumberWord numberWords[] = {
    {u"ΕΝΑ", 1},   {u"ΕΝΑΝ", 1},    {u"ΜΙΑ", 1},      {u"ΜΙΑΝ", 1},  {u"ΔΥΟ", 2},   {u"ΤΡΙΑ", 3},
    {u"ΤΡΕΙΣ", 3}, {u"ΤΕΣΣΕΡΑ", 4}, {u"ΤΕΣΣΕΡΙΣ", 4}, {u"ΠΕΝΤΕ", 5}, {u"ΕΞΙ", 6},   {u"ΕΠΤΑ", 7},
    {u"ΕΦΤΑ", 7},  {u"ΟΚΤΩ", 8},    {u"ΟΧΤΩ", 8},     {u"ΕΝΝΙΑ", 9}, {u"ΕΝΝΕΑ", 9}, {u"ΔΕΚΑ", 10},
    {u"ΔΩΔΕΚΑ", 12}, {u"ONE", 1},   {u"TWO", 2},      {u"THREE", 3}, {u"FOUR", 4},  {u"FIVE", 5},
    {u"SIX", 6},   {u"TEN", 10},    {u"TWELVE", 12},
};

// Folded number word -> its value, and the alternation of the folded words,
// longest first.
struct NumberWords
{
    QHash<QString, int> valueOf;
    QString alternation;
};

const NumberWords &foldedNumberWords()
{
    static const NumberWords table = [] {
        NumberWords t;
        QStringList folded;
        for (const NumberWord &n : numberWords) {
            const QString key = lat(n.word);
            if (!t.valueOf.contains(key)) {
                t.valueOf.insert(key, n.value);
                folded.append(key);
            }
        }
        std::stable_sort(folded.begin(), folded.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        t.alternation = folded.join(u'|');
        return t;
    }();
    return table;
}

const QString &boxUnits()
{
    static const QString folded = lat(boxUnitSource);
    return folded;
}

const QString &pieceUnits()
{
    static const QString folded = lat(pieceUnitSource);
    return folded;
}

// One compiled pattern per name, built on first use and shared afterwards.
struct Patterns
{
    QRegularExpression qParen = re(uR"re(^\s*\((\d{1,4})\))re"_s);
    QRegularExpression qNumUnit = re(uR"re((?<![\w.,])(\d{1,5}(?:[.,]\d{1,3})?)\s*()re"_s + qtyUnits()
                                     + uR"re()\.?(?![A-ZΑ-Ω]))re"_s);
    QRegularExpression qUnitNum = re(uR"re((?<![A-ZΑ-Ω])()re"_s + qtyUnits()
                                     + uR"re()\.?\s*[:=|]?\s*(\d{1,4}(?:[.,]\d{1,3})?)(?![\d.,]))re"_s
                                     + uR"re((?![\d.,]*\s*(?:ML|CL|LTR?|L|KG|GR?|G)\b))re"_s);
    QRegularExpression qXBox =
        re(uR"re((?<![\w.,])(\d{1,4})\s*X\s*(\d{1,3})(?![\d.,])(?![\d.,]*\s*(?:ML|CL|LTR?|L|KG|GR?|G)\b))re"_s);
    QRegularExpression qX = re(uR"re((?<![\w.,])(\d{1,4})\s*X(?![A-Z]))re"_s);
    // A box word right after the number makes it boxes ("X2 ΚΙΒ").
    QRegularExpression qXn =
        re(uR"re((?<![A-ZΑ-Ω])X\s*(\d{1,5})(?![\d.,])(?![\d.,]*\s*(?:ML|CL|LTR?|L|KG|GR?|G)\b))re"_s
           + uR"re((?:\s*()re"_s + boxUnits() + uR"re()\.?(?![A-ZΑ-Ω]))?)re"_s);
    // KIBΩT: Latin K, I, B, T around a Greek Ω.
    QRegularExpression qBoxWord = re(u"(?<![A-ZΑ-Ω])(?:"_s + lat(u"ΚΙΒΩΤ") + u"|KIB|KIBOT|CASES?|CTN)"_s);
    // Each word once folded and once Greek; [XΧ] is Latin X and Greek Χ.
    QRegularExpression packInName = re(
        uR"re(\(?\s*(?:KIB|ΚΙΒ)\s*\d+\s*(?:TMX|ΤΜΧ|TEM|ΤΕΜ|)re"_s + lat(u"ΦΙΑΛ")
        + uR"re(|ΦΙΑΛ|BOTTLE|PCS)[\w]*\s*\)?|(?:KIB|ΚΙΒ)\.?\s*\d{1,3}(?=\s+\d{1,4}[.,]\d{2}(?!\d))|\b\d+[XΧ]\d+[.,]?\d*\s*(?:KG|LT?|CL|ML|GR?)\b)re"_s);
    QRegularExpression splitParts = re(uR"re([\s|;\t]+)re"_s);
    QRegularExpression int4 = reFull(uR"re(\d{1,4})re"_s);
    QRegularExpression dec4 = reFull(uR"re(\d{1,4}[.,]\d{1,3})re"_s);
    QRegularExpression boxFull = reFull(u"(?:"_s + boxUnits() + uR"re()\.?)re"_s);
    QRegularExpression qtyToken =
        reFull(uR"re(\(?\d+(?:[.,]\d+)?\)?(?:)re"_s + qtyUnits() + u")?|"_s + qtyUnits() + uR"re(|X\d*)re"_s);
    QRegularExpression digitsMl = reFull(uR"re(\d+ML)re"_s);
    QRegularExpression numWords = re(u"(?<![A-ZΑ-Ω])("_s + foldedNumberWords().alternation + uR"re()(?=\s+(?:)re"_s
                                     + qtyUnits() + uR"re()(?![A-ZΑ-Ω])))re"_s);
};

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

QStringView strip(QStringView text, QStringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString unitOf(const QString &unitWord)
{
    return (patterns().boxFull.match(lat(unitWord)).hasMatch() ? boxUnit : pieceUnit).toString();
}

bool isSizeWord(QStringView word)
{
    static const QStringList sizeWords = {
        u"ML"_s, u"CL"_s, u"L"_s, u"LT"_s, u"LTR"_s, u"KG"_s, u"GR"_s, u"G"_s, u"%"_s, u"VOL"_s,
        lat(u"ΛΙΤ"), lat(u"ΚΙΛ"), lat(u"ΓΡ"),
    };
    return sizeWords.contains(word);
}

// The shortest decimal text that reads back as the same double: plain notation
// from 1e-6 up to below 1e21, exponent notation outside.
QString shortestDoubleText(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const QString scientific = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // "-d.ddde+XX": split sign, digits and exponent.
    const qsizetype ePos = scientific.indexOf(u'e');
    QString mantissa = scientific.first(ePos);
    const int exponent = scientific.sliced(ePos + 1).toInt();
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    mantissa.remove(u'.');
    const QString sign = negative ? u"-"_s : QString();
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        if (exponent < 0)
            return sign + "0."_L1 + QString(-exponent - 1, u'0') + mantissa;
        const qsizetype integerDigits = exponent + 1;
        if (mantissa.size() <= integerDigits)
            return sign + mantissa + QString(integerDigits - mantissa.size(), u'0') + ".0"_L1;
        return sign + mantissa.first(integerDigits) + u'.' + mantissa.sliced(integerDigits);
    }
    QString out = sign + mantissa.first(1);
    if (mantissa.size() > 1)
        out += u'.' + mantissa.sliced(1);
    return out + u'e' + (exponent >= 0 ? u'+' : u'-') + QString::number(std::abs(exponent));
}

} // namespace

std::optional<double> parseDouble(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t[i] == u'+' || t[i] == u'-')
        negative = t[i++] == u'-';
    const QStringView body = t.sliced(i);
    if (body == u"NaN")
        return std::nan("");
    if (body == u"Infinity")
        return negative ? -HUGE_VAL : HUGE_VAL;
    qsizetype j = 0;
    const auto digits = [&] {
        const qsizetype start = j;
        while (j < body.size() && body[j] >= u'0' && body[j] <= u'9')
            ++j;
        return j - start;
    };
    const qsizetype integerDigits = digits();
    qsizetype fractionDigits = 0;
    if (j < body.size() && body[j] == u'.') {
        ++j;
        fractionDigits = digits();
    }
    if (integerDigits + fractionDigits == 0)
        return std::nullopt;
    qint64 exponent = 0;
    if (j < body.size() && (body[j] == u'e' || body[j] == u'E')) {
        ++j;
        const bool negativeExponent = j < body.size() && body[j] == u'-';
        if (j < body.size() && (body[j] == u'+' || body[j] == u'-'))
            ++j;
        const qsizetype start = j;
        if (digits() == 0)
            return std::nullopt;
        for (qsizetype k = start; k < j; ++k)
            exponent = std::min<qint64>(exponent * 10 + (body[k].unicode() - u'0'), 1'000'000'000);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (j != body.size())
        return std::nullopt;
    const QByteArray ascii = body.toLatin1();
    double value = 0;
    const std::from_chars_result read = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    if (read.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is no double. The
        // first significant digit's power of ten tells which.
        const QByteArray mantissa = ascii.left(integerDigits) + ascii.mid(integerDigits + 1, fractionDigits);
        qsizetype leading = 0;
        while (leading < mantissa.size() && mantissa[leading] == '0')
            ++leading;
        if (integerDigits - leading - 1 + exponent > 0)
            return std::nullopt;
        value = 0;
    }
    return negative ? -value : value;
}

QString lat(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        const qsizetype at = greekTwins.indexOf(c);
        if (at >= 0)
            c = latinTwins[at];
    }
    return out;
}

bool isNumberWord(QStringView foldedWord)
{
    return foldedNumberWords().valueOf.contains(foldedWord.toString());
}

const QString &qtyUnits()
{
    static const QString alternation = u"(?:"_s + boxUnits() + u'|' + pieceUnits() + u')';
    return alternation;
}

const QRegularExpression &qtyToken()
{
    return patterns().qtyToken;
}

const QRegularExpression &digitsMl()
{
    return patterns().digitsMl;
}

QString qline(QStringView text)
{
    const NumberWords &numbers = foldedNumberWords();
    return platform::replaceMatches(lat(plainUpper(text)), patterns().numWords,
                                    [&](const QRegularExpressionMatch &match) {
                                        return QString::number(numbers.valueOf.value(match.captured(1)));
                                    });
}

QtyUnit qtyUnit(QStringView line, QStringView extra)
{
    const Patterns &p = patterns();
    QString t = qline(line);
    t.replace(p.packInName, u" "_s);
    if (!extra.isEmpty()) {
        const QString cut = qline(extra);
        if (!cut.isEmpty())
            t.replace(cut, u" "_s);
    }

    if (const auto m = p.qParen.match(t); m.hasMatch())
        return {fmtNum(m.captured(1)), {}};
    if (const auto m = p.qNumUnit.match(t); m.hasMatch())
        return {fmtNum(m.captured(1)), unitOf(m.captured(2))};
    if (const auto m = p.qUnitNum.match(t); m.hasMatch()) {
        const QString unitWord = m.captured(1);
        // A lone K, B or Φ before a number is more likely part of a code.
        if (unitWord != "K"_L1 && unitWord != "B"_L1 && unitWord != QStringView(u"Φ"))
            return {fmtNum(m.captured(2)), unitOf(unitWord)};
    }
    if (const auto m = p.qXBox.match(t); m.hasMatch())
        return {fmtNum(m.captured(1)), boxUnit.toString()};
    if (const auto m = p.qX.match(t); m.hasMatch())
        return {fmtNum(m.captured(1)), {}};
    if (const auto m = p.qXn.match(t); m.hasMatch())
        return {fmtNum(m.captured(1)), m.hasCaptured(2) ? boxUnit.toString() : QString()};

    // No pattern: the first short bare number that is not a size.
    const QString unit = p.qBoxWord.match(t).hasMatch() ? boxUnit.toString() : QString();
    const QStringList tokens = t.split(p.splitParts, Qt::SkipEmptyParts);
    QString integer;
    QString decimal;
    for (qsizetype i = 0; i < tokens.size() && integer.isEmpty(); ++i) {
        const QString token = strip(tokens[i], u",.:×*()-").toString();
        if (i + 1 < tokens.size() && isSizeWord(strip(tokens[i + 1], u".,")))
            continue;
        if (p.int4.match(token).hasMatch())
            integer = token;
        else if (decimal.isEmpty() && p.dec4.match(token).hasMatch())
            decimal = token;
    }
    if (!integer.isEmpty())
        return {fmtNum(integer), unit};
    if (!decimal.isEmpty())
        return {fmtNum(decimal), unit};
    return {{}, unit};
}

QString fmtNum(QStringView text)
{
    QString dotted = text.toString();
    dotted.replace(u',', u'.');
    const std::optional<double> value = parseDouble(dotted);
    if (!value)
        return dotted;
    if (dotted.isEmpty() || dotted.front().isSpace() || dotted.back().isSpace())
        return dotted;
    if (!std::isfinite(*value))
        return dotted;
    if (std::trunc(*value) == *value) {
        if (std::fabs(*value) < 9.2e18)
            return QString::number(static_cast<qint64>(*value));
        return QString::number(*value, 'f', 0);
    }
    return shortestDoubleText(*value).replace(u'.', u',');
}

} // namespace order_intake
