#include "platform/xlsx/xlsx_reader.h"

#include "platform/concurrency/parallel_for.h"
#include "platform/errors/format_error.h"
#include "platform/regex/ecma_regex.h"
#include "platform/xlsx/xml_scanner.h"

#include <QDate>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

// The library is built with DTD support; its header shows the entity bounds only then.
#define XML_DTD
#include <expat.h>
#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The format's own limits, and bounds on what one read may unpack and build.
constexpr qint64 maxRows = 1048576;
constexpr qint64 maxColumns = 16384;
constexpr qint64 maxCells = 4194304;
constexpr qint64 maxPartBytes = qint64(128) << 20;
constexpr qint64 maxReadBytes = qint64(256) << 20;
constexpr qsizetype maxNameLength = 1024; // of a column name from the header row

constexpr QLatin1StringView sharedStringsPath = "xl/sharedStrings.xml"_L1;
constexpr QLatin1StringView stylesPath = "xl/styles.xml"_L1;
constexpr QLatin1StringView workbookPath = "xl/workbook.xml"_L1;
constexpr QLatin1StringView relationshipsPath = "xl/_rels/workbook.xml.rels"_L1;
constexpr QLatin1StringView firstSheetPath = "xl/worksheets/sheet1.xml"_L1;

[[noreturn]] void fail(const QString &message)
{
    throw FormatError(message);
}

QString tooBigMessage()
{
    return u"Το αρχείο Excel είναι πολύ μεγάλο για ανάγνωση."_s;
}

[[noreturn]] void failTooBig()
{
    fail(tooBigMessage());
}

// A part that unpacks past its bound.
class PartTooBig : public FormatError
{
public:
    PartTooBig()
        : FormatError(tooBigMessage())
    {
    }
};

[[noreturn]] void failBeyondLimits()
{
    fail(u"Το φύλλο του αρχείου Excel ξεπερνά τις 1.048.576 γραμμές ή τις 16.384 στήλες."_s);
}

[[noreturn]] void failDamaged(const QString &part, const QString &what)
{
    fail(u"Το αρχείο Excel είναι κατεστραμμένο: "_s + what + u" «"_s + part + u"»."_s);
}

// A ZIP archive in memory whose entries are read with a bound on their unpacked size.
class ZipArchive
{
public:
    explicit ZipArchive(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        // libzip takes an empty file for an empty archive; it is no workbook.
        if (source && !m_bytes.isEmpty())
            m_zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        zip_error_fini(&error);
        if (!m_zip) {
            zip_source_free(source);
            fail(u"Το αρχείο δεν είναι αρχείο Excel (.xlsx) ή είναι κλειδωμένο με κωδικό."_s);
        }
    }

    bool contains(const QString &path) const { return index(path) >= 0; }

    // The entry's bytes, or nothing when the archive has no entry of exactly that
    // path. Throws PartTooBig when they pass the limit.
    std::optional<QByteArray> read(const QString &path, qint64 limit)
    {
        const zip_int64_t entry = index(path);
        if (entry < 0)
            return std::nullopt;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip.get(), zip_uint64_t(entry), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            && stat.size > zip_uint64_t(limit))
            throw PartTooBig();
        if (std::optional<QByteArray> whole = inflateWhole(zip_uint64_t(entry), stat))
            return whole;
        const std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(m_zip.get(), zip_uint64_t(entry), 0));
        if (!file)
            failDamaged(path, u"δεν διαβάζεται το"_s);
        // The whole entry in one request when its size is known, so that the
        // inflater writes straight into the buffer in long runs; one byte more
        // shows an entry longer than it says. A short answer means the end or a
        // failure, which the next request tells.
        QByteArray content;
        qint64 request = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) + 1 : qint64(1) << 16;
        for (;;) {
            const qsizetype before = content.size();
            const qsizetype asked = qsizetype(std::min(request, limit + 1 - before));
            content.resize(before + asked);
            const zip_int64_t count = zip_fread(file.get(), content.data() + before, zip_uint64_t(asked));
            if (count < 0)
                failDamaged(path, u"δεν διαβάζεται το"_s);
            content.resize(before + qsizetype(count));
            if (content.size() > limit)
                throw PartTooBig();
            if (count == 0)
                return content;
            request = count < asked ? 1 : content.size();
        }
    }

private:
    struct ArchiveCloser
    {
        void operator()(zip_t *archive) const { zip_discard(archive); }
    };
    struct FileCloser
    {
        void operator()(zip_file_t *file) const { zip_fclose(file); }
    };
    struct DecompressorFree
    {
        void operator()(libdeflate_decompressor *decompressor) const { libdeflate_free_decompressor(decompressor); }
    };

    // A deflated entry inflated in one call, a few times faster than the
    // streaming read, when the archive gives its sizes and checksum and it is
    // not encrypted. Nothing when it is not such an entry or does not inflate
    // to exactly its size and checksum: the streaming read then reads it and
    // says what is wrong.
    std::optional<QByteArray> inflateWhole(zip_uint64_t entry, const zip_stat_t &stat)
    {
        constexpr zip_uint64_t needed =
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        if ((stat.valid & needed) != needed || stat.comp_method != ZIP_CM_DEFLATE
            || stat.encryption_method != ZIP_EM_NONE || stat.comp_size > zip_uint64_t(m_bytes.size()))
            return std::nullopt;
        const std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(m_zip.get(), entry, ZIP_FL_COMPRESSED));
        if (!file)
            return std::nullopt;
        QByteArray compressed(qsizetype(stat.comp_size), Qt::Uninitialized);
        if (zip_fread(file.get(), compressed.data(), stat.comp_size) != zip_int64_t(stat.comp_size))
            return std::nullopt;
        const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
            libdeflate_alloc_decompressor());
        if (!decompressor)
            throw std::bad_alloc();
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        if (libdeflate_deflate_decompress(decompressor.get(), compressed.constData(), size_t(compressed.size()),
                                          content.data(), size_t(content.size()), nullptr)
                != LIBDEFLATE_SUCCESS
            || libdeflate_crc32(0, content.constData(), size_t(content.size())) != stat.crc)
            return std::nullopt;
        return content;
    }

    zip_int64_t index(const QString &path) const
    {
        return zip_name_locate(m_zip.get(), path.toUtf8().constData(), 0);
    }

    QByteArray m_bytes; // the archive reads from this buffer
    std::unique_ptr<zip_t, ArchiveCloser> m_zip;
};

// Where parsing starts in a part: after a byte-order mark and the XML
// declaration, which is skipped unread (parts are UTF-8 whatever it declares).
qsizetype contentStart(QByteArrayView bytes)
{
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView rest = bytes.sliced(start);
    if (rest.size() > 5 && rest.startsWith("<?xml") && QByteArrayView(" \t\r\n").contains(rest[5])) {
        const qsizetype end = rest.indexOf("?>");
        if (end >= 0)
            start += end + 2;
    }
    return start;
}

