#include "order_intake/ai/privacy.h"

#include "platform/regex/ecma_regex.h"

#include <QChar>
#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

bool isWordChar(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// A letter without its accents (canonical decomposition), case folded, final
// sigma as sigma.
char32_t looseLetter(char32_t c)
{
    while (QChar::decompositionTag(c) == QChar::Canonical) {
        const QString parts = QChar::decomposition(c);
        if (parts.isEmpty())
            break;
        c = parts.at(0).isHighSurrogate() && parts.size() > 1 ? QChar::surrogateToUcs4(parts.at(0), parts.at(1))
                                                               : parts.at(0).unicode();
    }
    c = QChar::toCaseFolded(c);
    return c == U'ς' ? U'σ' : c;
}

// The code points of a text with the offset of each in the text; the last
// offset is the text's length.
struct CodePoints
{
    std::vector<char32_t> points;
    std::vector<qsizetype> offsets;
};

CodePoints codePointsOf(QStringView text)
{
    CodePoints out;
    out.points.reserve(size_t(text.size()));
    out.offsets.reserve(size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size();) {
        out.offsets.push_back(i);
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.points.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            i += 2;
        } else {
            out.points.push_back(c.unicode());
            ++i;
        }
    }
    out.offsets.push_back(text.size());
    return out;
}

// A pattern of personal data and what replaces it.
struct Redaction
{
    QRegularExpression pattern;
    QString placeholder;
};

const std::vector<Redaction> &redactions()
{
    using platform::EcmaFlag;
    static const std::vector<Redaction> list{
        {platform::ecmaRegex(uR"([\w.+-]+@[\w-]+(?:\.[\w-]+)+)", EcmaFlag::Unicode), u"[EMAIL]"_s},
        {platform::ecmaRegex(uR"(\b[A-Z]{2}\d{2}(?:[ ]?[0-9A-Z]{4}){3,7}(?:[ ]?[0-9A-Z]{1,3})?\b)", EcmaFlag::IgnoreCase),
         u"[IBAN]"_s},
        {platform::ecmaRegex(
             uR"((?:Α\.?\s?Φ\.?\s?Μ\.?|VAT(?:\s?No)?|ΑΦΜ)\s*[:.]?\s*(?:EL|GR)?\s*\d(?:[ .\u00A0]?\d){8}\b)",
             EcmaFlag::IgnoreCase | EcmaFlag::Unicode),
         u"ΑΦΜ [ΑΦΜ]"_s},
        {platform::ecmaRegex(uR"((?:Τ\.?\s?Κ\.?|T\.?K\.?)\s*[:.]?\s*\d{3}\s?\d{2}\b)",
                             EcmaFlag::IgnoreCase | EcmaFlag::Unicode),
         u"[ΤΚ]"_s},
        // Five digits before the name of a town that ends its line or comes before a comma.
        {platform::ecmaRegex(uR"((?<![\d.,])\d{3}[ \u00A0]?\d{2}(?=[ \u00A0]+\p{Lu}[\p{L}.\-]*(?:[ \u00A0]+\p{Lu}[\p{L}.\-]*)?[ \u00A0]*(?:$|,)))",
                             EcmaFlag::Unicode | EcmaFlag::MultiLine),
         u"[ΤΚ]"_s},
        {platform::ecmaRegex(
             uR"((?:οδός|οδ\.|Λεωφ(?:όρος|\.)|Λ\.|πλατεία|πλ\.)\s+[^\d,\n]{2,40}?\s*\d{1,4}[α-ωΑ-Ωa-zA-Z]?)",
             EcmaFlag::IgnoreCase | EcmaFlag::Unicode),
         u"[ΔΙΕΥΘΥΝΣΗ]"_s},
        // Ten digits from 2 or 69, in any groups.
        {platform::ecmaRegex(
             uR"((?<![\d])(?:(?:\+|00)30[\s-]?)?(?:2(?:[ .\u00A0-]?\d){9}|6[ .\u00A0-]?9(?:[ .\u00A0-]?\d){8})(?![\d]))"),
         u"[ΤΗΛ]"_s},
    };
    return list;
}

constexpr int namedMinimum = 3; // shorter names are too likely to be ordinary words

} // namespace

// Keys as a trie of code points; node 0 is the root.
struct WordTable::Trie
{
    bool loose;
    std::vector<int> replacementOf{-1}; // per node: index into replacements, -1 when no key ends there
    QHash<quint64, int> children;       // (node << 32 | code point) -> node
    QStringList replacements;

    static quint64 edge(int node, char32_t c) { return (quint64(quint32(node)) << 32) | c; }

