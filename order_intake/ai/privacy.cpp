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
        {platform::ecmaRegex(uR"(\b[A-Z]{2}\d{2}(?:[ ]?[0-9A-Z]{4}){3,7}(?:[ ]?[0-9A-Z]{1,3})?\b)"), u"[IBAN]"_s},
        {platform::ecmaRegex(uR"((?:Α\.?\s?Φ\.?\s?Μ\.?|VAT(?:\s?No)?|ΑΦΜ)\s*[:.]?\s*(?:EL|GR)?\s*\d{9}\b)",
                             EcmaFlag::IgnoreCase | EcmaFlag::Unicode),
         u"ΑΦΜ [ΑΦΜ]"_s},
        {platform::ecmaRegex(uR"((?:Τ\.?\s?Κ\.?|T\.?K\.?)\s*[:.]?\s*\d{3}\s?\d{2}\b)",
                             EcmaFlag::IgnoreCase | EcmaFlag::Unicode),
         u"[ΤΚ]"_s},
        {platform::ecmaRegex(
             uR"((?:οδός|οδ\.|Λεωφ(?:όρος|\.)|Λ\.|πλατεία|πλ\.)\s+[^\d,\n]{2,40}?\s*\d{1,4}[α-ωΑ-Ωa-zA-Z]?)",
             EcmaFlag::IgnoreCase | EcmaFlag::Unicode),
         u"[ΔΙΕΥΘΥΝΣΗ]"_s},
        {platform::ecmaRegex(uR"((?<![\d])(?:(?:\+|00)30[\s-]?)?(?:2\d{2}|69\d)[\s-]?\d{3}[\s-]?\d{4}(?![\d]))"),
         u"[ΤΗΛ]"_s},
    };
    return list;
}

constexpr int namedMinimum = 3; // shorter names are too likely to be ordinary words

} // namespace

// Keys as a trie of code points; node 0 is the root.
struct WordTable::Trie
{
    bool foldCase;
    std::vector<int> replacementOf{-1}; // per node: index into replacements, -1 when no key ends there
    QHash<quint64, int> children;       // (node << 32 | code point) -> node
    QStringList replacements;

    char32_t key(char32_t c) const { return foldCase ? QChar::toCaseFolded(c) : c; }

    static quint64 edge(int node, char32_t c) { return (quint64(quint32(node)) << 32) | c; }

    int child(int node, char32_t c) const { return children.value(edge(node, key(c)), -1); }
};

WordTable::WordTable(bool foldCase)
    : m_trie(std::make_unique<Trie>())
{
    m_trie->foldCase = foldCase;
}

WordTable::~WordTable() = default;
WordTable::WordTable(WordTable &&) noexcept = default;
WordTable &WordTable::operator=(WordTable &&) noexcept = default;

void WordTable::add(QStringView key, const QString &replacement)
{
    Trie &trie = *m_trie;
    int node = 0;
    for (const char32_t c : codePointsOf(key).points) {
        const quint64 edge = Trie::edge(node, trie.key(c));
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
    for (size_t start = 0; start < count; ++start) {
        if (start > 0 && isWordChar(cp.points[start - 1]))
            continue;
        int node = 0;
        int found = -1;
        size_t end = start;
        for (size_t i = start; i < count; ++i) {
            node = trie.child(node, cp.points[i]);
            if (node < 0)
                break;
            const int replacement = trie.replacementOf[size_t(node)];
            if (replacement >= 0 && (i + 1 == count || !isWordChar(cp.points[i + 1]))) {
                found = replacement;
                end = i + 1;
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
