#include "order_intake/engine/text.h"

#include "order_intake/engine/measures.h"
#include "order_intake/engine/quantities.h"
#include "platform/regex/ecma_regex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// Look-alike capitals: Latin and Greek at the same positions.
constexpr QStringView latinTwins = u"ABEZHIKMNOPTYX";
constexpr QStringView greekTwins = u"ΑΒΕΖΗΙΚΜΝΟΡΤΥΧ";
constexpr QStringView pureGreek = u"ΓΔΘΛΞΠΣΦΨΩ";

constexpr char16_t greekAlpha = 0x0391;
constexpr char16_t greekOmega = 0x03A9;

bool isLatinCapital(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isGreekCapital(char16_t c) { return c >= greekAlpha && c <= greekOmega; }
bool isKeyChar(char16_t c) { return (c >= u'0' && c <= u'9') || isLatinCapital(c) || isGreekCapital(c); }

bool isGreekLetter(char16_t c)
{
    return (c >= 0x0391 && c <= 0x03A9) || (c >= 0x03B1 && c <= 0x03C9) || (c >= 0x0386 && c <= 0x038F)
        || (c >= 0x03AC && c <= 0x03CE);
}

// Rewrites a word whose look-alike capitals mix Latin and Greek in one script.
void toOneScript(QChar *begin, QChar *end)
{
    int latinCount = 0;
    int greekCount = 0;
    bool hasPureLatin = false;
    bool hasPureGreek = false;
    for (const QChar *ch = begin; ch != end; ++ch) {
        const char16_t c = ch->unicode();
        if (isLatinCapital(c)) {
            ++latinCount;
            hasPureLatin = hasPureLatin || !latinTwins.contains(*ch);
        } else if (isGreekCapital(c)) {
            ++greekCount;
            hasPureGreek = hasPureGreek || pureGreek.contains(*ch);
        }
    }
    if (latinCount == 0 || greekCount == 0)
        return;
    bool toLatin;
    if (hasPureLatin != hasPureGreek)
        toLatin = hasPureLatin;
    else
        toLatin = latinCount >= greekCount;
    const QStringView from = toLatin ? greekTwins : latinTwins;
    const QStringView to = toLatin ? latinTwins : greekTwins;
    for (QChar *ch = begin; ch != end; ++ch) {
        const qsizetype at = from.indexOf(*ch);
        if (at >= 0)
            *ch = to[at];
    }
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

qsizetype digitRun(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - from;
}

// A size at a word start of a oneScript text (key characters and single
// spaces): one to four digits, or "0 " and one to three digits (a decimal
// point or comma has become a space), an optional space and a whole unit word.
struct Size
{
    qsizetype end;
    qint64 millilitres;
};

std::optional<Size> sizeWithUnitAt(QStringView text, qsizetype unitFrom, double number)
{
    struct Unit
    {
        QStringView word;
        double millilitres;
    };
    static constexpr Unit units[] = {
        {u"ML", 1}, {u"CL", 10}, {u"LTR", 1000}, {u"LT", 1000}, {u"L", 1000}, {u"ΛΙΤ", 1000}, {u"ΛΤ", 1000},
    };
    if (unitFrom < text.size() && text[unitFrom] == u' ')
        ++unitFrom;
    const QStringView rest = text.sliced(unitFrom);
    for (const Unit &unit : units) {
        const qsizetype end = unitFrom + unit.word.size();
        if (rest.startsWith(unit.word) && (end == text.size() || text[end] == u' '))
            return Size{end, pyRound(number * unit.millilitres)};
    }
    return std::nullopt;
}

std::optional<Size> sizeAt(QStringView text, qsizetype at)
{
    if (text[at] == u'0' && at + 1 < text.size() && text[at + 1] == u' ') {
        const qsizetype decimals = digitRun(text, at + 2);
        if (decimals >= 1 && decimals <= 3) {
            // "0." and the decimals, rounded as a double reads that text.
            const double number = text.sliced(at + 2, decimals).toInt() / std::pow(10.0, double(decimals));
            if (const auto size = sizeWithUnitAt(text, at + 2 + decimals, number))
                return size;
        }
    }
    const qsizetype digits = digitRun(text, at);
    if (digits < 1 || digits > 4)
        return std::nullopt;
    return sizeWithUnitAt(text, at + digits, text.sliced(at, digits).toInt());
}

// Calls visit with each word of a oneScript text, every size as one word of
// millilitres ("700ML").
template <typename Visit>
void forEachSizedWord(QStringView text, Visit visit)
{
    qsizetype at = 0;
    while (at < text.size()) {
        if (isDigit(text[at])) {
            if (const std::optional<Size> size = sizeAt(text, at)) {
                visit(QString(QString::number(size->millilitres) + "ML"_L1));
                at = size->end + 1;
                continue;
            }
        }
        qsizetype end = text.indexOf(u' ', at);
        if (end < 0)
            end = text.size();
        visit(text.sliced(at, end - at));
        at = end + 1;
    }
}

// Digits followed by at least four capitals, such as "12ΣΙΡΟΠΙΑ", become two words.
template <typename Visit>
void splitNum(QStringView word, Visit visit)
{
    const qsizetype digits = digitRun(word, 0);
    const qsizetype letters = word.size() - digits;
    bool split = digits > 0 && letters >= 4;
    for (qsizetype i = digits; split && i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        split = isLatinCapital(c) || isGreekCapital(c);
    }
    if (!split) {
        visit(word);
        return;
    }
    visit(word.first(digits));
    visit(word.sliced(digits));
}

// The synonym table by views of its own strings, for lookups without copies.
const QHash<QStringView, QStringView> &synonymViews()
{
    static const QHash<QStringView, QStringView> table = [] {
        QHash<QStringView, QStringView> views;
        const QHash<QString, QString> &strings = synonyms();
        for (auto it = strings.cbegin(); it != strings.cend(); ++it)
            views.insert(it.key(), it.value());
        return views;
    }();
    return table;
}

// Simple English plurals of Latin words of five or more letters.
void appendStem(QString &out, QStringView word)
{
    if (word.size() >= 5 && isAsciiAlpha(word)) {
        if (word.endsWith(u"IES")) {
            out += word.chopped(3);
            out += u'Y';
            return;
        }
        if (word.endsWith(u'S') && !word.endsWith(u"SS")) {
            out += word.chopped(1);
            return;
        }
    }
    out += word;
}

struct Digraph
{
    QStringView greek;
    QStringView latin;
};

constexpr Digraph digraphs[] = {
    {u"ΟΥ", u"OU"}, {u"ΑΙ", u"AI"}, {u"ΕΙ", u"EI"}, {u"ΟΙ", u"OI"}, {u"ΓΓ", u"NG"},
    {u"ΓΚ", u"G"},  {u"ΜΠ", u"B"},  {u"ΝΤ", u"D"},  {u"ΤΣ", u"TS"}, {u"ΤΖ", u"TZ"},
};

constexpr QStringView translitLetters = u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ";
constexpr QStringView translitValues[] = {
    u"A", u"V", u"G", u"D", u"E", u"Z", u"I", u"TH", u"I", u"K", u"L", u"M",
    u"N", u"X", u"O", u"P", u"R", u"S", u"T", u"Y", u"F", u"CH", u"PS", u"O",
};
static_assert(std::size(translitValues) == 24);

// Letter-by-letter transliteration of an upper-case Greek word.
QString translit(QStringView word)
{
    QString out;
    out.reserve(word.size() + 4);
    for (qsizetype i = 0; i < word.size();) {
        bool matched = false;
        for (const Digraph &d : digraphs) {
            if (word.sliced(i).startsWith(d.greek)) {
                out += d.latin;
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const qsizetype letter = translitLetters.indexOf(word[i]);
        if (letter >= 0)
            out += translitValues[letter];
        else
            out += word[i];
        ++i;
    }
    return out;
}

// Upper case (full mapping), "ß" as "SS", canonical decomposition with its
// ordering of combining marks, non-spacing marks dropped.
QString plainUpperSlow(QStringView text)
{
    QString upper = text.toString().toUpper();
    upper.replace(u'ß', "SS"_L1);
    const QString decomposed = upper.normalized(QString::NormalizationForm_D);
    QString out;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed[i];
        if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            if (QChar::category(QChar::surrogateToUcs4(c, decomposed[i + 1])) != QChar::Mark_NonSpacing)
                out += decomposed.sliced(i, 2);
            ++i;
        } else if (c.category() != QChar::Mark_NonSpacing) {
            out += c;
        }
    }
    return out;
}

// A combining mark that canonical ordering may move (combining class above 0).
bool hasNonStarter(QStringView text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::combiningClass(c) > 0; });
}