// Text that expat passes on, every character kept: QString::fromUtf8 drops a
// leading U+FEFF, so a text that starts with one goes through a decoder.
QString decode(std::string_view utf8)
{
    if (!utf8.starts_with("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8));
}

// The text as QString::toLongLong reads it; plain digits are read without decoding.
std::optional<qint64> toInteger(std::string_view utf8)
{
    // Up to 18 digits, as nearly every row number and string index is, cannot overflow.
    if (!utf8.empty() && utf8.size() <= 18
        && std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::accumulate(utf8.begin(), utf8.end(), qint64(0),
                               [](qint64 number, char c) { return number * 10 + (c - '0'); });
    }
    qint64 number = 0;
    const char *end = utf8.data() + utf8.size();
    const std::from_chars_result result = std::from_chars(utf8.data(), end, number);
    if (result.ec == std::errc() && result.ptr == end)
        return number;
    bool ok = false;
    number = decode(utf8).toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// Parts are parsed without expat's namespace processing, which costs it a copy
// of the namespace for every element and lookups for every prefixed attribute
// (each shared string's xml:space); names come as written, with their prefix.
// NamespaceScope refuses what namespace processing would. Names are short, so
// they are scanned in place.
std::string_view localName(const XML_Char *name)
{
    const XML_Char *start = name;
    const XML_Char *end = name;
    for (; *end; ++end) {
        if (*end == ':')
            start = end + 1;
    }
    return std::string_view(start, size_t(end - start));
}

// Whether an attribute of that name declares a namespace.
bool isDeclaration(const XML_Char *name)
{
    return name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 && (name[5] == 0 || name[5] == ':');
}

// Whether the name has a colon, that is a prefix unless it is refused.
bool hasColon(const XML_Char *name)
{
    return localName(name).data() != name;
}

// An element's attributes as expat gives them: names and values in turn, then null.
class Attributes
{
public:
    explicit Attributes(const XML_Char **pairs)
        : m_pairs(pairs)
    {
    }

    // The value of the attribute of that name written without prefix.
    std::optional<std::string_view> value(const char *name) const
    {
        return find([&](const XML_Char *attribute) { return std::strcmp(attribute, name) == 0; });
    }

    // The value of the first attribute of that local name, whatever its prefix.
    std::optional<std::string_view> valueByLocalName(std::string_view name) const
    {
        return find([&](const XML_Char *attribute) { return !isDeclaration(attribute) && localName(attribute) == name; });
    }

    QString text(const char *name) const { return decode(value(name).value_or(std::string_view())); }

    std::optional<qint64> integer(const char *name) const
    {
        const std::optional<std::string_view> text = value(name);
        return text ? toInteger(*text) : std::nullopt;
    }

private:
    template <typename Match>
    std::optional<std::string_view> find(Match match) const
    {
        for (const XML_Char **pair = m_pairs; *pair; pair += 2) {
            if (match(pair[0]))
                return pair[1];
        }
        return std::nullopt;
    }

    const XML_Char **m_pairs;
};

// The namespace declarations in scope while a part is parsed. An element is
// refused where namespace processing refuses it: a name with more than one
// colon or an empty side, a prefix not in scope, the prefix "xmlns" or the
// reserved namespaces declared otherwise than "xml" for its own, a prefix
// declared empty, or two attributes of one local name in one namespace.
class NamespaceScope
{
public:
    struct Binding
    {
        std::string prefix; // "" for the default namespace
        std::string uri;    // "" when the default namespace is undeclared
        int depth;          // of the element that declares it
    };

    // Takes the element's declarations into scope, telling each to declared,
    // and checks its names; false when the element is refused.
    template <typename Declared>
    bool enter(const XML_Char *name, const XML_Char **attributes, Declared declared)
    {
        ++m_depth;
        int prefixed = 0;
        const XML_Char *lastPrefixed = nullptr;
        for (const XML_Char **pair = attributes; *pair; pair += 2) {
            if (isDeclaration(pair[0])) {
                if (!declare(pair[0], pair[1]))
                    return false;
                declared(m_bindings.back());
            } else if (hasColon(pair[0])) {
                ++prefixed;
                lastPrefixed = pair[0];
            }
        }
        if (hasColon(name) && !namespaceOf(name))
            return false;
        if (prefixed <= 1)
            return prefixed == 0 || namespaceOf(lastPrefixed).has_value();
        return attributesDistinct(attributes);
    }

    // Takes the declarations of the element that ends out of scope, telling
    // undeclared for each.
    template <typename Undeclared>
    void leave(Undeclared undeclared)
    {
        while (!m_bindings.empty() && m_bindings.back().depth == m_depth) {
            m_bindings.pop_back();
            undeclared();
        }
        --m_depth;
    }

private:
    static constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";
    static constexpr std::string_view xmlnsNamespace = "http://www.w3.org/2000/xmlns/";

    bool declare(std::string_view attribute, std::string_view uri)
    {
        // "xmlns" or "xmlns:prefix"
        const bool hasPrefix = attribute.size() > 5;
        const std::string_view prefix = hasPrefix ? attribute.substr(6) : std::string_view();
        if ((hasPrefix && (prefix.empty() || uri.empty())) || prefix.find(':') != std::string_view::npos
            || prefix == "xmlns" || (prefix == "xml") != (uri == xmlNamespace) || uri == xmlnsNamespace)
            return false;
        m_bindings.push_back({std::string(prefix), std::string(uri), m_depth});
        return true;
    }

    // The namespace of a prefixed name, "" for a name without prefix, nothing
    // when the name is refused.
    std::optional<std::string_view> namespaceOf(std::string_view name) const
    {
        const size_t colon = name.find(':');
        if (colon == std::string_view::npos)
            return std::string_view();
        if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string_view::npos)
            return std::nullopt;
        const std::string_view prefix = name.substr(0, colon);
        if (prefix == "xml")
            return xmlNamespace;
        for (auto binding = m_bindings.crbegin(); binding != m_bindings.crend(); ++binding) {
            if (binding->prefix == prefix)
                return std::string_view(binding->uri);
        }
        return std::nullopt;
    }

    // Whether the prefixed attributes have declared prefixes and no two of them
    // one local name in one namespace.
    bool attributesDistinct(const XML_Char **attributes) const
    {
        QVarLengthArray<std::pair<std::string_view, std::string_view>, 8> seen; // namespace and local name
        for (const XML_Char **pair = attributes; *pair; pair += 2) {
            if (isDeclaration(pair[0]) || !hasColon(pair[0]))
                continue;
            const std::optional<std::string_view> uri = namespaceOf(pair[0]);
            if (!uri)
                return false;
            const std::pair<std::string_view, std::string_view> expanded(*uri, localName(pair[0]));
            if (std::find(seen.cbegin(), seen.cend(), expanded) != seen.cend())
                return false;
            seen.append(expanded);
        }
        return true;
    }

    std::vector<Binding> m_bindings; // in the order declared
    int m_depth = 0;
};

// Hands a parser's elements and texts on to a handler: start(local name,
// attributes) and, when it has them, end(), text(UTF-8) and the namespace
// declarations coming into scope (startNamespace(prefix, URI or nothing for an
// undeclared default)) and going out of it (endNamespace()). A handler whose
// start also takes an offset gets where the start tag ends in the input.
template <typename Handler>
struct Dispatch
{
    static constexpr bool takesOffset =
        requires(Handler &handler) { handler.start(std::string_view(), Attributes(nullptr), qint64()); };

    Handler &handler;
    NamespaceScope namespaces;

    // False when the element is refused.
    bool start(const XML_Char *name, const XML_Char **attributes, qint64 tagEnd = -1)
    {
        const bool named = namespaces.enter(name, attributes, [&](const NamespaceScope::Binding &binding) {
            if constexpr (requires { handler.startNamespace(std::string_view(), std::string_view()); }) {
                handler.startNamespace(binding.prefix, binding.prefix.empty() && binding.uri.empty()
                                                           ? std::nullopt
                                                           : std::optional<std::string_view>(binding.uri));
            }
        });
        if (!named)
            return false;
        if constexpr (takesOffset)
            handler.start(localName(name), Attributes(attributes), tagEnd);
        else
            handler.start(localName(name), Attributes(attributes));
        return true;
    }

    void end()
    {
        if constexpr (requires { handler.end(); })
            handler.end();
        namespaces.leave([&] {
            if constexpr (requires { handler.endNamespace(); })
                handler.endNamespace();
        });
    }

    void text(std::string_view text)
    {
        if constexpr (requires { handler.text(std::string_view()); })
            handler.text(text);
    }
};

// Expat calls back into a handler; what the handler throws stops the parser
// and is thrown again once expat has returned.
template <typename Handler>
struct ParseState
{
    Dispatch<Handler> dispatch;
    XML_Parser parser;
    const QString &path;
    std::exception_ptr failure;

    template <typename Call>
    static void call(void *data, Call call)
    {
        auto *state = static_cast<ParseState *>(data);
        if (state->failure)
            return; // expat may still deliver what it had at hand
        try {
            call(*state);
        } catch (...) {
            state->failure = std::current_exception();
            XML_StopParser(state->parser, XML_FALSE);
        }
    }
};

struct ParserFree
{
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// The part with every malformed UTF-8 sequence replaced by U+FFFD as
// QString::fromUtf8 reads it, converted a slice at a time so that no UTF-16
// copy of the whole part is made; fails when the replacements (three bytes
// for one) grow the part past maxPartBytes.
QByteArray wellFormedUtf8(const QByteArray &bytes)
{
    if (QByteArrayView(bytes).isValidUtf8())
        return bytes;
    constexpr qsizetype slice = qsizetype(1) << 20;
    // Slices after the first keep a byte-order mark; fromUtf8 drops only a leading one.
    QStringDecoder later(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QByteArray out;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = std::min(at + slice, bytes.size());
        // A slice ends where a sequence may start: not within four continuation bytes.
        for (int back = 0; back < 4 && end < bytes.size() && (uchar(bytes[end]) & 0xC0) == 0x80; ++back)
            --end;
        const QByteArrayView piece = QByteArrayView(bytes).sliced(at, end - at);
        out += (at == 0 ? QString::fromUtf8(piece) : QString(later.decode(piece))).toUtf8();
        if (out.size() > maxPartBytes)
            failTooBig();
        at = end;
    }
    return out;
}

// A part as expat reads it: UTF-8 with malformed sequences replaced, from after
// a byte-order mark and the XML declaration.
class XmlText
{
public:
    explicit XmlText(const QByteArray &bytes)
        : m_utf8(wellFormedUtf8(bytes))
        , m_start(contentStart(m_utf8))
    {
    }

    QByteArrayView content() const { return QByteArrayView(m_utf8).sliced(m_start); }

private:
    QByteArray m_utf8;
    qsizetype m_start;
};

[[noreturn]] void failXml(const QString &path, XML_Parser parser)
{
    const QString line = QString::number(XML_GetCurrentLineNumber(parser));
    failDamaged(path, u"λάθος XML (γραμμή "_s + line + u") στο"_s);
}

// Parses the input, given in consecutive pieces, with expat, streaming its
// elements to the handler as Dispatch tells. Entities may add at most as much
// text as the input holds once 8 MiB are reached.
template <typename Handler>
void parseXml(const QString &path, std::initializer_list<QByteArrayView> input, Handler &handler)
{
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        throw std::bad_alloc();
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), 8 << 20);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), 2.0f);
    using State = ParseState<Handler>;
    State state{{handler, {}}, parser.get(), path, {}};
    XML_SetUserData(parser.get(), &state);
    XML_SetStartElementHandler(parser.get(), [](void *data, const XML_Char *name, const XML_Char **attributes) {
        State::call(data, [&](State &s) {
            qint64 tagEnd = -1;
            if constexpr (Dispatch<Handler>::takesOffset)
                tagEnd = XML_GetCurrentByteIndex(s.parser) + XML_GetCurrentByteCount(s.parser);
            if (!s.dispatch.start(name, attributes, tagEnd))
                failXml(s.path, s.parser);
        });
    });
    XML_SetEndElementHandler(parser.get(), [](void *data, const XML_Char *) {
        State::call(data, [](State &s) { s.dispatch.end(); });
    });
    if constexpr (requires { handler.text(std::string_view()); }) {
        XML_SetCharacterDataHandler(parser.get(), [](void *data, const XML_Char *text, int length) {
            State::call(data, [&](State &s) { s.dispatch.text(std::string_view(text, size_t(length))); });
        });
    }
    // The input goes into expat's buffer whole and is parsed as the last of
    // the document: after a part that is not the last, expat counts lines
    // through all of it. A part holds at most 128 MiB, three times that once
    // malformed bytes are replaced.
    qsizetype total = 0;
    for (const QByteArrayView bytes : input)
        total += bytes.size();
    bool parsed = false;
    if (total == 0) {
        parsed = XML_Parse(parser.get(), nullptr, 0, XML_TRUE) == XML_STATUS_OK;
    } else {
        auto *buffer = static_cast<char *>(XML_GetBuffer(parser.get(), int(total)));
        if (!buffer)
            throw std::bad_alloc();
        for (const QByteArrayView bytes : input) {
            if (!bytes.isEmpty())
                buffer = std::copy(bytes.begin(), bytes.end(), buffer);
        }
        parsed = XML_ParseBuffer(parser.get(), int(total), XML_TRUE) == XML_STATUS_OK;
    }
    if (parsed)
        return;
    if (state.failure)
        std::rethrow_exception(state.failure);
    failXml(path, parser.get());
}

