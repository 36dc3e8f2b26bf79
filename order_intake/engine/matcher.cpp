#include "order_intake/engine/matcher.h"

#include "order_intake/engine/catalog.h"
#include "order_intake/engine/classify.h"
#include "order_intake/engine/fuzz.h"
#include "order_intake/engine/measures.h"
#include "order_intake/engine/store.h"
#include "order_intake/engine/text.h"
#include "platform/regex/ecma_regex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

struct Patterns
{
    QRegularExpression token = re(uR"re([0-9A-Za-zΑ-Ωα-ωά-ώ][\w.\-/]*)re"_s);
    QRegularExpression alphaWord = platform::ecmaRegex(u"^[A-ZΑ-Ω]+$");
    QRegularExpression promo = platform::ecmaRegex(
        uR"re(ΠΟΔΙΑ|ΔΙΑΦΗΜ|ΔΙΑΦ ΔΩΡ|ΔΩΡΕΑΝ|PARASOL|ΟΜΠΡΕΛ|POSTER|ΑΦΙΣ|ΦΥΛΛΑΔ|ΚΑΠΕΛ|ΜΠΛΟΥΖ|SHIRT|ΣΟΥΒΕΡ|COASTER|NEON|BARMAT|BAR MAT|ΠΟΤΗΡΙ|GLASS|ΧΑΡΤΟΚΙΒΩΤ|ΜΕΖΟΥΡ|ΣΤΑΝΤ|ΣΦΗΝΑΚ|MINIATURE|ΜΙΝΙΑΤΟΥΡ|XMAS PACK|GIFT PACK|GIFT BOX|PET BAG|(?<![\d,.])(?:[1-5] ?CL|[1-5]0 ?ML)(?![A-Z]))re");
    QRegularExpression parenthesised = platform::ecmaRegex(uR"re(\(([^()]*)\))re");
};

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

const QSet<QString> &headerWords()
{
    static const QSet<QString> words = {
        u"ΚΩΔΙΚΟΣ"_s, u"ΚΩΔ"_s,         u"ΠΕΡΙΓΡΑΦΗ"_s, u"ΠΟΣΟΤΗΤΑ"_s, u"ΠΟΣ"_s,
        u"ΤΙΜΗ"_s,    u"ΑΞΙΑ"_s,        u"ΜΜ"_s,        u"ΣΥΣΚΕΥΑΣΙΑ"_s, u"ΕΚΠΤΩΣΗ"_s,
        u"ΦΠΑ"_s,     u"DESCRIPTION"_s, u"QTY"_s,       u"QUANTITY"_s, u"PRICE"_s,
        u"CODE"_s,    u"AMOUNT"_s,      u"TOTAL"_s,     u"ΣΥΝΟΛΟ"_s,   u"ΠΡΟΙΟΝΤΟΣ"_s,
    };
    return words;
}

bool isDigits(QStringView word)
{
    if (word.isEmpty())
        return false;
    const QList<uint> codePoints = word.toUcs4();
    return std::all_of(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::isDigit(c); });
}

bool isQtyToken(const QString &word)
{
    return qtyToken().match(lat(word)).hasMatch();
}

QString withoutSpaces(QString text)
{
    text.remove(u' ');
    return text;
}

bool sameWord(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const int shorter = std::min(runeLength(a), runeLength(b));
    if (shorter >= 4 && (a.startsWith(b) || b.startsWith(a)))
        return true;
    return shorter >= 5 && ratio(a, b) >= 85;
}

// The words of a, in a's order, that have a partner in b.
QStringList common(const QStringList &a, const QStringList &b)
{
    QStringList out;
    for (const QString &word : a) {
        if (std::any_of(b.begin(), b.end(), [&](const QString &other) { return sameWord(word, other); }))
            out.append(word);
    }
    return out;
}

// The canonical words of a text that are neither quantities nor number words.
QString description(const QStringList &canonicalWords)
{
    QStringList kept;
    for (const QString &word : canonicalWords) {
        if (!isQtyToken(word) && !isNumberWord(lat(word)))
            kept.append(word);
    }
    return kept.join(u' ');
}

QStringList tokens(QStringView line)
{
    QStringList out;
    for (auto it = patterns().token.globalMatch(line); it.hasNext();)
        out.append(it.next().captured());
    return out;
}