    // The code points of a text as the trie's keys: loosely, marks are left
    // out and each run of white space is one space.
    std::vector<char32_t> keysOf(const std::vector<char32_t> &points, size_t from, size_t to,
                                 std::vector<size_t> *ends = nullptr) const
    {
        std::vector<char32_t> keys;
        for (size_t i = from; i < to; ++i) {
            const char32_t c = points[i];
            if (loose && QChar::isMark(c) && !keys.empty()) {
                if (ends)
                    ends->back() = i + 1;
                continue;
            }
            if (loose && QChar::isSpace(c)) {
                if (!keys.empty() && keys.back() == U' ') {
                    if (ends)
                        ends->back() = i + 1;
                    continue;
                }
                keys.push_back(U' ');
            } else {
                keys.push_back(loose ? looseLetter(c) : c);
            }
            if (ends)
                ends->push_back(i + 1);
        }
        return keys;
    }
};

WordTable::WordTable(bool loose)
    : m_trie(std::make_unique<Trie>())
{
    m_trie->loose = loose;
}

WordTable::~WordTable() = default;
WordTable::WordTable(WordTable &&) noexcept = default;
WordTable &WordTable::operator=(WordTable &&) noexcept = default;

void WordTable::add(QStringView key, const QString &replacement)
{
    Trie &trie = *m_trie;
    int node = 0;
    const std::vector<char32_t> points = codePointsOf(key).points;
    for (const char32_t c : trie.keysOf(points, 0, points.size())) {
        const quint64 edge = Trie::edge(node, c);
        auto found = trie.children.constFind(edge);
        if (found == trie.children.cend()) {
            const int next = int(trie.replacementOf.size());
            trie.replacementOf.push_back(-1);
            trie.children.insert(edge, next);
            node = next;
        } else {
            node = *found;
        }
    }
    if (node != 0 && trie.replacementOf[size_t(node)] < 0) {
        trie.replacementOf[size_t(node)] = int(trie.replacements.size());
        trie.replacements.append(replacement);
    }
}

QString WordTable::replaceIn(const QString &text) const
{
    const Trie &trie = *m_trie;
    if (trie.replacements.isEmpty())
        return text;
    const CodePoints cp = codePointsOf(text);
    const size_t count = cp.points.size();
    QString out;
    qsizetype copied = 0; // text before this offset is in out
    // The whole text as keys, with the end in the text of each key's code
    // points (a letter with the marks after it, a run of white space).
    std::vector<size_t> ends;
    const std::vector<char32_t> keys = trie.keysOf(cp.points, 0, count, &ends);
    size_t firstKey = 0; // the key of the code point at start
    for (size_t start = 0; start < count; ++start) {
        while (firstKey < keys.size() && ends[firstKey] <= start)
            ++firstKey;
        if (firstKey == keys.size() || (firstKey > 0 ? ends[firstKey - 1] : 0) != start)
            continue; // inside a letter's marks or a run of white space
        if (start > 0 && isWordChar(cp.points[start - 1]))
            continue;
        int node = 0;
        int found = -1;
        size_t end = start;
        for (size_t k = firstKey; k < keys.size(); ++k) {
            node = trie.children.value(Trie::edge(node, keys[k]), -1);
            if (node < 0)
                break;
            const int replacement = trie.replacementOf[size_t(node)];
            if (replacement >= 0 && (ends[k] == count || !isWordChar(cp.points[ends[k]]))) {
                found = replacement;
                end = ends[k];
            }
        }
        if (found < 0)
            continue;
        out += QStringView(text).sliced(copied, cp.offsets[start] - copied);
        out += trie.replacements.at(found);
        copied = cp.offsets[end];
        start = end - 1;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

Privacy::Privacy()
    : m_names(true)
    , m_restore(false)
{
}

QString Privacy::alias(QStringView name, const QString &kind)
{
    const QString trimmed = platform::ecmaTrimmed(name).toString();
    if (trimmed.isEmpty())
        return {};
    if (const auto known = m_aliases.constFind(trimmed); known != m_aliases.cend())
        return *known;
    const QString made = kind + u' ' + QString::number(++m_counter);
    m_aliases.insert(trimmed, made);
    if (trimmed.size() >= namedMinimum)
        m_names.add(trimmed, made);
    m_restore.add(made, trimmed);
    return made;
}

QString Privacy::redact(const QString &text) const
{
    QString out = m_names.replaceIn(text);
    for (const Redaction &redaction : redactions())
        out.replace(redaction.pattern, redaction.placeholder);
    return out;
}

QString Privacy::restore(const QString &text) const
{
    return m_restore.replaceIn(text);
}

} // namespace order_intake