// Parses a whole part.
template <typename Handler>
void parseXml(const QString &path, const QByteArray &bytes, Handler &handler)
{
    const XmlText text(bytes);
    parseXml(path, {text.content()}, handler);
}

// Parses the input as parseXml does, with the scanner where it can: into the
// handler that make() gives, and where the scanner gives up, with expat into a
// fresh one from make() again.
template <typename Make>
void parseXmlFast(const QString &path, std::initializer_list<QByteArrayView> input, Make make)
{
    Dispatch<std::remove_reference_t<decltype(make())>> dispatch{make(), {}};
    if (XmlScanner().scan(input, dispatch))
        return;
    parseXml(path, input, make());
}

// The text of a rich-text element (a shared string or an inline string): its
// text runs, without phonetic guides. Give it the element's start and
// everything inside it up to its end.
class RichText
{
public:
    bool isOpen() const { return !m_phonetic.isEmpty(); }

    void start(std::string_view name)
    {
        if (isOpen() && m_textDepth == 0 && name == "t" && !m_phonetic.last())
            m_textDepth = m_phonetic.size() + 1;
        m_phonetic.append(name == "rPh");
    }

    // Whether the rich-text element itself ended.
    bool end()
    {
        if (m_textDepth == m_phonetic.size())
            m_textDepth = 0;
        m_phonetic.removeLast();
        return !isOpen();
    }

    void text(std::string_view text)
    {
        if (m_textDepth > 0)
            m_text.append(text);
    }

    QString take()
    {
        const QString text = decode(m_text);
        m_text.clear();
        return text;
    }

private:
    QVarLengthArray<bool, 8> m_phonetic; // per open element: whether it is a phonetic guide
    qsizetype m_textDepth = 0;           // of the text run being read (the rich-text element is 1), or 0
    std::string m_text;
};

// Number formats 14-22, 27, 30, 36, 45-47, 50 and 57 are the built-in date and time formats.
bool isDateFormat(qint64 formatId, const QHash<qint64, QString> &customFormats)
{
    static const QSet<qint64> builtIn = {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 30, 36, 45, 46, 47, 50, 57};
    if (builtIn.contains(formatId))
        return true;
    const auto custom = customFormats.constFind(formatId);
    if (custom == customFormats.cend())
        return false;
    static const QRegularExpression literals = platform::ecmaRegex(uR"("[^"]*"|\[[^\]]*\]|\\.)");
    static const QRegularExpression dateLetter = platform::ecmaRegex(u"[dmyhs]", platform::EcmaFlag::IgnoreCase);
    const QString code = QString(*custom).remove(literals);
    return code.contains(dateLetter) && !code.contains("General"_L1);
}

