#include "order_intake/mail/content.h"

#include "order_intake/mail/html_entities.h"
#include "platform/regex/ecma_regex.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {


// The white space lines are trimmed of and collapsed at (not U+FEFF).
bool isLineSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return (c >= 0x1C && c <= 0x1F) || (c >= 0x2000 && c <= 0x200A);
    }
}

QStringView strip(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isLineSpace(text[start].unicode()))
        ++start;
    while (end > start && isLineSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

// The length of the line break at i (2 for CR LF), 0 when there is none.
qsizetype lineBreakAt(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'\r':
        return i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
    case 0x0A: case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E: case 0x85: case 0x2028: case 0x2029:
        return 1;
    default:
        return 0;
    }
}

const QRegularExpression &replyStart()
{
    static const QRegularExpression pattern = platform::ecmaRegex(
        u"^[\\t\\n\\x0b\\x0c\\r\\x1c-\\x1f \\x85\\xa0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]*"
        u"(From:|Από:|De :|Da:|Von:|-{3,}\\s*Original Message|_{10,}|On .+ wrote:|Στις .+ έγραψε:)",
        platform::EcmaFlag::Unicode | platform::EcmaFlag::IgnoreCase);
    return pattern;
}

// Code points 128 to 159 as numeric references mean their Windows-1252
// characters; the five unassigned ones stay C1 controls.
constexpr char16_t c1Characters[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

struct Reference
{
    QString text;
    qsizetype length = 0; // 0: no reference here
};

// "&#" and a number in 128..159, hexadecimal (after x or X, two digits) or
// decimal (three digits), and ";".
Reference c1Reference(QStringView text, qsizetype amp)
{
    const QStringView rest = text.sliced(amp);
    if (rest.size() >= 6 && (rest[2] == u'x' || rest[2] == u'X') && (rest[3] == u'8' || rest[3] == u'9')
        && digitValue(rest[4], 16) >= 0 && rest[5] == u';')
        return {QString(QChar(c1Characters[(rest[3] == u'9' ? 16 : 0) + digitValue(rest[4], 16)])), 6};
    if (rest.size() >= 6 && rest[2] == u'1' && digitValue(rest[3], 10) >= 0 && digitValue(rest[4], 10) >= 0
        && rest[5] == u';') {
        const int number = 100 + digitValue(rest[3], 10) * 10 + digitValue(rest[4], 10);
        if (number >= 128 && number <= 159)
            return {QString(QChar(c1Characters[number - 128])), 6};
    }
    return {};
}

// "&#" and decimal digits, or "&#x" and hexadecimal digits, with the ";"
// among the 33 characters from the "&".
Reference numericReference(QStringView text, qsizetype amp)
{
    const bool hex = amp + 2 < text.size() && text[amp + 2] == u'x';
    const int base = hex ? 16 : 10;
    const qsizetype first = amp + (hex ? 3 : 2);
    const qsizetype limit = std::min(text.size(), amp + 33);
    qsizetype i = first;
    char32_t number = 0;
    while (i < limit && digitValue(text[i], base) >= 0) {
        number = std::min<char32_t>(number * base + digitValue(text[i], base), 0x110000);
        ++i;
    }
    if (i == first || i >= limit || text[i] != u';')
        return {};
    const bool valid = number > 0 && number <= 0x10FFFF && !(number >= 0xD800 && number <= 0xDFFF);
    return {QString::fromUcs4(valid ? &number : U"\uFFFD", 1), i + 1 - amp};
}

std::optional<std::u16string_view> entity(std::u16string_view name)
{
    const std::span<const HtmlEntity> table = htmlEntities();
    const auto it = std::lower_bound(table.begin(), table.end(), name,
                                     [](const HtmlEntity &e, std::u16string_view n) { return e.name < n; });
    if (it == table.end() || it->name != name)
        return std::nullopt;
    return it->text;
}

// The longest name of the table that the text after "&" begins with.
Reference namedReference(QStringView text, qsizetype amp)
{
    constexpr qsizetype longestName = 32; // with its ";"
    constexpr qsizetype longestLegacyName = 6;
    char16_t name[longestName];
    qsizetype length = 0;
    for (qsizetype i = amp + 1; i < text.size() && length < longestName && isAsciiAlnum(text[i]); ++i)
        name[length++] = text[i].unicode();
    const qsizetype after = amp + 1 + length;
    if (length < longestName && after < text.size() && text[after] == u';') {
        name[length] = u';';
        if (const auto found = entity({name, std::size_t(length + 1)}))
            return {QString::fromUtf16(found->data(), found->size()), length + 2};
    }
    for (qsizetype size = std::min(length, longestLegacyName); size > 0; --size) {
        if (const auto found = entity({name, std::size_t(size)}))
            return {QString::fromUtf16(found->data(), found->size()), size + 1};
    }
    return {};
}

QString unescapeHtml(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; amp >= 0; amp = text.indexOf(u'&', amp)) {
        out += text.sliced(copied, amp - copied);
        Reference reference;
        if (amp + 1 < text.size() && text[amp + 1] == u'#') {
            reference = c1Reference(text, amp);
            if (reference.length == 0)
                reference = numericReference(text, amp);
        } else {
            reference = namedReference(text, amp);
        }
        if (reference.length == 0) {
            out += u'&';
            copied = ++amp;
            continue;
        }
        out += reference.text;
        amp += reference.length;
        copied = amp;
    }
    out += text.sliced(copied);
    return out;
}