QString sortedWords(QStringView text)
{
    QStringList sorted = words(text);
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(u' ');
}

Row rowOf(QStringView src, const Item &item, const QtyUnit &quantity, int score, const QString &how)
{
    Row row;
    row.src = src.toString();
    row.code = item.code;
    row.name = item.name;
    row.qty = quantity.qty;
    row.unit = quantity.unit.isEmpty() ? pieceUnit.toString() : quantity.unit;
    row.score = score;
    row.how = how;
    return row;
}

// One matching run over a line: the inputs that every step shares.
class LineMatcher
{
public:
    LineMatcher(QStringView line, const Catalog &catalog, const Store &store, const QString &customer,
                const LineContext &context)
        : m_line(line)
        , m_catalog(catalog)
        , m_store(store)
        , m_customer(customer)
        , m_context(context)
        , m_upper(plainUpper(line))
        , m_measures(measuresOf(m_upper, MeasureSource::orderLine))
        , m_quantityText(line.toString())
    {
        readQuantityAround();
        m_words = withoutMeasureWords();
        readShortenedWords();
    }

    std::optional<Row> match() const;

private:
    QtyUnit quantity(QStringView leaveOut = {}) const;
    std::optional<Row> learned(const QString &key) const;
    std::optional<Row> byCode() const;
    std::optional<Row> byDescription(const QString &key) const;
    std::optional<Row> fuzzy(QStringView text, const QStringList &meaningfulWords, const QtyUnit &quantity,
                             const QSet<QString> &hints) const;
    std::optional<QString> vocabFix() const;
    std::optional<QString> closestWord(const QString &word) const;
    void readQuantityAround();
    QString withoutMeasureWords() const;
    void readShortenedWords();
    QStringList distinguishingWords(const QStringList &lineWords, const QStringList &canonicalWords) const;
    quint64 carriedWords(const QStringList &telling, const QStringList &shared, const Item &item) const;
    bool shortFor(const QString &word, QStringView named) const;
    QStringList sharedWords(const QStringList &lineWords, const QStringList &itemWords, const Item &item) const;
    QList<Measure> statedFor(const QtyUnit &quantity, QStringView leaveOut = {}) const;
    bool contradicts(const Item &item, const QtyUnit &quantity, QStringView leaveOut = {}) const;
    Row checkedRow(const Item &item, const QtyUnit &quantity, const QString &how, QStringView leaveOut = {}) const;

    QStringView m_line;
    const Catalog &m_catalog;
    const Store &m_store;
    const QString &m_customer;
    const LineContext &m_context;
    QString m_upper;
    QList<Measure> m_measures; // sizes, strengths and counts the line names
    QString m_quantityText;    // the line as the quantity is read from it
    QString m_words;           // the line as its description is read from it
    QSet<QString> m_shortened; // words written with a dot: "ΜΕΝ." for ΜΕΝΤΑ
};

// Item names of one product that differ in at most one meaningful word each
// (a flavour, a colour) besides their sizes.
bool siblingNames(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    return std::count_if(a.begin(), a.end(), [&](const QString &word) { return !b.contains(word); }) <= 1;
}

// Packaging words that are unit words as well.
const QSet<QString> &packagingWords()
{
    static const QSet<QString> words = {u"ΚΟΥΤΙ"_s, u"ΚΟΥΤΙΑ"_s,    u"ΦΙΑΛΗ"_s,  u"ΦΙΑΛΕΣ"_s,
                                        u"ΜΠΟΥΚΑΛΙ"_s, u"ΜΠΟΥΚΑΛΙΑ"_s, u"ΔΟΧΕΙΟ"_s, u"ΔΟΧΕΙΑ"_s};
    return words;
}

QList<Measure> itemMeasures(const Item &item)
{
    return measuresOf(plainUpper(item.name));
}

std::optional<Row> LineMatcher::match() const
{
    const QString key = norm(m_line);
    if (runeLength(key) < 3 || isQtyOnly(m_line) || isHeader(m_line) || isTotalLine(m_line))
        return std::nullopt;
    if (hasContactWord(plainUpper(m_line)))
        return std::nullopt;
    if (auto row = learned(key))
        return row;
    if (auto row = byCode())
        return row;
    return byDescription(key);
}