// The shortest text that reads back as the number: plain from 0.000001 up to
// below 1e21 (a whole number keeps ".0"), otherwise with a signed exponent of at
// least two digits ("1e-07", "1.5e+21").
QString shortestText(double number)
{
    char scientific[32];
    char *const scientificEnd =
        std::to_chars(std::begin(scientific), std::end(scientific), number, std::chars_format::scientific).ptr;
    char *const e = std::find(scientific, scientificEnd, 'e');
    const bool negative = scientific[0] == '-';
    char digits[32];
    char *digitsEnd = std::remove_copy(scientific + (negative ? 1 : 0), e, digits, '.');
    const qsizetype count = digitsEnd - digits;
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), scientificEnd, exponent);
    const qsizetype point = exponent + 1; // digits before the point
    char text[64];
    char *out = text;
    const auto put = [&out](const char *from, qsizetype size) { out = std::copy_n(from, size, out); };
    const auto zeros = [&out](qsizetype size) { out = std::fill_n(out, std::max<qsizetype>(size, 0), '0'); };
    if (negative)
        *out++ = '-';
    if (count <= point && point <= 21) {
        put(digits, count);
        zeros(point - count);
        put(".0", 2);
    } else if (0 < point && point <= 21) {
        put(digits, point);
        *out++ = '.';
        put(digits + point, count - point);
    } else if (-6 < point && point <= 0) {
        put("0.", 2);
        zeros(-point);
        put(digits, count);
    } else {
        put(digits, 1);
        if (count > 1) {
            *out++ = '.';
            put(digits + 1, count - 1);
        }
        put(exponent < 0 ? "e-" : "e+", 2);
        if (std::abs(exponent) < 10)
            *out++ = '0';
        out = std::to_chars(out, std::end(text), std::abs(exponent)).ptr;
    }
    return QString::fromLatin1(text, out - text);
}

// A decimal number with optional sign, fraction and exponent, as the cell stores
// it; no infinities, NaN or hexadecimal, and nothing that overflows.
std::optional<double> parseDouble(QStringView value)
{
    QStringView text = value.trimmed();
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    const QStringView digits = text.startsWith(u'-') ? text.sliced(1) : text;
    if (digits.isEmpty() || !((digits.front() >= u'0' && digits.front() <= u'9') || digits.front() == u'.'))
        return std::nullopt;
    QVarLengthArray<char, 64> ascii;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    double number = 0;
    const std::from_chars_result result = std::from_chars(ascii.cbegin(), ascii.cend(), number);
    if (result.ec != std::errc() || result.ptr != ascii.cend())
        return std::nullopt;
    return number;
}

QString twoDigits(qint64 number)
{
    return QString::number(number).rightJustified(2, u'0');
}

// A number's text: whole numbers below 1e15 in plain digits, others in their
// shortest form.
QString numberText(double number)
{
    if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return shortestText(number);
}

// A numeric cell's text: integers in plain digits, other numbers as above,
// anything else as it is.
QString numberText(const QString &value)
{
    if (!value.contains(u'.') && !value.contains(u'e') && !value.contains(u'E')) {
        bool ok = false;
        const qint64 integer = value.toLongLong(&ok);
        if (ok)
            return QString::number(integer);
    }
    const std::optional<double> number = parseDouble(value);
    return number ? numberText(*number) : value;
}