// The single-unit results of plainUpperSlow for the scripts orders are written
// in (Latin, Greek with its extended block, Cyrillic), computed once. Marks
// that survive and need ordering take the slow path.
constexpr char16_t plainUpperTableSize = 0x2000;
constexpr char16_t removedChar = 0xFFFE;
constexpr char16_t complexChar = 0xFFFF;

const std::array<char16_t, plainUpperTableSize> &plainUpperTable()
{
    static const std::array<char16_t, plainUpperTableSize> table = [] {
        std::array<char16_t, plainUpperTableSize> t{};
        for (char16_t c = 0; c < plainUpperTableSize; ++c) {
            const QString mapped = plainUpperSlow(QStringView(&c, 1));
            if (mapped.isEmpty())
                t[c] = removedChar;
            else if (mapped.size() == 1 && mapped[0].unicode() < removedChar && !hasNonStarter(mapped))
                t[c] = mapped[0].unicode();
            else
                t[c] = complexChar;
        }
        return t;
    }();
    return table;
}

QString canonOfOneScript(QStringView text)
{
    const QHash<QStringView, QStringView> &synonymTable = synonymViews();
    QString out;
    out.reserve(text.size() + 8);
    forEachSizedWord(text, [&](QStringView sized) {
        splitNum(sized, [&](QStringView word) {
            if (!out.isEmpty())
                out += u' ';
            appendStem(out, synonymTable.value(word, word));
        });
    });
    return out;
}