bool isTagSpace(QChar c)
{
    return platform::isEcmaSpace(c.unicode());
}

// The next position at or after a growing start where something is found;
// one search serves every start up to it.
class ForwardSearch
{
public:
    template <typename Search>
    qsizetype from(qsizetype start, Search search)
    {
        if (m_found == none || m_found >= start)
            return m_found;
        m_found = search(start);
        return m_found;
    }

private:
    static constexpr qsizetype none = -1;
    qsizetype m_found = -2; // not searched yet
};

struct Token
{
    enum Kind { Markup, Open, Close };
    Kind kind = Markup;
    qsizetype end = 0;
    QStringView name;
    bool selfClosing = false;
};

// Finds the markup tokens of an HTML text from left to right, each '<' at a
// later position than the one before; every search runs once over the text.
class Tokenizer
{
public:
    explicit Tokenizer(QStringView html)
        : m_html(html)
    {
    }

    // A comment, declaration, processing instruction or tag that begins at lt.
    std::optional<Token> at(qsizetype lt)
    {
        const QStringView html = m_html;
        const qsizetype n = html.size();
        if (html.sliced(lt).startsWith(u"<!--")) {
            const qsizetype close = m_commentEnd.from(lt + 4, [&](qsizetype s) { return html.indexOf(u"-->", s); });
            return Token{Token::Markup, close < 0 ? n : close + 3, {}, false};
        }
        if (lt + 1 < n && (html[lt + 1] == u'!' || html[lt + 1] == u'?')) {
            const qsizetype gt = m_gt.from(lt + 2, [&](qsizetype s) { return html.indexOf(u'>', s); });
            if (gt < 0)
                return std::nullopt;
            return Token{Token::Markup, gt + 1, {}, false};
        }
        qsizetype nameStart = lt + 1;
        const bool closing = nameStart < n && html[nameStart] == u'/';
        if (closing)
            ++nameStart;
        if (nameStart >= n || !isAsciiLetter(html[nameStart]))
            return std::nullopt;
        const qsizetype nameEnd = m_nameEnd.from(nameStart + 1, [&](qsizetype s) {
            while (s < n && html[s] != u'/' && html[s] != u'>' && !isTagSpace(html[s]))
                ++s;
            return s;
        });
        const qsizetype gt = attributesEnd(nameEnd);
        if (gt < 0)
            return std::nullopt;
        const QStringView attributes = html.sliced(nameEnd, gt - nameEnd);
        qsizetype trimmedEnd = attributes.size();
        while (trimmedEnd > 0 && isLineSpace(attributes[trimmedEnd - 1].unicode()))
            --trimmedEnd;
        return Token{closing ? Token::Close : Token::Open, gt + 1, html.sliced(nameStart, nameEnd - nameStart),
                     trimmedEnd > 0 && attributes[trimmedEnd - 1] == u'/'};
    }

private:
    // The '>' that ends attribute text from start on (characters other than
    // '>' and quotes, and whole quoted strings), or -1. A start that once
    // failed fails again at once.
    qsizetype attributesEnd(qsizetype start)
    {
        const QStringView html = m_html;
        std::vector<std::pair<qsizetype, qsizetype>> &walked = m_walked;
        walked.clear();
        qsizetype runStart = start;
        qsizetype i = start;
        while (i < html.size() && !(m_failed.size() > std::size_t(i) && m_failed[i])) {
            const QChar c = html[i];
            if (c == u'>')
                return i;
            if (c == u'"' || c == u'\'') {
                const qsizetype close = html.indexOf(c, i + 1);
                walked.emplace_back(runStart, i + 1);
                if (close < 0) {
                    runStart = i = html.size();
                    break;
                }
                runStart = i = close + 1;
                continue;
            }
            ++i;
        }
        walked.emplace_back(runStart, i);
        if (m_failed.empty())
            m_failed.resize(html.size(), false);
        for (const auto &[from, to] : walked)
            std::fill(m_failed.begin() + from, m_failed.begin() + std::min(to, html.size()), true);
        return -1;
    }

