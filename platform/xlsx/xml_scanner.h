#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A scanner for the plain XML that workbook parts are written in: one root
// element with elements, attributes, character data, the five predefined
// entities and character references, in UTF-8, after the declaration. It
// gives what expat gives without namespace processing for such a document and
// gives up on anything else: a document type, comments, processing
// instructions, CDATA sections, other entities, carriage returns in texts and
// attribute values, names with other than ASCII characters, and everything
// that is not well-formed. What it gives up on is left to expat, so it only
// ever has to be right, never complete.
class XmlScanner
{
public:
    // Scans the document, given in consecutive pieces, and hands the sink
    // what expat would:
    //   bool start(const char *name, const char **attributes)  names and values in turn, then null;
    //                                                          false gives up
    //   void end()
    //   void text(std::string_view utf8)                         one text may come in several calls
    // False when it gave up; the sink may have been handed part of the
    // document by then. What the sink throws comes through. It gives up on a
    // tag, reference or UTF-8 sequence cut by the end of a piece, and on a text
    // that a piece ends with "]" (which could start "]]>").
    template <typename Sink>
    bool scan(std::initializer_list<QByteArrayView> input, Sink &sink);

private:
    // In this order: the first three stand for themselves in a text.
    enum Class : unsigned char {
        Plain,     // stands for itself in a text or a value
        Quote,     // '"' and '\''
        Space,     // '\t' and '\n', which a value turns into a space
        Bracket,   // ']': "]]>" is refused in texts
        Multibyte, // the lead or continuation of a UTF-8 sequence
        Reference, // '&'
        Markup,    // '<'
        Refused,   // other controls, '\r'
    };

    static constexpr std::array<Class, 256> classes = [] {
        std::array<Class, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[size_t(c)] = c >= 0x80 ? Multibyte : c < 0x20 ? Refused : Plain;
        table['\t'] = Space;
        table['\n'] = Space;
        table['<'] = Markup;
        table['&'] = Reference;
        table[']'] = Bracket;
        table['"'] = Quote;
        table['\''] = Quote;
        return table;
    }();

    static Class classOf(char c) { return classes[static_cast<unsigned char>(c)]; }

    static bool isNameStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The end of the name that starts at p, or p when none does.
    static const char *nameEnd(const char *p, const char *end)
    {
        if (p == end || !isNameStart(*p))
            return p;
        for (++p; p != end && isNameChar(*p); ++p) {
        }
        return p;
    }

    static const char *skipSpaces(const char *p, const char *end)
    {
        while (p != end && isSpace(*p))
            ++p;
        return p;
    }

    // The length of the UTF-8 sequence at p of a character XML allows, 0 when
    // it is none. Two-byte sequences, as Greek is written in, are told here.
    static int sequenceLength(const char *p, const char *end)
    {
        const auto lead = static_cast<unsigned char>(*p);
        if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80)
            return 2;
        return longSequenceLength(p, end);
    }

    static int longSequenceLength(const char *p, const char *end);

    // Reads the reference that starts at p ('&') into out (at most four bytes):
    // its end, or nullptr when it is none of those scanned.
    static const char *reference(const char *p, const char *end, char *out, int &length);

    template <typename Sink>
    bool scanPiece(const char *p, const char *end, Sink &sink);

    template <typename Sink>
    const char *text(const char *p, const char *end, Sink &sink);

    template <typename Sink>
    const char *startTag(const char *p, const char *end, Sink &sink);

    const char *endTag(const char *p, const char *end);

    const char *value(const char *p, const char *end);

    std::vector<std::string_view> m_open; // names of the open elements
    bool m_rootClosed = false;
    // Appends to the start tag's strings.
    void put(const char *from, size_t count)
    {
        if (m_used + count > m_tag.size()) [[unlikely]]
            grow(count);
        std::memcpy(m_tag.data() + m_used, from, count);
        m_used += count;
    }

    void put(char c)
    {
        if (m_used == m_tag.size()) [[unlikely]]
            grow(1);
        m_tag[m_used++] = c;
    }

    void grow(size_t count);

    // Short names compare faster in place than through memcmp.
    static bool equal(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

    std::string m_tag;                   // the start tag's names and values, each ended by a null
    size_t m_used = 0;                   // of m_tag
    std::vector<size_t> m_offsets;       // where each attribute's name and value start in m_tag
    std::vector<const char *> m_strings; // the same as pointers, then null
};

