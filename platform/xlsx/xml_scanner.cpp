/*
 * Checks and decodes the less simple pieces of XML: long UTF-8 sequences, references, end tags and
 * attribute values. The parsing methods take a position and the end of the input, and return the
 * position after what they read or null when it is malformed or cut short. value copies an
 * attribute through put, decoding references on the way, while endTag keeps the stack of open
 * elements in step.
 */
#include "platform/xlsx/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

namespace platform {
namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Code points XML allows as characters.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Needs room for four bytes and a code point already checked by isXmlChar. U+20AC gives E2 82 AC.
int encodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

// Expects at least one byte at p. Returns 0 for a sequence that is malformed, cut off by the end
// or not allowed in XML, and also for leads of shorter sequences.
int XmlScanner::longSequenceLength(const char *p, const char *end)
{
    const auto byte = [p](int i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = byte(0);
    const qsizetype left = end - p;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
            return 0;
        // E0 9F BF would be U+07FF, which fits two bytes, and ED A0 80 would be U+D800.
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F)) // overlong, surrogate
            return 0;
        if (lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) // U+FFFE and U+FFFF
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        // F0 8F BF BF would be U+FFFF, and F4 90 80 80 would be U+110000.
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F)) // overlong, past U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

// Starts at the '&' and needs four bytes in out; length is set only on success.
const char *XmlScanner::reference(const char *p, const char *end, char *out, int &length)
{
    ++p; // '&'
    if (p != end && *p == '#') {
        ++p;
        const bool hex = p != end && *p == 'x';
        if (hex)
            ++p;
        std::uint32_t code = 0;
        // A number too large for 32 bits fails here instead of wrapping, and missing digits fail
        // too. "&#x20AC;" gives the three bytes of U+20AC.
        const std::from_chars_result number = std::from_chars(p, end, code, hex ? 16 : 10);
        if (number.ec != std::errc() || number.ptr == p || number.ptr == end || *number.ptr != ';'
            || !isXmlChar(char32_t(code)))
            return nullptr;
        length = encodeUtf8(char32_t(code), out);
        return number.ptr + 1;
    }
    const char *const name = p;
    p = nameEnd(p, end);
    if (p == end || *p != ';')
        return nullptr;
    const std::string_view entity(name, size_t(p - name));
    static constexpr std::pair<std::string_view, char> predefined[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    // Just these five names are known, so a reference never expands to more than one character.
    for (const auto &[entityName, character] : predefined) {
        if (entity == entityName) {
            out[0] = character;
            length = 1;
            return p + 1;
        }
    }
    return nullptr;
}

void XmlScanner::grow(size_t count)
{
    // Doubling keeps repeated growth cheap: 300 bytes used and 20 more give 640, while a small
    // first need gives 256. The buffer may move.
    m_tag.resize(std::max<size_t>(2 * (m_used + count), 256));
}

const char *XmlScanner::endTag(const char *p, const char *end)
{
    const char *const name = p + 2;
    p = nameEnd(name, end);
    // The name must match the innermost open element, which rejects crossed tags and an end tag
    // with nothing open.
    if (m_open.empty() || !equal(std::string_view(name, size_t(p - name)), m_open.back()))
        return nullptr;
    p = skipSpaces(p, end);
    if (p == end || *p != '>')
        return nullptr;
    m_open.pop_back();
    // Closing the last open element closes the root.
    m_rootClosed = m_open.empty();
    return p + 1;
}

const char *XmlScanner::value(const char *p, const char *end)
{
    if (p == end || (*p != '"' && *p != '\''))
        return nullptr;
    const char quote = *p++;
    // Start of the text not yet copied. Ordinary characters only advance p, and the run is copied
    // in one piece when something needs replacing or the value ends.
    const char *run = p;
    const auto flush = [&] { put(run, size_t(p - run)); };
    while (p != end) {
        const Class type = classOf(*p);
        // Inside double quotes a single quote is ordinary text, and the other way round.
        if (type == Plain || type == Bracket || (type == Quote && *p != quote)) {
            ++p;
        } else if (type == Quote) {
            flush();
            return p + 1;
        } else if (type == Multibyte) {
            const int length = sequenceLength(p, end);
            if (length == 0)
                return nullptr;
            p += length;
        } else if (type == Space) { // a tab or line feed written as it is reads as a space
            flush();
            put(' ');
            run = ++p;
        } else if (type == Reference) {
            // Must come before p moves, since the run ends at the '&'. A line feed written as
            // "&#10;" passes through here and stays a line feed.
            flush();
            char character[4];
            int length = 0;
            p = reference(p, end, character, length);
            if (!p)
                return nullptr;
            put(character, size_t(length));
            run = p;
        } else {
            return nullptr; // '<' and controls
        }
    }
    // The input ended before the closing quote.
    return nullptr;
}

} // namespace platform