    QStringView m_html;
    ForwardSearch m_commentEnd;
    ForwardSearch m_gt;
    ForwardSearch m_nameEnd;
    std::vector<bool> m_failed;
    std::vector<std::pair<qsizetype, qsizetype>> m_walked; // runs of the current attribute scan
};

// Whether the name, with its ASCII letters in lower case, is the tag.
bool isTag(QStringView name, QStringView tag)
{
    if (name.size() != tag.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != tag[i].unicode())
            return false;
    }
    return true;
}

enum class TagKind { Hidden, Block, Cell, Other };

TagKind tagKind(QStringView name)
{
    static constexpr std::pair<QStringView, TagKind> tags[] = {
        {u"style", TagKind::Hidden}, {u"script", TagKind::Hidden}, {u"head", TagKind::Hidden},
        {u"p", TagKind::Block},      {u"div", TagKind::Block},     {u"br", TagKind::Block},
        {u"tr", TagKind::Block},     {u"li", TagKind::Block},      {u"h1", TagKind::Block},
        {u"h2", TagKind::Block},     {u"h3", TagKind::Block},      {u"h4", TagKind::Block},
        {u"table", TagKind::Block},  {u"ul", TagKind::Block},      {u"ol", TagKind::Block},
        {u"td", TagKind::Cell},      {u"th", TagKind::Cell},
    };
    for (const auto &[tag, kind] : tags) {
        if (isTag(name, tag))
            return kind;
    }
    return TagKind::Other;
}

// The element, script or style, whose text is skipped unread up to its
// closing tag; empty for every other.
QStringView rawTextTag(QStringView name)
{
    for (const QStringView tag : {QStringView(u"script"), QStringView(u"style")}) {
        if (isTag(name, tag))
            return tag;
    }
    return {};
}

// The start of "</tag>" (any case, white space before ">") from start on, or -1.
qsizetype closingTag(QStringView html, qsizetype start, QStringView tag)
{
    for (qsizetype at = html.indexOf(u"</", start); at >= 0; at = html.indexOf(u"</", at + 2)) {
        qsizetype i = at + 2;
        if (i + tag.size() > html.size() || !isTag(html.sliced(i, tag.size()), tag))
            continue;
        i += tag.size();
        while (i < html.size() && isTagSpace(html[i]))
            ++i;
        if (i < html.size() && html[i] == u'>')
            return at;
    }
    return -1;
}