// Decimal sizes in litres, centilitres, millilitres and kilograms, read whole
// before norm splits them at their point: "1,5 L" as "1500ML", "2.5KG" as
// "2500G". None when the text has none.
std::optional<QString> withDecimalSizes(QStringView text)
{
    const auto hasDecimal = [text](QChar point) {
        for (qsizetype at = text.indexOf(point, 1); at > 0 && at + 1 < text.size(); at = text.indexOf(point, at + 1)) {
            if (isDigit(text[at - 1]) && isDigit(text[at + 1]))
                return true;
        }
        return false;
    };
    if (!hasDecimal(u',') && !hasDecimal(u'.'))
        return std::nullopt;
    // The size units of canon, folded as measure units are.
    static const QStringList volumeUnits = {u"ML"_s, u"CL"_s, u"LTR"_s, u"LT"_s, u"L"_s, lat(u"ΛΙΤ"), lat(u"ΛΤ")};
    const QString upper = plainUpper(text);
    QString out;
    out.reserve(upper.size() + 8);
    qsizetype done = 0;
    bool changed = false;
    for (const Measure &measure : measuresOf(upper)) {
        if (!measure.decimal)
            continue;
        QString size;
        const auto canonUnit = [&](const QString &unit) { return unit == measure.unit; };
        if (measure.kind == MeasureKind::volume && std::any_of(volumeUnits.begin(), volumeUnits.end(), canonUnit))
            size = QString::number(pyRound(measure.value)) + "ML"_L1;
        else if (measure.unit == "KG"_L1)
            size = QString::number(pyRound(measure.value)) + u'G';
        else
            continue;
        out += upper.sliced(done, measure.from - done) + u' ' + size + u' ';
        done = measure.to;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return out + upper.sliced(done);
}

} // namespace

QString plainUpper(QStringView text)
{
    // Most characters map to one character: write those straight into the
    // buffer and fall back to appending for the rest. Combining marks that
    // survive may need reordering across characters: then the whole text
    // takes the slow path.
    QString out(text.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    qsizetype length = 0;
    const std::array<char16_t, plainUpperTableSize> &table = plainUpperTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t mapped = c < plainUpperTableSize ? table[c] : complexChar;
        if (mapped == removedChar)
            continue;
        if (mapped != complexChar && length < out.size()) {
            dst[length++] = mapped;
            continue;
        }
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            units = 2;
        const QString slow = mapped == complexChar ? plainUpperSlow(text.sliced(i, units)) : QString(QChar(mapped));
        if (hasNonStarter(slow))
            return plainUpperSlow(text);
        out.resize(length);
        out += slow;
        out.resize(out.size() + text.size() - i - units);
        dst = reinterpret_cast<char16_t *>(out.data());
        length += slow.size();
        i += units - 1;
    }
    out.resize(length);
    return out;
}