// The same from the cell's bytes, read straight from them when they are plain
// digits with an optional minus and fraction, as nearly every number is.
QString numberText(std::string_view value)
{
    const size_t point = value.find('.');
    const auto digitsOnly = [](std::string_view digits) {
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const size_t start = value.starts_with('-') ? 1 : 0;
    const std::string_view whole =
        value.substr(start, point == std::string_view::npos ? point : point - start);
    if (digitsOnly(whole) && (point == std::string_view::npos || digitsOnly(value.substr(point + 1)))) {
        const char *const end = value.data() + value.size();
        qint64 integer = 0;
        if (point == std::string_view::npos && std::from_chars(value.data(), end, integer).ec == std::errc())
            return QString::number(integer);
        double number = 0;
        if (std::from_chars(value.data(), end, number).ec == std::errc())
            return numberText(number);
    }
    return numberText(decode(value));
}

// A date cell's text from its serial number (days since the workbook's base date).
QString dateText(const QString &value, bool date1904)
{
    const std::optional<double> number = parseDouble(value);
    if (!number)
        return value;
    constexpr qint64 msPerDay = 86400000;
    if (!date1904 && *number >= 0 && *number < 1) {
        const qint64 seconds = qint64(std::round(*number * 86400));
        return twoDigits(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
    }
    // Days from 1970-01-01 to 1899-12-30 and to 1904-01-01.
    const double base = double(date1904 ? -24107 : -25569) * msPerDay;
    const double msSinceEpoch = base + std::round(*number * 86400 * 1000);
    constexpr double maxDateMs = 8.64e15; // 100,000,000 days either side of 1970
    if (!(std::abs(msSinceEpoch) <= maxDateMs))
        return value;
    const qint64 ms = qint64(msSinceEpoch);
    const qint64 days = ms / msPerDay - (ms % msPerDay < 0 ? 1 : 0);
    const qint64 seconds = (ms - days * msPerDay) / 1000;
    const QDate date = QDate::fromJulianDay(days + 2440588);
    const int year = date.year() < 0 ? date.year() + 1 : date.year(); // 1 BC is year 0
    return QString::number(year) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day()) + u' '
        + twoDigits(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

// Column position of a cell reference such as "AB12" (A is 0), from its leading
// capitals; nothing when it has none. Positions past the last column are capped.
std::optional<qint64> columnPosition(std::string_view reference)
{
    qint64 number = 0;
    size_t letters = 0;
    for (; letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z'; ++letters)
        number = std::min(number * 26 + (reference[letters] - 'A' + 1), maxColumns + 1);
    if (letters == 0)
        return std::nullopt;
    return number - 1;
}

enum class CellType { SharedString, InlineString, Text, Boolean, IsoDate, Number };

CellType cellType(std::string_view type)
{
    if (type == "s")
        return CellType::SharedString;
    if (type == "inlineStr")
        return CellType::InlineString;
    if (type == "str" || type == "e")
        return CellType::Text;
    if (type == "b")
        return CellType::Boolean;
    if (type == "d")
        return CellType::IsoDate;
    return CellType::Number;
}

bool isBlank(const QStringList &row)
{
    return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.isEmpty(); });
}

// Rows, cells or strings counted against the bound of one read; safe to spend
// from several threads at once.
class CellBudget
{
public:
    explicit CellBudget(qint64 spent = 0)
        : m_spent(spent)
    {
    }

    CellBudget(const CellBudget &other)
        : m_spent(other.spent())
    {
    }

    CellBudget &operator=(const CellBudget &other)
    {
        m_spent = other.spent();
        return *this;
    }

    void spend(qint64 count)
    {
        if (m_spent.fetch_add(count, std::memory_order_relaxed) + count > maxCells)
            failTooBig();
    }

    // Makes every later spending fail.
    void exhaust() { m_spent = maxCells + 1; }

    qint64 spent() const { return m_spent.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_spent;
};

// Spending on a budget that several threads share, in runs so that they do not
// contend for it on every row or string. What is left of a run is spent by flush().
class BudgetShare
{
public:
    BudgetShare(CellBudget &budget, qint64 run)
        : m_budget(budget)
        , m_run(run)
    {
    }

    void spend(qint64 count)
    {
        m_unspent += count;
        if (m_unspent >= m_run)
            flush();
    }

    void flush() { m_budget.spend(std::exchange(m_unspent, 0)); }

private:
    CellBudget &m_budget;
    qint64 m_run;
    qint64 m_unspent = 0;
};

// What turns a numeric cell into a date.
struct DateFormats
{
    QList<bool> styles; // per cell style: whether its number format is a date or time
    bool date1904 = false;
};

// A part whose container element holds many elements of one kind (the rows of a
// sheet's sheetData, the strings of the shared strings' sst) may be parsed in
// pieces on several threads.
struct PieceShape
{
    std::string_view container;
    std::string_view item;
};

constexpr PieceShape sheetShape{"sheetData", "row"};
constexpr PieceShape stringsShape{"sst", "si"};

// Parts of at least twice this size are parsed in pieces of about this size.
constexpr qsizetype defaultPieceBytes = qsizetype(256) << 10;

// The container's content cut before items. Each piece is parsed as the content
// of a wrapper element that declares the namespaces in scope at the container.
struct Pieces
{
    QByteArray wrapperStart;
    QList<QByteArrayView> parts;
};

constexpr QByteArrayView wrapperEnd = "</piece>";

bool endsName(char c)
{
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isPrefix(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.' || (c & 0x80) != 0;
    });
}

// The text as an attribute value between double quotes that reads back unchanged.
QByteArray attributeValue(std::string_view text)
{
    QByteArray value;
    for (const char c : text) {
        switch (c) {
        case '&': value += "&amp;"; break;
        case '<': value += "&lt;"; break;
        case '"': value += "&quot;"; break;
        case '\t': value += "&#9;"; break;
        case '\n': value += "&#10;"; break;
        case '\r': value += "&#13;"; break;
        default: value += c; break;
        }
    }
    return value;
}

// Checks the rest of a part, parsed without the container's content: the
// container's start tag must end where the content begins and no item may stand
// outside it. Gives the start of the wrapper for the pieces.
class FrameCheck
{
public:
    FrameCheck(const PieceShape &shape, qint64 contentBegin)
        : m_shape(shape)
        , m_contentBegin(contentBegin)
    {
    }

    void start(std::string_view name, const Attributes &, qint64 tagEnd)
    {
        if (name == m_shape.item)
            m_itemOutside = true;
        else if (name == m_shape.container && tagEnd == m_contentBegin)
            m_wrapperStart = wrapperStart();
    }

    void startNamespace(std::string_view prefix, std::optional<std::string_view> uri)
    {
        m_namespaces.append({std::string(prefix), uri ? std::optional<std::string>(*uri) : std::nullopt});
    }

    void endNamespace() { m_namespaces.removeLast(); }

    std::optional<QByteArray> result() const { return m_itemOutside ? std::nullopt : m_wrapperStart; }

private:
    // The latest declaration of each prefix in scope; an undeclared default namespace stays undeclared.
    QByteArray wrapperStart() const
    {
        QByteArray tag = "<piece";
        QList<std::string_view> declared;
        for (auto it = m_namespaces.crbegin(); it != m_namespaces.crend(); ++it) {
            const std::string_view prefix = it->prefix;
            if (declared.contains(prefix))
                continue;
            declared.append(prefix);
            if (!it->uri)
                continue;
            tag += " xmlns";
            if (!prefix.empty())
                tag += ':' + QByteArray(prefix.data(), qsizetype(prefix.size()));
            tag += "=\"" + attributeValue(*it->uri) + '"';
        }
        return tag + '>';
    }

    PieceShape m_shape;
    qint64 m_contentBegin;
    struct Namespace
    {
        std::string prefix; // "" for the default namespace
        std::optional<std::string> uri;
    };

    QList<Namespace> m_namespaces; // declared in scope, in order
    std::optional<QByteArray> m_wrapperStart;
    bool m_itemOutside = false;
};

// Cuts the container's content into pieces of about pieceBytes, each starting
// at an item's start tag (the first at the content's start), when parsing them
// one by one inside the wrapper is the same as parsing the part whole: no
// comment or document type before the container, the rest of the part
// well-formed without the content and holding no item. The pieces themselves
// must still hold no comment, CDATA section or processing instruction, so that
// every "<" in them starts a tag. Nothing when the part is not cut.
std::optional<Pieces> cutIntoPieces(const QString &path, QByteArrayView content, const PieceShape &shape,
                                    qsizetype pieceBytes)
{
    if (pieceBytes <= 0 || content.size() < 2 * pieceBytes)
        return std::nullopt;
    // The container's first start tag, its name with or without a prefix.
    const QByteArrayView container(shape.container.data(), qsizetype(shape.container.size()));
    qsizetype tagAt = -1;
    qsizetype nameEnd = 0;
    for (qsizetype at = content.indexOf(container); at > 0 && tagAt < 0; at = content.indexOf(container, at + 1)) {
        nameEnd = at + container.size();
        if (nameEnd >= content.size() || !endsName(content[nameEnd]))
            continue;
        if (content[at - 1] == '<') {
            tagAt = at - 1;
        } else if (content[at - 1] == ':') {
            const qsizetype open = content.lastIndexOf('<', at - 1);
            if (open >= 0 && isPrefix(content.sliced(open + 1, at - 2 - open)))
                tagAt = open;
        }
    }
    if (tagAt < 0)
        return std::nullopt;
    const QByteArrayView name = content.sliced(tagAt + 1, nameEnd - tagAt - 1);
    qsizetype tagEnd = nameEnd;
    for (char quote = 0; tagEnd < content.size() && (quote || content[tagEnd] != '>'); ++tagEnd) {
        if (content[tagEnd] == quote)
            quote = 0;
        else if (!quote && (content[tagEnd] == '"' || content[tagEnd] == '\''))
            quote = content[tagEnd];
    }
    if (tagEnd >= content.size() || content[tagEnd - 1] == '/')
        return std::nullopt;
    const qsizetype begin = tagEnd + 1;
    const QByteArray closing = "</" + name.toByteArray();
    const qsizetype end = content.lastIndexOf(closing);
    if (end < begin || end + closing.size() >= content.size() || !endsName(content[end + closing.size()]))
        return std::nullopt;
    const QByteArrayView before = content.first(begin);
    if (before.contains("<!"))
        return std::nullopt;
    FrameCheck frame(shape, begin);
    try {
        parseXml(path, {before, content.sliced(end)}, frame);
    } catch (...) {
        return std::nullopt;
    }
    std::optional<QByteArray> wrapperStart = frame.result();
    if (!wrapperStart)
        return std::nullopt;

    const QByteArray itemTag = '<' + name.chopped(container.size()).toByteArray() + shape.item.data();
    const qsizetype count = (end - begin) / pieceBytes;
    Pieces pieces{*wrapperStart, {}};
    qsizetype from = begin;
    for (qsizetype k = 1; k < count; ++k) {
        qsizetype cut = content.indexOf(itemTag, std::max(from + 1, begin + (end - begin) * k / count));
        while (cut >= 0 && cut < end && !endsName(content[cut + itemTag.size()]))
            cut = content.indexOf(itemTag, cut + 1);
        if (cut < 0 || cut >= end)
            break;
        pieces.parts.append(content.sliced(from, cut - from));
        from = cut;
    }
    pieces.parts.append(content.sliced(from, end - from));
    if (pieces.parts.size() < 2)
        return std::nullopt;
    return pieces;
}

// Whether the text holds "<!" or "<?", found by the rarer second character.
bool holdsMarkupDeclaration(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    for (const char mark : {'!', '?'}) {
        for (const char *at = begin; (at = static_cast<const char *>(std::memchr(at, mark, size_t(end - at)))); ++at) {
            if (at > begin && at[-1] == '<')
                return true;
        }
    }
    return false;
}

// Parses the pieces on the thread pool, piece i into a fresh handler from
// handlerOf(i), which gives another fresh one when asked again. False when any
// piece failed; the others then stop at their next spending of the budget.
// What a piece spent before the scanner gave up on it stays spent: at worst a
// piece fails that need not have, and the whole parse then reads the part.
template <typename HandlerOf>
bool parsePieces(const QString &path, const Pieces &pieces, CellBudget &budget, HandlerOf handlerOf)
{
    std::atomic<bool> failed = false;
    platform::parallelFor(pieces.parts.size(), [&](qsizetype i) {
        const QByteArrayView piece = pieces.parts.at(i);
        const bool parsed = [&] {
            if (holdsMarkupDeclaration(piece))
                return false;
            try {
                parseXmlFast(path, {pieces.wrapperStart, piece, wrapperEnd}, [&]() -> auto & { return handlerOf(i); });
                return true;
            } catch (...) {
                return false;
            }
        }();
        if (!parsed) {
            failed = true;
            budget.exhaust();
        }
    });
    return !failed;
}

// The shared strings, one per "si" element, in document order.
class StringReader
{
public:
    // Each string counts against the budget, in runs of that many strings.
    explicit StringReader(CellBudget &budget, qint64 spendRun = 1)
        : m_budget(budget, spendRun)
    {
    }

    void start(std::string_view name, const Attributes &)
    {
        if (!m_string.isOpen()) {
            if (name != "si")
                return;
            m_budget.spend(1);
        }
        m_string.start(name);
    }

    // Spends what is left of the last run.
    void flush() { m_budget.flush(); }

    void end()
    {
        if (m_string.isOpen() && m_string.end())
            m_strings.append(m_string.take());
    }

    void text(std::string_view text) { m_string.text(text); }

    QStringList &strings() { return m_strings; }

private:
    BudgetShare m_budget;
    QStringList m_strings;
    RichText m_string;
};

// The shared strings, read on another thread while the rest of the workbook is read.
class SharedStrings
{
public:
    struct Part
    {
        QStringList strings;
        qint64 size = 0;            // unpacked
        bool inPieces = false;      // whether it was parsed in pieces
        std::exception_ptr failure; // what stopped the reading
    };

    SharedStrings(const QByteArray &workbook, qsizetype pieceBytes)
        : m_part(QtConcurrent::run(readCaught, workbook, pieceBytes))
    {
    }

    // Waits for the part; throws what failed its reading, as often as asked.
    Part get() const
    {
        Part part = m_part.result();
        if (part.failure)
            std::rethrow_exception(part.failure);
        return part;
    }

private:
    // A failure travels in the part: a future rethrows its exception only once.
    static Part readCaught(const QByteArray &workbook, qsizetype pieceBytes)
    {
        try {
            return read(workbook, pieceBytes);
        } catch (...) {
            return {{}, 0, false, std::current_exception()};
        }
    }

    static Part read(const QByteArray &workbook, qsizetype pieceBytes)
    {
        // An archive handle of its own: libzip's are for one thread at a time.
        const std::optional<QByteArray> part = ZipArchive(workbook).read(sharedStringsPath, maxPartBytes);
        if (!part)
            return {};
        const XmlText text(*part);
        if (std::optional<QStringList> strings = readInPieces(text.content(), pieceBytes))
            return {std::move(*strings), part->size(), true, {}};
        CellBudget budget;
        std::optional<StringReader> reader;
        parseXmlFast(sharedStringsPath, {text.content()}, [&]() -> StringReader & {
            budget = CellBudget();
            return reader.emplace(budget);
        });
        return {std::move(reader->strings()), part->size(), false, {}};
    }

    static std::optional<QStringList> readInPieces(QByteArrayView content, qsizetype pieceBytes)
    {
        const std::optional<Pieces> pieces = cutIntoPieces(sharedStringsPath, content, stringsShape, pieceBytes);
        if (!pieces)
            return std::nullopt;
        CellBudget budget;
        std::vector<std::optional<StringReader>> readers(size_t(pieces->parts.size()));
        const auto readerOf = [&](qsizetype i) -> StringReader & { return readers[size_t(i)].emplace(budget, 256); };
        if (!parsePieces(sharedStringsPath, *pieces, budget, readerOf))
            return std::nullopt;
        try {
            for (std::optional<StringReader> &reader : readers)
                reader->flush();
        } catch (const FormatError &) {
            return std::nullopt;
        }
        QStringList strings;
        strings.reserve(budget.spent());
        for (std::optional<StringReader> &reader : readers)
            strings.append(std::move(reader->strings()));
        return strings;
    }

    QFuture<Part> m_part;
};

// A cell of a row that shows a shared string.
struct RowString
{
    qsizetype column;
    qsizetype index;
};

[[noreturn]] void failMissingString(const QString &path)
{
    failDamaged(path, u"κελί με κείμενο που λείπει στο"_s);
}

// Where a sheet reader puts the rows it reads, in document order.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // A row starts; its number when it gives one.
    virtual void startRow(std::optional<qint64> number) = 0;
    // The row being read grows by that many cells.
    virtual void addCells(qint64 count) = 0;
    // A cell shows the shared string of that index.
    virtual void showString(qint64 index) = 0;
    // The row's texts, and which of its cells show which shared string.
    virtual void endRow(QStringList cells, std::span<const RowString> strings) = 0;
};

// A sheet's grid as its rows come in document order: rows numbered, skipped
// rows added empty, rows and cells counted against the read's bound. The shared
// strings may still be being read: cells that show one get it at the end.
class GridBuilder : public RowSink
{
public:
    GridBuilder(const QString &path, qint64 cellsBefore)
        : m_path(path)
        , m_budget(cellsBefore)
    {
    }

    void startRow(std::optional<qint64> number) override
    {
        const qint64 row = number.value_or(m_lastRow + 1);
        const qint64 skipped = std::max<qint64>(row - m_lastRow - 1, 0);
        if (row > maxRows || m_grid.size() + skipped >= maxRows)
            failBeyondLimits();
        m_budget.spend(skipped + 1);
        m_grid.insert(m_grid.size(), qsizetype(skipped), QStringList());
        m_lastRow = row;
    }

    void addCells(qint64 count) override { m_budget.spend(count); }

    void showString(qint64 index) override { m_maxStringIndex = std::max(m_maxStringIndex, index); }

    void endRow(QStringList cells, std::span<const RowString> strings) override
    {
        for (const RowString &cell : strings)
            m_sharedStringCells.append({m_grid.size(), cell.column, cell.index});
        m_grid.append(std::move(cells));
    }

    // Throws when a cell read so far shows a shared string past the given count.
    void checkStringIndexes(qsizetype stringCount) const
    {
        if (m_maxStringIndex >= stringCount)
            failMissingString(m_path);
    }

    qint64 cellsSpent() const { return m_budget.spent(); }

    // The grid with the shared strings in place, without trailing blank rows.
    Grid finish(const QStringList &strings)
    {
        checkStringIndexes(strings.size());
        for (const SharedStringCell &cell : std::as_const(m_sharedStringCells))
            m_grid[cell.row][cell.column] = strings.at(cell.index);
        while (!m_grid.isEmpty() && isBlank(m_grid.last()))
            m_grid.removeLast();
        return std::move(m_grid);
    }

private:
    struct SharedStringCell
    {
        qsizetype row;
        qsizetype column;
        qsizetype index;
    };

    QString m_path;
    CellBudget m_budget;
    Grid m_grid;
    QList<SharedStringCell> m_sharedStringCells; // filled in when the strings are read
    qint64 m_maxStringIndex = -1;
    qint64 m_lastRow = 0;
};

// The rows of one piece of a sheet, kept to be placed after the pieces before
// them. Only what the piece alone shows is checked here; each row counts with
// its cells against the budget shared by the pieces, which bounds what they
// hold. The last run is left unspent: placing the rows counts them exactly.
class RowLog : public RowSink
{
public:
    explicit RowLog(CellBudget &budget)
        : m_budget(budget, 1024)
    {
    }

    void startRow(std::optional<qint64> number) override
    {
        if (number > maxRows)
            failBeyondLimits();
        m_rows.append({number, {}, {}});
    }

    void addCells(qint64) override {}

    void showString(qint64 index) override { m_maxStringIndex = std::max(m_maxStringIndex, index); }

    void endRow(QStringList cells, std::span<const RowString> strings) override
    {
        m_budget.spend(1 + cells.size());
        m_rows.last().cells = std::move(cells);
        m_rows.last().strings = QList<RowString>(strings.begin(), strings.end());
    }

    // Hands the rows on as the whole parse would have given them.
    void replayInto(RowSink &sink)
    {
        for (Row &row : m_rows) {
            sink.startRow(row.number);
            sink.addCells(row.cells.size());
            sink.endRow(std::move(row.cells), std::exchange(row.strings, {}));
        }
        m_rows.clear();
        if (m_maxStringIndex >= 0)
            sink.showString(m_maxStringIndex);
    }

private:
    struct Row
    {
        std::optional<qint64> number;
        QStringList cells;
        QList<RowString> strings;
    };

    BudgetShare m_budget;
    QList<Row> m_rows;
    qint64 m_maxStringIndex = -1;
};

// A worksheet's rows of cell texts, handed to the sink row by row.
class SheetReader
{
public:
    SheetReader(const QString &path, const DateFormats &dates, RowSink &sink)
        : m_path(path)
        , m_dates(dates)
        , m_sink(sink)
    {
    }

    void start(std::string_view name, const Attributes &attributes)
    {
        ++m_depth;
        if (m_valueDepth > 0)
            return; // only the value's text counts
        if (m_inlineText.isOpen()) {
            m_inlineText.start(name);
        } else if (m_cellDepth > 0) {
            if (m_depth == m_cellDepth + 1)
                startCellPart(name);
        } else if (m_rowDepth > 0) {
            if (m_depth == m_rowDepth + 1 && name == "c")
                startCell(attributes);
        } else if (name == "row") {
            startRow(attributes);
        }
    }

    void end()
    {
        if (m_depth == m_valueDepth)
            m_valueDepth = 0;
        else if (m_inlineText.isOpen())
            m_inlineText.end();
        else if (m_depth == m_cellDepth)
            endCell();
        else if (m_depth == m_rowDepth)
            endRow();
        --m_depth;
    }

    void text(std::string_view text)
    {
        if (m_valueDepth > 0)
            m_value.append(text);
        else
            m_inlineText.text(text);
    }

private:
    void startRow(const Attributes &attributes)
    {
        m_sink.startRow(attributes.integer("r"));
        m_rowDepth = m_depth;
        m_position = -1;
        m_cells.reserve(m_width);
    }

    void endRow()
    {
        m_width = m_cells.size();
        m_sink.endRow(std::exchange(m_cells, {}), m_rowStrings);
        m_rowStrings.clear();
        m_rowDepth = 0;
    }

    void startCell(const Attributes &attributes)
    {
        m_position = columnPosition(attributes.value("r").value_or(std::string_view())).value_or(m_position + 1);
        if (m_position >= maxColumns)
            failBeyondLimits();
        m_type = cellType(attributes.value("t").value_or(std::string_view()));
        m_style = attributes.integer("s").value_or(-1);
        m_hasValue = false;
        m_value.clear();
        m_inlineSeen = false;
        m_cellDepth = m_depth;
    }

    // The cell's first "v" child, and the first "is" child of an inline string.
    void startCellPart(std::string_view name)
    {
        if (!m_hasValue && name == "v") {
            m_hasValue = true;
            m_valueDepth = m_depth;
        } else if (m_type == CellType::InlineString && !m_inlineSeen && name == "is") {
            m_inlineSeen = true;
            m_inlineText.start(name);
        }
    }

    void endCell()
    {
        m_cellDepth = 0;
        if (m_type != CellType::SharedString || !m_hasValue) {
            place(cellText());
            return;
        }
        const std::optional<qint64> index = toInteger(m_value);
        if (!index || *index < 0)
            failMissingString(m_path);
        m_sink.showString(*index);
        place(QString());
        m_rowStrings.push_back({qsizetype(m_position), qsizetype(*index)});
    }

    // Puts the text at the cell's position; a later cell there replaces an earlier one.
    void place(QString text)
    {
        if (m_position >= m_cells.size()) {
            m_sink.addCells(m_position + 1 - m_cells.size());
            m_cells.resize(qsizetype(m_position));
            m_cells.append(std::move(text));
            return;
        }
        m_cells[m_position] = std::move(text);
        const auto shown = std::find_if(m_rowStrings.rbegin(), m_rowStrings.rend(),
                                        [&](const RowString &cell) { return cell.column == m_position; });
        if (shown != m_rowStrings.rend())
            m_rowStrings.erase(std::next(shown).base());
    }

    QString cellText()
    {
        switch (m_type) {
        case CellType::SharedString: // without a value
            return QString();
        case CellType::InlineString:
            return m_inlineSeen ? m_inlineText.take() : QString();
        case CellType::Text:
            return decode(m_value);
        case CellType::Boolean:
            return m_value == "1" ? u"True"_s : u"False"_s;
        case CellType::IsoDate: {
            QString value = decode(m_value);
            if (value.contains(u'T'))
                value.replace(value.indexOf(u'T'), 1, u' ');
            return value;
        }
        case CellType::Number:
            break;
        }
        if (m_value.empty())
            return QString();
        if (m_style >= 0 && m_style < m_dates.styles.size() && m_dates.styles.at(qsizetype(m_style)))
            return dateText(decode(m_value), m_dates.date1904);
        return numberText(m_value);
    }

    const QString &m_path;
    const DateFormats &m_dates;
    RowSink &m_sink;
    qsizetype m_width = 0; // of the last row

    int m_depth = 0;      // of the element being read
    int m_rowDepth = 0;   // of the row being read, 0 outside rows
    int m_cellDepth = 0;  // of the cell being read, 0 outside cells
    int m_valueDepth = 0; // of the cell's value while inside it

    QStringList m_cells;            // of the row being read
    std::vector<RowString> m_rowStrings; // its cells that show a shared string
    qint64 m_position = -1;
    CellType m_type = CellType::Number;
    qint64 m_style = -1;
    bool m_hasValue = false;
    std::string m_value;
    bool m_inlineSeen = false;
    RichText m_inlineText;
};

// One opened workbook: its shared strings, date formats and sheets.
class Book
{
public:
    Book(const QByteArray &bytes, qsizetype pieceBytes)
        : m_archive(bytes)
        , m_strings(bytes, pieceBytes)
        , m_pieceBytes(pieceBytes)
    {
        try {
            readStyles();
            readWorkbook();
        } catch (...) {
            m_strings.get(); // the strings are read first: their failure comes first
            throw;
        }
        if (m_sheets.isEmpty() && m_archive.contains(firstSheetPath))
            m_sheets.append(firstSheetPath);
        if (m_sheets.isEmpty())
            m_strings.get(); // likewise before the lack of sheets
    }

    // Archive paths of the worksheets, in workbook order.
    const QStringList &sheets() const { return m_sheets; }

    // The sheet's rows of cell texts; empty when the archive lacks the part.
    Grid grid(const QString &path)
    {
        GridBuilder grid(path, m_cellsSpent);
        try {
            if (const std::optional<QByteArray> part = read(path)) {
                const XmlText text(*part);
                if (!readInPieces(path, text.content(), grid)) {
                    std::optional<SheetReader> sheet;
                    parseXmlFast(path, {text.content()}, [&]() -> SheetReader & {
                        grid = GridBuilder(path, m_cellsSpent);
                        return sheet.emplace(path, m_dates, grid);
                    });
                }
            }
        } catch (...) {
            // Failures of the strings and of the cells before come first.
            grid.checkStringIndexes(m_strings.get().strings.size());
            throw;
        }
        Grid rows = grid.finish(m_strings.get().strings);
        m_cellsSpent = grid.cellsSpent();
        return rows;
    }

    // How many parts were parsed in pieces.
    int partsInPieces() const { return m_sheetsInPieces + (m_strings.get().inPieces ? 1 : 0); }

private:
    // Reads a part after the shared strings. Their size counts toward the bound
    // on all parts read but is known only once they are read: until then it
    // counts as the most a part may hold, and a part too big for what that
    // leaves is read again once it is known.
    std::optional<QByteArray> read(const QString &path)
    {
        const qint64 before = m_bytesRead + m_stringsSize.value_or(maxPartBytes);
        std::optional<QByteArray> part;
        try {
            part = m_archive.read(path, std::clamp<qint64>(maxReadBytes - before, 0, maxPartBytes));
        } catch (const PartTooBig &) {
            if (m_stringsSize)
                throw;
            m_stringsSize = m_strings.get().size; // throws their failure, which comes first
            return read(path);
        }
        if (part)
            m_bytesRead += part->size();
        return part;
    }

    // Reads the sheet's content in pieces into the fresh grid. False, with the
    // grid untouched, when the part is not cut or anything fails on the way: the
    // whole parse then says what.
    bool readInPieces(const QString &path, QByteArrayView content, GridBuilder &grid)
    {
        const std::optional<Pieces> pieces = cutIntoPieces(path, content, sheetShape, m_pieceBytes);
        if (!pieces)
            return false;
        CellBudget budget(m_cellsSpent);
        std::vector<std::optional<RowLog>> logs(size_t(pieces->parts.size()));
        std::vector<std::optional<SheetReader>> readers(logs.size());
        const auto readerOf = [&](qsizetype i) -> SheetReader & {
            return readers[size_t(i)].emplace(path, m_dates, logs[size_t(i)].emplace(budget));
        };
        if (!parsePieces(path, *pieces, budget, readerOf))
            return false;
        readers.clear(); // and the buffers they keep, before the rows are placed
        GridBuilder placed = grid;
        try {
            for (std::optional<RowLog> &log : logs)
                log->replayInto(placed);
        } catch (...) {
            return false;
        }
        grid = std::move(placed);
        ++m_sheetsInPieces;
        return true;
    }

    void readStyles()
    {
        const std::optional<QByteArray> part = read(stylesPath);
        if (!part)
            return;
        struct Reader
        {
            QHash<qint64, QString> customFormats;
            QList<qint64> styleFormats; // number format of each cell style
            int depth = 0;
            int cellXfsDepth = 0; // depth of the first cellXfs while inside it
            bool cellXfsSeen = false;

            void start(std::string_view name, const Attributes &attributes)
            {
                ++depth;
                if (name == "numFmt") {
                    customFormats.insert(attributes.integer("numFmtId").value_or(-1), attributes.text("formatCode"));
                } else if (name == "cellXfs" && !cellXfsSeen) {
                    cellXfsSeen = true;
                    cellXfsDepth = depth;
                } else if (name == "xf" && cellXfsDepth > 0 && depth == cellXfsDepth + 1) {
                    styleFormats.append(attributes.integer("numFmtId").value_or(0));
                }
            }
            void end()
            {
                if (depth == cellXfsDepth)
                    cellXfsDepth = 0;
                --depth;
            }
        } reader;
        parseXml(stylesPath, *part, reader);
        m_dates.styles.reserve(reader.styleFormats.size());
        for (const qint64 format : std::as_const(reader.styleFormats))
            m_dates.styles.append(isDateFormat(format, reader.customFormats));
    }

    void readWorkbook()
    {
        if (!m_archive.contains(workbookPath) || !m_archive.contains(relationshipsPath))
            return;
        struct Relationships
        {
            QHash<QString, QString> targets;

            void start(std::string_view name, const Attributes &attributes)
            {
                if (name == "Relationship")
                    targets.insert(attributes.text("Id"), attributes.text("Target"));
            }
        } relationships;
        parseXml(relationshipsPath, *read(relationshipsPath), relationships);
        struct Workbook
        {
            QHash<QString, QString> targets; // of the relationships
            bool workbookPrSeen = false;
            bool date1904 = false;
            QStringList sheets;

            void start(std::string_view name, const Attributes &attributes)
            {
                if (name == "workbookPr" && !workbookPrSeen) {
                    workbookPrSeen = true;
                    const std::string_view value = attributes.value("date1904").value_or(std::string_view());
                    date1904 = value == "1" || value == "true";
                } else if (name == "sheet") {
                    const std::optional<std::string_view> id = attributes.valueByLocalName("id");
                    if (!id)
                        return;
                    const auto target = targets.constFind(decode(*id));
                    if (target == targets.cend())
                        return;
                    sheets.append(target->startsWith(u'/') ? target->sliced(1) : u"xl/"_s + *target);
                }
            }
        } workbook;
        workbook.targets = relationships.targets;
        parseXml(workbookPath, *read(workbookPath), workbook);
        m_dates.date1904 = workbook.date1904;
        m_sheets = workbook.sheets;
    }

    ZipArchive m_archive;
    SharedStrings m_strings;
    std::optional<qint64> m_stringsSize; // once known
    qint64 m_bytesRead = 0;              // of the parts after the strings
    DateFormats m_dates;
    QStringList m_sheets;
    qsizetype m_pieceBytes;
    qint64 m_cellsSpent = 0; // rows and cells of the grids read
    int m_sheetsInPieces = 0;
};

// Column names from the header row: its texts, "Unnamed: N" for empty ones, and
// "X.1", "X.2", … for names already taken. A header text past maxNameLength is
// refused: every repeat of it would be a copy of its own, and each run of rows
// keeps copies of all names.
QStringList columnNames(const QStringList &header, qsizetype width)
{
    if (std::any_of(header.cbegin(), header.cend(), [](const QString &text) { return text.size() > maxNameLength; }))
        fail(u"Το αρχείο Excel έχει επικεφαλίδα στήλης μεγαλύτερη από 1.024 χαρακτήρες."_s);
    QStringList names;
    names.reserve(width);
    QSet<QString> taken;
    QHash<QString, int> lastSuffix; // per base name: every suffix up to it is taken
    for (qsizetype j = 0; j < width; ++j) {
        const QString base =
            j < header.size() && !header[j].isEmpty() ? header[j] : u"Unnamed: "_s + QString::number(j);
        QString name = base;
        int &suffix = lastSuffix[base];
        while (taken.contains(name))
            name = base + u'.' + QString::number(++suffix);
        taken.insert(name);
        names.append(name);
    }
    return names;
}

} // namespace