// Sizes that the quantity reader would take for a bare number or a box count
// ("25κ", "12 ετών", "2019", "των 10") are left out of the quantity, unless the
// line has no other: then that number is the quantity and no measure.
void LineMatcher::readQuantityAround()
{
    const auto quantityLike = [](const Measure &measure) { return measure.quantityLike; };
    if (std::none_of(m_measures.begin(), m_measures.end(), quantityLike))
        return;
    QString blanked = m_upper;
    for (const Measure &measure : std::as_const(m_measures)) {
        if (measure.quantityLike)
            blanked.replace(measure.from, measure.to - measure.from, QString(measure.to - measure.from, u' '));
    }
    if (!qtyUnit(blanked).qty.isEmpty() || !m_context.qtyLine.isEmpty())
        m_quantityText = blanked;
    else
        m_measures.removeIf(quantityLike);
}

// The line without the words of its measures ("κιλού", "μισόλιτρο", "12 ετών"),
// which name no item: the line itself when it has none.
QString LineMatcher::withoutMeasureWords() const
{
    QString blanked = m_upper;
    bool changed = false;
    for (const Measure &measure : m_measures) {
        const QStringView written = QStringView(m_upper).sliced(measure.from, measure.to - measure.from);
        qsizetype letters = 0;
        qsizetype longest = 0;
        for (const QChar c : written) {
            letters = c.isLetter() ? letters + 1 : 0;
            longest = std::max(longest, letters);
        }
        if (longest >= 3) {
            blanked.replace(measure.from, written.size(), QString(written.size(), u' '));
            changed = true;
        }
    }
    return changed ? blanked : m_line.toString();
}

// Words of three or more letters written with a dot after them.
void LineMatcher::readShortenedWords()
{
    for (qsizetype dot = m_upper.indexOf(u'.'); dot > 0; dot = m_upper.indexOf(u'.', dot + 1)) {
        qsizetype from = dot;
        while (from > 0 && m_upper[from - 1].isLetter())
            --from;
        if (dot - from >= 3 && (from == 0 || !(m_upper[from - 1].isNumber() || m_upper[from - 1] == u'_')))
            m_shortened.insert(oneScript(QStringView(m_upper).sliced(from, dot - from)));
    }
}

// The words of a line that may tell siblings apart: its meaningful words and
// the packaging words among its unit words ("κουτί", "φιάλη"). At most 64.
QStringList LineMatcher::distinguishingWords(const QStringList &lineWords, const QStringList &canonicalWords) const
{
    QStringList out = lineWords;
    for (const QString &word : canonicalWords) {
        if (packagingWords().contains(word) && !out.contains(word))
            out.append(word);
    }
    return out.mid(0, 64);
}

// Which of the telling words the item's name carries, as bits: a word the
// item shares with the line, the same word or its start, or the start of a
// word the line shortened with a dot («πορτ.», «μεν.»).
quint64 LineMatcher::carriedWords(const QStringList &telling, const QStringList &shared, const Item &item) const
{
    quint64 carried = 0;
    for (qsizetype i = 0; i < telling.size(); ++i) {
        const QString &word = telling[i];
        const auto carries = [&](QStringView other) {
            return other == word || shortFor(word, other)
                   || (std::min(word.size(), other.size()) >= 4 && (other.startsWith(word) || word.startsWith(other)));
        };
        bool found = shared.contains(word);
        for (const QString *named : {&item.cname, &item.nname}) {
            for (const QStringView other : QStringView(*named).tokenize(u' '))
                found = found || carries(other);
        }
        if (found)
            carried |= quint64(1) << i;
    }
    return carried;
}

// The line shortened the item's word with a dot: «μεν.» for ΜΕΝΤΑ.
bool LineMatcher::shortFor(const QString &word, QStringView named) const
{
    return named.size() > word.size() && named.startsWith(word) && m_shortened.contains(word);
}