template <typename Sink>
bool XmlScanner::scan(std::initializer_list<QByteArrayView> input, Sink &sink)
{
    m_open.clear();
    m_rootClosed = false;
    for (const QByteArrayView piece : input) {
        if (!piece.isEmpty() && !scanPiece(piece.data(), piece.data() + piece.size(), sink))
            return false;
    }
    return m_rootClosed;
}

template <typename Sink>
bool XmlScanner::scanPiece(const char *p, const char *end, Sink &sink)
{
    while (p != end) {
        if (*p != '<') {
            if (m_open.empty()) {
                // Only spaces before and after the root element.
                if (!isSpace(*p))
                    return false;
                ++p;
                continue;
            }
            p = text(p, end, sink);
        } else if (end - p >= 2 && p[1] == '/') {
            p = endTag(p, end);
            if (p)
                sink.end();
        } else {
            p = m_rootClosed ? nullptr : startTag(p, end, sink);
        }
        if (!p)
            return false;
    }
    return true;
}

template <typename Sink>
const char *XmlScanner::text(const char *p, const char *end, Sink &sink)
{
    const char *run = p; // of characters that stand for themselves
    while (p != end) {
        const Class type = classOf(*p);
        if (type <= Space) {
            ++p;
        } else if (type == Multibyte) {
            const int length = sequenceLength(p, end);
            if (length == 0)
                return nullptr;
            p += length;
        } else if (type == Bracket) {
            if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                return nullptr;
            ++p;
        } else if (type == Reference) {
            if (p != run)
                sink.text(std::string_view(run, size_t(p - run)));
            char character[4];
            int length = 0;
            p = reference(p, end, character, length);
            if (!p)
                return nullptr;
            sink.text(std::string_view(character, size_t(length)));
            run = p;
        } else if (type == Markup) {
            break;
        } else {
            return nullptr;
        }
    }
    if (p == end && p[-1] == ']')
        return nullptr;
    if (p != run)
        sink.text(std::string_view(run, size_t(p - run)));
    return p;
}

template <typename Sink>
const char *XmlScanner::startTag(const char *p, const char *end, Sink &sink)
{
    const char *const name = p + 1;
    p = nameEnd(name, end);
    if (p == name)
        return nullptr;
    const size_t nameLength = size_t(p - name);
    m_used = 0;
    put(name, nameLength);
    put('\0');
    m_offsets.clear();
    bool empty = false;
    for (;;) {
        if (p == end)
            return nullptr;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (end - p < 2 || p[1] != '>')
                return nullptr;
            p += 2;
            empty = true;
            break;
        }
        // An attribute, after at least one space.
        if (!isSpace(*p))
            return nullptr;
        p = skipSpaces(p, end);
        if (p == end || *p == '>' || *p == '/')
            continue;
        const char *const attribute = p;
        p = nameEnd(p, end);
        if (p == attribute)
            return nullptr;
        const std::string_view attributeName(attribute, size_t(p - attribute));
        for (size_t i = 0; i < m_offsets.size(); i += 2) {
            const std::string_view earlier(m_tag.data() + m_offsets[i], m_offsets[i + 1] - m_offsets[i] - 1);
            if (equal(earlier, attributeName))
                return nullptr; // expat refuses an attribute given twice
        }
        m_offsets.push_back(m_used);
        put(attribute, attributeName.size());
        put('\0');
        p = skipSpaces(p, end);
        if (p == end || *p != '=')
            return nullptr;
        p = skipSpaces(p + 1, end);
        m_offsets.push_back(m_used);
        p = value(p, end);
        if (!p)
            return nullptr;
        put('\0');
    }
    m_strings.resize(m_offsets.size() + 1);
    for (size_t i = 0; i < m_offsets.size(); ++i)
        m_strings[i] = m_tag.data() + m_offsets[i];
    m_strings.back() = nullptr;
    if (!sink.start(m_tag.data(), m_strings.data()))
        return nullptr;
    if (empty) {
        sink.end();
        m_rootClosed = m_open.empty();
    } else {
        m_open.emplace_back(name, nameLength);
    }
    return p;
}

} // namespace platform