Sheet readXlsx(const QByteArray &bytes)
{
    Book book(bytes, defaultPieceBytes);
    if (book.sheets().isEmpty())
        fail(u"Το αρχείο Excel δεν έχει φύλλο."_s);
    Grid grid = book.grid(book.sheets().first());
    grid.removeIf(isBlank);
    Sheet sheet;
    if (grid.isEmpty())
        return sheet;
    qsizetype width = 0;
    for (const QStringList &cells : std::as_const(grid))
        width = std::max(width, cells.size());
    if (qint64(grid.size()) * width > maxCells)
        failTooBig();
    sheet.columns = columnNames(grid.takeFirst(), width);
    sheet.rows = std::move(grid);
    return sheet;
}

QList<Grid> readXlsxGrids(const QByteArray &bytes)
{
    return xlsx_detail::readXlsxGrids(bytes, defaultPieceBytes).grids;
}

namespace xlsx_detail {

GridsRead readXlsxGrids(const QByteArray &bytes, qsizetype pieceBytes)
{
    Book book(bytes, pieceBytes);
    GridsRead read;
    for (const QString &path : book.sheets())
        read.grids.append(book.grid(path));
    read.partsInPieces = book.partsInPieces();
    return read;
}

} // namespace xlsx_detail

} // namespace platform