// The line's words that the item's meaningful words share, and those the
// line shortened from a word of the item's name.
QStringList LineMatcher::sharedWords(const QStringList &lineWords, const QStringList &itemWords,
                                     const Item &item) const
{
    QStringList shared = common(lineWords, itemWords);
    if (m_shortened.isEmpty())
        return shared;
    const QStringList named = words(item.nname) + itemWords;
    for (const QString &word : lineWords) {
        if (!shared.contains(word)
            && std::any_of(named.begin(), named.end(), [&](const QString &other) { return shortFor(word, other); }))
            shared.append(word);
    }
    return shared;
}

QtyUnit LineMatcher::quantity(QStringView leaveOut) const
{
    if (m_context.tableQty && !m_context.tableQty->qty.isEmpty())
        return *m_context.tableQty;
    QtyUnit found = qtyUnit(m_quantityText, leaveOut);
    if (found.qty.isEmpty() && !m_context.qtyLine.isEmpty()) {
        const QtyUnit paired = qtyUnit(m_context.qtyLine);
        found.qty = paired.qty;
        if (!paired.unit.isEmpty())
            found.unit = paired.unit;
    }
    return found;
}

std::optional<Row> LineMatcher::learned(const QString &key) const
{
    std::optional<QString> code = m_store.learnedCode(m_customer, key);
    if (!code)
        code = m_store.learnedCode(QString(), key);
    if (code) {
        // The clerk chose this item for this very line.
        const ItemPtr item = m_catalog.item(*code);
        if (item)
            return rowOf(m_line, *item, quantity(), 100, howLearned);
        return std::nullopt; // no longer in the catalogue
    }
    code = m_store.learnedByKey(m_customer, learnKey(m_line));
    if (!code)
        return std::nullopt;
    const ItemPtr item = m_catalog.item(*code);
    if (!item)
        return std::nullopt;
    return checkedRow(*item, quantity(), howLearned);
}

std::optional<Row> LineMatcher::byCode() const
{
    const QStringList lineTokens = tokens(m_line);
    const QStringList lineWords = meaningful(m_line);
    const QString orderNo = withoutSpaces(norm(m_context.orderNo));
    for (const QString &token : lineTokens) {
        const QString key = withoutSpaces(norm(token));
        if (!orderNo.isEmpty() && key == orderNo)
            continue;
        const QList<ItemPtr> found = m_catalog.codeIndex().value(key);
        if (found.isEmpty())
            continue;
        const Item &item = *found.first();
        // A bare number is a code only with support from the rest of the line.
        const bool taken = !isDigits(token) || !common(lineWords, meaningfulOfCanon(item.cname)).isEmpty()
                           || (runeLength(token) >= 4 && lineTokens.size() <= 3);
        if (taken)
            return checkedRow(item, quantity(token), howCode, token);
    }
    return std::nullopt;
}

std::optional<Row> LineMatcher::byDescription(const QString &key) const
{
    const QStringList lineWords = meaningful(m_words);
    if (lineWords.isEmpty() || runeLength(key) > 200 || phonePattern().match(m_line).hasMatch())
        return std::nullopt;
    const QtyUnit amount = quantity();
    if (amount.qty.isEmpty())
        return std::nullopt;

    std::optional<Row> row = fuzzy(m_words, lineWords, amount, m_context.hints);
    if (!row && !m_context.hints.isEmpty())
        row = fuzzy(m_words, lineWords, amount, {});
    // Variants of the line are less certain than the line itself.
    const auto asVariant = [&](std::optional<Row> found) {
        if (found) {
            found->src = m_line.toString();
            found->score = std::min(found->score, 89);
        }
        return found;
    };
    if (!row && hasGreekLetter(m_line)) {
        const QString latin = greekToLatin(m_words);
        if (latin != m_words)
            row = asVariant(fuzzy(latin, meaningful(latin), amount, m_context.hints));
    }
    if (row)
        return row;
    const std::optional<QString> fixed = vocabFix();
    if (!fixed)
        return std::nullopt;
    return asVariant(fuzzy(*fixed, meaningful(*fixed), amount, m_context.hints));
}