QString collapseSpaces(QStringView line)
{
    QString out(line.size(), Qt::Uninitialized);
    QChar *o = out.data();
    bool inSpace = false;
    for (const QChar c : line) {
        const bool space = isLineSpace(c.unicode());
        if (!space)
            *o++ = c;
        else if (!inSpace)
            *o++ = u' ';
        inSpace = space;
    }
    out.truncate(o - out.constData());
    return out;
}

} // namespace

QString htmlToText(QStringView html)
{
    Tokenizer tokenizer(html);
    QString out;
    int hidden = 0;
    qsizetype consumed = 0;
    auto writeUpTo = [&](qsizetype end) {
        if (hidden == 0 && end > consumed)
            out += unescapeHtml(html.sliced(consumed, end - consumed));
    };
    auto startTag = [&](TagKind kind) {
        if (kind == TagKind::Hidden)
            ++hidden;
        else if (kind == TagKind::Block)
            out += u'\n';
        else if (kind == TagKind::Cell)
            out += u" | ";
    };
    auto endTag = [&](TagKind kind) {
        if (kind == TagKind::Hidden)
            hidden = std::max(0, hidden - 1);
        else if (kind == TagKind::Block)
            out += u'\n';
    };

    for (qsizetype lt = html.indexOf(u'<'); lt >= 0; lt = html.indexOf(u'<', lt)) {
        const std::optional<Token> token = tokenizer.at(lt);
        if (!token) {
            ++lt;
            continue;
        }
        writeUpTo(lt);
        consumed = lt = token->end;
        if (token->kind == Token::Markup)
            continue;
        const TagKind kind = tagKind(token->name);
        if (token->kind == Token::Close) {
            endTag(kind);
            continue;
        }
        startTag(kind);
        if (token->selfClosing) {
            endTag(kind);
            continue;
        }
        if (const QStringView raw = rawTextTag(token->name); !raw.isEmpty()) {
            const qsizetype close = closingTag(html, consumed, raw);
            consumed = lt = close < 0 ? html.size() : close;
        }
    }
    writeUpTo(html.size());

    out.replace(QChar(0xA0), u' ');
    QStringList lines;
    for (const QString &line : splitLines(out)) {
        const QString collapsed = collapseSpaces(line);
        QStringView kept = strip(collapsed);
        while (kept.startsWith(u'|'))
            kept = kept.sliced(1);
        while (kept.endsWith(u'|'))
            kept.chop(1);
        kept = strip(kept);
        if (!kept.isEmpty())
            lines.append(kept.toString());
    }
    return lines.join(u'\n');
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = lineBreakAt(text, i);
        if (length == 0)
            continue;
        lines.append(text.sliced(start, i - start).toString());
        i += length - 1;
        start = i + 1;
    }
    lines.append(text.sliced(start).toString());
    if (lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList bodyLines(QStringView body)
{
    QStringList kept;
    for (const QString &line : splitLines(body)) {
        if (kept.size() > 3 && replyStart().match(line).hasMatch())
            break;
        const QStringView trimmed = strip(line);
        if (!trimmed.isEmpty())
            kept.append(trimmed.toString());
    }
    return kept;
}

void finish(QStringList &lines, QStringList &notes)
{
    if (lines.size() > maxLines) {
        notes.append(u"Διαβάστηκαν μόνο οι πρώτες "_s + QString::number(maxLines) + u" γραμμές από "_s
                     + QString::number(lines.size()));
        lines.resize(maxLines);
    }
    bool cut = false;
    for (QString &line : lines) {
        if (line.size() > maxLineLength) {
            line.truncate(line[maxLineLength - 1].isHighSurrogate() ? maxLineLength - 1 : maxLineLength);
            cut = true;
        }
    }
    if (cut)
        notes.append(u"Γραμμές με πάνω από "_s + QString::number(maxLineLength)
                     + u" χαρακτήρες διαβάστηκαν ως τους πρώτους "_s + QString::number(maxLineLength) + u'.');
}

} // namespace order_intake