QString norm(QStringView text)
{
    const QString upper = plainUpper(text);
    QString out(upper.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    qsizetype length = 0;
    bool gap = false;
    for (const QChar ch : upper) {
        const char16_t c = ch.unicode();
        if (!isKeyChar(c)) {
            gap = true;
            continue;
        }
        if (gap && length > 0)
            dst[length++] = u' ';
        gap = false;
        dst[length++] = c;
    }
    out.resize(length);
    return out;
}

QStringList words(QStringView text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || platform::isEcmaSpace(text[i].unicode());
        if (space && start >= 0) {
            out.append(text.sliced(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

QString oneScript(QStringView text)
{
    // norm leaves words of key characters joined by single spaces, and the
    // rewrite keeps the length: each word is rewritten in place.
    QString out = norm(text);
    QChar *const chars = out.data();
    for (qsizetype word = 0; word < out.size();) {
        qsizetype wordEnd = out.indexOf(u' ', word);
        if (wordEnd < 0)
            wordEnd = out.size();
        toOneScript(chars + word, chars + wordEnd);
        word = wordEnd + 1;
    }
    return out;
}

QString canon(QStringView text)
{
    const std::optional<QString> sized = withDecimalSizes(text);
    return canonOfOneScript(oneScript(sized ? QStringView(*sized) : text));
}

QString canon(QStringView text, QStringView oneScriptForm)
{
    if (const std::optional<QString> sized = withDecimalSizes(text))
        return canonOfOneScript(oneScript(*sized));
    return canonOfOneScript(oneScriptForm);
}

namespace text_detail {

QStringList sizedWords(QStringView text)
{
    QStringList out;
    forEachSizedWord(text, [&out](QStringView word) { out.append(word.toString()); });
    return out;
}

} // namespace text_detail

bool isAsciiAlpha(QStringView word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    });
}

qint64 pyRound(double x)
{
    // Converting a value outside the 64-bit range is undefined: clamp it.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(x))
        return 0;
    if (x >= limit)
        return std::numeric_limits<qint64>::max();
    if (x < -limit)
        return std::numeric_limits<qint64>::min();
    const double f = std::floor(x);
    const double diff = x - f;
    const auto base = static_cast<qint64>(f);
    if (diff > 0.5)
        return base + 1;
    if (diff == 0.5)
        return base % 2 == 0 ? base : base + 1;
    return base;
}

QString pyRe(QStringView pattern)
{
    QString out = pattern.toString();
    out.replace("\\b"_L1,
                "(?:(?<=[\\p{L}\\p{N}_])(?![\\p{L}\\p{N}_])|(?<![\\p{L}\\p{N}_])(?=[\\p{L}\\p{N}_]))"_L1);
    out.replace("[\\w"_L1, "[\\p{L}\\p{N}_"_L1);
    out.replace("[^\\w"_L1, "[^\\p{L}\\p{N}_"_L1);
    return out;
}

QRegularExpression re(const QString &pattern, bool ignoreCase)
{
    platform::EcmaFlags flags = platform::EcmaFlag::Unicode;
    if (ignoreCase)
        flags |= platform::EcmaFlag::IgnoreCase;
    return platform::ecmaRegex(pyRe(pattern), flags);
}

QRegularExpression reFull(const QString &pattern)
{
    return re(QString("^(?:"_L1 + pattern + ")$"_L1));
}

bool hasGreekLetter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isGreekLetter(c.unicode()); });
}

QString greekToLatin(QStringView line)
{
    const QHash<QString, QString> &synonymTable = synonyms();
    const QSet<QString> &stops = stopWords();
    QStringList out;
    for (const QString &word : words(line)) {
        const QStringList pieces = hasGreekLetter(word) ? norm(word).split(u' ', Qt::SkipEmptyParts) : QStringList();
        const bool keep = pieces.isEmpty() || std::any_of(pieces.begin(), pieces.end(), [&](const QString &piece) {
            return synonymTable.contains(piece) || stops.contains(piece) || qtyToken().match(lat(piece)).hasMatch();
        });
        if (keep) {
            out.append(word);
            continue;
        }
        QStringList latin;
        for (const QString &piece : pieces)
            latin.append(translit(piece));
        out.append(latin.join(u' '));
    }
    return out.join(u' ');
}