std::optional<Row> LineMatcher::fuzzy(QStringView text, const QStringList &lineWords, const QtyUnit &amount,
                                      const QSet<QString> &hints) const
{
    const QStringList canonicalWords = words(canon(text));
    const QString d = description(canonicalWords);
    if (d.isEmpty())
        return std::nullopt;
    QStringList extra;
    if (lineWords.size() <= 2) {
        for (const QString &hint : hints) {
            if (!lineWords.contains(hint))
                extra.append(hint);
        }
        std::sort(extra.begin(), extra.end());
    }
    const ChoiceSet &choices = m_catalog.choices();
    QList<Match> candidates =
        extract(extra.isEmpty() ? d : d + u' ' + extra.join(u' '), choices, 15, 60);
    if (!extra.isEmpty())
        candidates += extract(d, choices, 10, 60);

    const Patterns &p = patterns();
    const bool promotional = p.promo.match(norm(text)).hasMatch();
    const QString sortedD = sortedWords(d);
    const QStringList telling = distinguishingWords(lineWords, canonicalWords);

    struct Scored
    {
        std::tuple<int, qsizetype, int, int, qsizetype, int, double> rank;
        int index = -1;
        double score = 0;
        QStringList common;
        QStringList itemWords;
        quint64 carried = 0; // the telling words of the line that the item's name carries
    };
    QList<Scored> scored;
    const QList<Measure> stated = statedFor(amount);
    QSet<int> seen;
    for (const Match &candidate : std::as_const(candidates)) {
        if (seen.contains(candidate.index))
            continue;
        seen.insert(candidate.index);
        const double s = tokenSetRatio(d, candidate.choice);
        const Item &item = *m_catalog.active().at(candidate.index);
        const QStringList itemWords = meaningfulOfCanon(item.cname);
        const QStringList shared = sharedWords(lineWords, itemWords, item);
        if (shared.size() < std::min<qsizetype>({2, lineWords.size(), itemWords.size()}))
            continue;
        const bool clash = p.promo.match(item.nname).hasMatch() && !promotional;
        const qsizetype hinted = common(extra, itemWords).size();
        const double sorted = ratio(sortedD, sortedWords(candidate.choice));
        // An item whose sizes or counts differ from the line's comes last; of
        // items sharing as many words, one that carries more of the line's
        // telling words and sizes comes first.
        const QList<Measure> named = stated.isEmpty() ? QList<Measure>() : itemMeasures(item);
        const bool contradicting = order_intake::contradicts(stated, named);
        const quint64 carried = carriedWords(telling, shared, item);
        const auto rank = std::make_tuple(contradicting ? 0 : 1, shared.size(), std::popcount(carried),
                                          agreements(stated, named), hinted, clash ? 0 : 1, (sorted + s) / 2);
        scored.append(Scored{rank, candidate.index, s, shared, itemWords, carried});
    }
    if (scored.isEmpty())
        return std::nullopt;
    const auto bestAt = std::max_element(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        return a.rank < b.rank; // the first of equal ranks stays
    });
    const Scored *const best = &*bestAt;

    // Not sure when another candidate carries a telling word or a size that
    // the item lacks, or when the line does not choose between siblings that
    // it matches equally.
    bool lacking = std::get<0>(best->rank) == 0;
    bool undecided = false;
    const auto allButRatio = [](const Scored &candidate) {
        const auto &[agrees, shared, carried, sizes, hinted, product, ratio] = candidate.rank;
        return std::make_tuple(agrees, shared, carried, sizes, hinted, product);
    };
    for (const Scored &other : std::as_const(scored)) {
        if (&other == best)
            continue;
        lacking = lacking || (other.carried & ~best->carried) != 0 || std::get<3>(other.rank) > std::get<3>(best->rank);
        undecided = undecided
                    || (allButRatio(other) == allButRatio(*best) && other.common == best->common
                        && other.carried == best->carried && siblingNames(best->itemWords, other.itemWords));
    }

    QStringList inParentheses;
    for (auto it = p.parenthesised.globalMatch(text); it.hasNext();)
        inParentheses += meaningful(it.next().captured(1));
    qsizetype unmatched = 0;
    for (const QString &word : lineWords) {
        if (!best->common.contains(word) && !inParentheses.contains(word))
            ++unmatched;
    }
    const double shared = double(best->common.size());
    const double coverage = shared / std::max(1.0, shared + double(unmatched));
    double score = coverage == 1 ? best->score : std::min(best->score, 60 + 40 * coverage);
    int result = int(std::trunc(score));
    if (lineWords.size() == 1 || shared / std::max(1.0, double(best->itemWords.size())) < 0.5 || lacking
        || undecided)
        result = std::min(result, 89);
    if (result < 72)
        return std::nullopt;
    return rowOf(m_line, *m_catalog.active().at(best->index), amount, result, howDescription);
}

// The measures the line states of the item: a piece count that is the line's
// own quantity is no part of them, nor is the item code written in the line.
QList<Measure> LineMatcher::statedFor(const QtyUnit &quantity, QStringView leaveOut) const
{
    if (m_measures.isEmpty())
        return {};
    QList<Measure> stated = m_measures;
    if (quantity.unit != boxUnit) {
        const std::optional<double> ordered = parseDouble(QString(quantity.qty).replace(u',', u'.'));
        const auto it = std::find_if(stated.begin(), stated.end(), [&](const Measure &measure) {
            return measure.kind == MeasureKind::pieces && ordered == measure.value;
        });
        if (it != stated.end())
            stated.erase(it);
    }
    if (!leaveOut.isEmpty()) {
        const QString code = plainUpper(leaveOut);
        stated.removeIf([&](const Measure &measure) {
            return QStringView(m_upper).sliced(measure.from, measure.to - measure.from) == code;
        });
    }
    return stated;
}

// The line names a size, strength or count of which the item's name has only
// other values.
bool LineMatcher::contradicts(const Item &item, const QtyUnit &quantity, QStringView leaveOut) const
{
    const QList<Measure> stated = statedFor(quantity, leaveOut);
    return !stated.isEmpty() && order_intake::contradicts(stated, itemMeasures(item));
}

// A learned or code row: sure unless the line contradicts the item.
Row LineMatcher::checkedRow(const Item &item, const QtyUnit &quantity, const QString &how, QStringView leaveOut) const
{
    return rowOf(m_line, item, quantity, contradicts(item, quantity, leaveOut) ? 89 : 100, how);
}

std::optional<QString> LineMatcher::vocabFix() const
{
    const Vocabulary &vocab = m_catalog.vocab();
    const QSet<QString> &stops = stopWords();
    QStringList fixed = words(canon(m_line));
    bool changed = false;
    for (QString &word : fixed) {
        if (word.size() < 4 || !patterns().alphaWord.match(word).hasMatch() || vocab.words.contains(word)
            || stops.contains(word) || isQtyToken(word))
            continue;
        if (const auto closest = closestWord(word)) {
            word = *closest;
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    return fixed.join(u' ');
}

std::optional<QString> LineMatcher::closestWord(const QString &word) const
{
    const QStringList candidates = m_catalog.vocab().byFirst.value(word.front());
    std::optional<QString> best;
    std::pair<int, double> bestRank;
    for (const QString &candidate : candidates) {
        if (std::abs(candidate.size() - word.size()) > 3 || !sameWord(word, candidate))
            continue;
        const int prefix = candidate.startsWith(word) || word.startsWith(candidate) ? 1 : 0;
        const double similarity = ratio(word, candidate);
        if (!best || prefix > bestRank.first || (prefix == bestRank.first && similarity > bestRank.second)) {
            best = candidate;
            bestRank = {prefix, similarity};
        }
    }
    return best;
}

} // namespace

std::optional<Row> matchLine(QStringView line, const Catalog &catalog, const Store &store, const QString &customer,
                             const LineContext &context)
{
    return LineMatcher(line, catalog, store, customer, context).match();
}

QStringList meaningful(QStringView text)
{
    return meaningfulOfCanon(canon(text));
}

QStringList meaningfulOfCanon(QStringView canonical)
{
    const QSet<QString> &stops = stopWords();
    QStringList out;
    for (const QString &word : words(canonical)) {
        if (runeLength(word) < 3 || isDigits(word) || digitsMl().match(word).hasMatch() || stops.contains(word)
            || isQtyToken(word) || out.contains(word))
            continue;
        out.append(word);
    }
    return out;
}

bool isHeader(QStringView line)
{
    const QSet<QString> &headers = headerWords();
    QSet<QString> found;
    for (const QString &word : words(norm(line))) {
        if (headers.contains(word))
            found.insert(word);
    }
    return found.size() >= 2;
}

} // namespace order_intake