const QSet<QString> &stopWords()
{
    static const QSet<QString> table = {
        u"ΓΙΑ"_s, u"ΚΑΙ"_s, u"ΤΑ"_s, u"ΤΗΝ"_s, u"ΤΟΝ"_s, u"ΤΗΣ"_s, u"ΤΟΥ"_s, u"ΤΙΣ"_s, u"ΤΟΥΣ"_s,
        u"ΤΩΝ"_s, u"ΜΑΣ"_s, u"ΣΑΣ"_s, u"ΑΠΟ"_s, u"ΜΕ"_s, u"ΣΕ"_s, u"ΣΤΑ"_s, u"ΣΤΟ"_s, u"ΣΤΗΝ"_s,
        u"ΘΑ"_s, u"ΘΕΛΑΜΕ"_s, u"ΘΕΛΟΥΜΕ"_s, u"ΘΕΛΩ"_s, u"ΗΘΕΛΑ"_s, u"ΗΘΕΛΑΜΕ"_s, u"ΧΡΕΙΑΣΤΟΥΜΕ"_s,
        u"ΠΑΡΑΚΑΛΩ"_s, u"ΑΥΡΙΟ"_s, u"ΣΗΜΕΡΑ"_s, u"ΚΑΛΗΜΕΡΑ"_s, u"ΚΑΛΗΣΠΕΡΑ"_s, u"ΕΥΧΑΡΙΣΤΩ"_s,
        u"ΕΥΧΑΡΙΣΤΟΥΜΕ"_s, u"ΠΑΡΑΚΑΤΩ"_s, u"ΣΤΕΙΛΕΤΕ"_s, u"ΣΤΕΙΛΕΙΣ"_s, u"ΠΑΡΑΓΓΕΙΛΩ"_s,
        u"ΠΑΡΑΓΓΕΛΙΑ"_s, u"ΑΚΟΜΑ"_s, u"ΕΠΙΣΗΣ"_s, u"ΑΛΛΟ"_s, u"ΑΛΛΑ"_s, u"ΟΛΑ"_s, u"ΕΝΑ"_s, u"ΜΙΑ"_s,
        u"ΕΙΝΑΙ"_s, u"ΕΧΩ"_s, u"ΕΚΤΙΜΗΣΗ"_s, u"THE"_s, u"AND"_s, u"FOR"_s, u"WITH"_s, u"PLEASE"_s,
        u"ORDER"_s, u"THANKS"_s, u"THANK"_s, u"YOU"_s, u"NEED"_s, u"WOULD"_s, u"LIKE"_s, u"ΦΙΑΛΩΝ"_s,
        u"ΤΕΜΑΧΙΩΝ"_s, u"ΚΙΒΩΤΙΩΝ"_s, u"ΜΠΟΥΚΑΛΙΩΝ"_s, u"ΦΙΑΛΕΣ"_s, u"ΤΕΜΑΧΙΑ"_s,
    };
    return table;
}

const QHash<QString, QString> &synonyms()
{
    static const QHash<QString, QString> table = [] {
        const std::initializer_list<std::pair<QString, QStringList>> groups = {
            {u"SYRUP"_s, {u"ΣΙΡΟΠΙ"_s, u"ΣΙΡΟΠΙΑ"_s, u"SIROPI"_s, u"SIROP"_s, u"SYR"_s, u"SURYP"_s, u"SURYO"_s, u"SIRUP"_s, u"SYRYP"_s, u"SYROP"_s, u"SYROPS"_s, u"SIROPS"_s, u"ΣΙΡΟΠΙΩΝ"_s, u"SYPUP"_s}},
            {u"LIQUEUR"_s, {u"ΛΙΚΕΡ"_s, u"LIKER"_s, u"LIQ"_s, u"LIQUER"_s, u"LIQUOR"_s}},
            {u"GIFFARD"_s, {u"GIFF"_s}},
            {u"TEQUILA"_s, {u"ΤΕΚΙΛΑ"_s}},
            {u"VODKA"_s, {u"ΒΟΤΚΑ"_s}},
            {u"RUM"_s, {u"ΡΟΥΜΙ"_s, u"RHUM"_s}},
            {u"GIN"_s, {u"ΤΖΙΝ"_s}},
            {u"WHISKY"_s, {u"ΟΥΙΣΚΙ"_s, u"WHISKEY"_s}},
            {u"PUREE"_s, {u"ΠΟΥΡΕ"_s, u"ΠΟΥΡΕΣ"_s, u"ΠΟΥΡΕΔΕΣ"_s, u"PURE"_s, u"PURRE"_s, u"PUREES"_s, u"ΠΟΥΡΕΔΩΝ"_s}},
            {u"WINE"_s, {u"ΚΡΑΣΙ"_s}},
            {u"VERMOUTH"_s, {u"ΒΕΡΜΟΥΤ"_s}},
            {u"COGNAC"_s, {u"ΚΟΝΙΑΚ"_s}},
            {u"BITTER"_s, {u"ΜΠΙΤΕΡ"_s}},
            {u"COCONUT"_s, {u"ΚΑΡΥΔΑ"_s, u"ΚΑΡΥΔΑΣ"_s, u"COCO"_s}},
            {u"VANILLA"_s, {u"ΒΑΝΙΛΙΑ"_s, u"VANILIA"_s, u"VANILA"_s, u"ΒΑΝΙΛΙΑΣ"_s}},
            {u"STRAWBERRY"_s, {u"ΦΡΑΟΥΛΑ"_s, u"ΦΡΑΟΥΛΕΣ"_s, u"ΦΡΑΟΥΛΑΣ"_s}},
            {u"PEACH"_s, {u"ΡΟΔΑΚΙΝΟ"_s}},
            {u"MANGO"_s, {u"ΜΑΝΓΚΟ"_s, u"ΜΑΓΚΟ"_s}},
            {u"CARAMEL"_s, {u"ΚΑΡΑΜΕΛΑ"_s}},
            {u"CHOCOLATE"_s, {u"ΣΟΚΟΛΑΤΑ"_s}},
            {u"LEMON"_s, {u"ΛΕΜΟΝΙ"_s}},
            {u"MINT"_s, {u"ΜΕΝΤΑ"_s}},
            {u"CINNAMON"_s, {u"ΚΑΝΕΛΑ"_s}},
            {u"HAZELNUT"_s, {u"ΦΟΥΝΤΟΥΚΙ"_s}},
            {u"KONOS"_s, {u"ΚΩΝΟΣ"_s, u"ΚΩΝΟΙ"_s, u"ΚΟΝΟΣ"_s, u"ΚΩΝΟΥΣ"_s}},
            {u"PINEAPPLE"_s, {u"ΑΝΑΝΑΣ"_s, u"ΑΝΑΝΑ"_s, u"PINNEAPLE"_s, u"PINEAPLE"_s, u"PINAPPLE"_s}},
            {u"POMEGRANATE"_s, {u"ΡΟΔΙ"_s, u"ΡΟΔΙΟΥ"_s}},
            {u"PASSION"_s, {u"ΠΑΣΣΙΟΝ"_s, u"ΠΑΣΙΟΝ"_s}},
            {u"MANDARIN"_s, {u"ΜΑΝΤΑΡΙΝΙ"_s, u"MANDARINE"_s}},
            {u"MELON"_s, {u"ΠΕΠΟΝΙ"_s}},
            {u"PEAR"_s, {u"ΑΧΛΑΔΙ"_s}},
            {u"WATERMELON"_s, {u"ΚΑΡΠΟΥΖΙ"_s}},
            {u"GRAPEFRUIT"_s, {u"ΓΚΡΕΙΠΦΡΟΥΤ"_s}},
            {u"SUGAR"_s, {u"ΖΑΧΑΡΗ"_s, u"ΖΑΧΑΡΗΣ"_s}},
            {u"HONEY"_s, {u"ΜΕΛΙ"_s}},
            {u"MUSTARD"_s, {u"ΜΟΥΣΤΑΡΔΑ"_s}},
            {u"LIME"_s, {u"ΛΑΙΜ"_s}},
            {u"GINGER"_s, {u"ΤΖΙΝΤΖΕΡ"_s}},
            {u"FROZEN"_s, {u"ΚΑΤΕΨΥΓΜΕΝΑ"_s, u"ΚΑΤΕΨΥΓΜΕΝΟΣ"_s, u"ΚΑΤΕΨΥΓΜΕΝΟΙ"_s, u"ΚΑΤΕΨΥΓΜΕΝΕΣ"_s, u"ΚΑΤΕΨΥΓΜΕΝΟ"_s, u"ΚΤΨ"_s, u"ΚΑΤΕΨΗΓΜΕΝΟ"_s, u"ΚΑΤΕΨΗΓΜΕΝΑ"_s, u"ΚΑΤΕΨΗΓΜΕΝΟΣ"_s, u"ΚΑΤΕΨΗΓΜΕΝΟΙ"_s, u"ΚΑΤΕΨΗΓΜΕΝΕΣ"_s}},
            {u"FRUIT"_s, {u"ΦΡΟΥΤΑ"_s}},
            {u"WAFFLE"_s, {u"ΒΑΦΛΑ"_s, u"ΒΑΦΛΑΣ"_s, u"ΒΑΦΛΕΣ"_s}},
            {u"PROFITEROLE"_s, {u"ΠΡΟΦΙΤΕΡΟΛ"_s}},
            {u"MIX"_s, {u"ΜΕΙΓΜΑ"_s, u"ΜΙΓΜΑ"_s, u"ΜΕΙΓΜΑΤΑ"_s, u"ΜΙΓΜΑΤΑ"_s, u"ΜΕΙΓΜΑΤΟΣ"_s, u"ΜΙΓΜΑΤΟΣ"_s}},
            {u"AGAVE"_s, {u"ΑΓΑΥΗ"_s, u"ΑΓΑΒΗ"_s}},
            {u"MEZCAL"_s, {u"MESCAL"_s}},
            {u"CUCUMBER"_s, {u"ΑΓΓΟΥΡΙ"_s, u"ΑΓΓΟΥΡΙΟΥ"_s}},
            {u"PASSION FRUIT"_s, {u"PASSIONFRUIT"_s}},
            {u"PASTILLE"_s, {u"PASTILE"_s}},
            {u"SYRAH"_s, {u"SHIRAZ"_s}},
            {u"JUICE"_s, {u"ΧΥΜΟ"_s, u"ΧΥΜΟΣ"_s}},
            {u"APRICOT"_s, {u"ABRICOT"_s, u"ΒΕΡΙΚΟΚΟ"_s}},
            {u"ASKOS"_s, {u"ΨΥΓΕΙΟΥ"_s, u"ΑΣΚΟΣ"_s, u"ΑΣΚΟΥΣ"_s, u"ΑΣΚΟ"_s, u"ΑΣΚΟΙ"_s, u"ASKO"_s, u"ECOPOUCH"_s, u"POUCH"_s, u"REFR"_s, u"REFRIG"_s}},
            {u"GREEN"_s, {u"ΠΡΑΣΙΝΟ"_s, u"ΠΡΑΣΙΝΑ"_s}},
            {u"APPLE"_s, {u"ΜΗΛΟ"_s, u"ΜΗΛΑ"_s, u"ΜΗΛΟΥ"_s}},
            {u"ETOILES"_s, {u"STARS"_s, u"STAR"_s, u"ΑΣΤΕΡΙΑ"_s, u"ΑΣΤΕΡΙΩΝ"_s}},
            {u"SQUEEZ"_s, {u"SQUEEZE"_s, u"SQUUEZE"_s, u"SQUEZE"_s, u"SQUEEZ"_s}},
            {u"RASPBERRY"_s, {u"RUSBERRY"_s, u"RASBERRY"_s}},
            {u"ELDERFLOWER"_s, {u"ENDERFLOWER"_s}},
        };
        QHash<QString, QString> byKey;
        for (const auto &[canonical, keys] : groups) {
            for (const QString &key : keys)
                byKey.insert(key, canonical);
        }
        return byKey;
    }();
    return table;
}

} // namespace order_intake
