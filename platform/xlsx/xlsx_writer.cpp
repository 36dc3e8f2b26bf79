/*
 * Turns rows of cell values into worksheet XML, compresses it while rows arrive and assembles the
 * ZIP container in memory. XlsxSheet::addRow escapes the cells into pending text, deflatePending
 * passes large runs to the Deflater, and finish closes the XML and yields a PackedPart with its
 * size and checksum. packWorkbook collects those parts in sheet order, and package adds the small
 * fixed parts and hands everything to libzip through PackedSource. Finishing a sheet takes its
 * deflater away, so rows and merges must come before it. Failures surface as AppError with a Greek
 * message, except a failed deflater start, which throws std::bad_alloc.
 */
#include "platform/xlsx/xlsx_writer.h"

#include "platform/errors/app_error.h"

#include <QLocale>

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The format's own limits.
constexpr int maxRows = 1048576;
// Column 16,384 is XFD, so this limit also keeps references within the letter buffer of
// appendCell.
constexpr int maxColumns = 16384;

// Sheet text is deflated in runs of about this size.
constexpr qsizetype pendingBytes = qsizetype(128) << 10;

const QByteArray xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"_ba;
const QByteArray mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"_ba;
const QByteArray relationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"_ba;

[[noreturn]] void failTooBig()
{
    throw platform::AppError(u"Ο πίνακας είναι πολύ μεγάλος για αρχείο Excel."_s);
}

// Shared by zlib stream errors and by libzip failures; the library's own error detail is not
// passed on.
[[noreturn]] void failPacking()
{
    throw platform::AppError(u"Το αρχείο Excel δεν μπόρεσε να γραφτεί."_s);
}

// Appends the text as UTF-8 with the XML specials escaped, dropping what XML
// 1.0 cannot hold: control characters other than tab, line feed and carriage
// return, lone surrogates, U+FFFE and U+FFFF.
void appendEscaped(QByteArray &out, QStringView text)
{
    // At most six bytes per character ("&quot;"); the room is given back after.
    const qsizetype start = out.size();
    // The loop below writes through a raw pointer without bounds checks and relies on this room.
    // Other units need at most three bytes, and a surrogate pair needs four for its two units.
    out.resize(start + 6 * text.size());
    // Taken after the resize, which may move the buffer.
    char *to = out.data() + start;
    const char16_t *from = text.utf16();
    const char16_t *const end = from + text.size();
    const auto put = [&to](QByteArrayView bytes) {
        std::memcpy(to, bytes.data(), size_t(bytes.size()));
        to += bytes.size();
    };
    while (from < end) {
        const char16_t u = *from++;
        if (u < 0x80) {
            switch (u) {
            case u'&': put("&amp;"); break;
            case u'<': put("&lt;"); break;
            case u'>': put("&gt;"); break;
            case u'"': put("&quot;"); break;
            default:
                if (u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r')
                    *to++ = char(u);
                break;
            }
        } else if (u < 0x800) {
            *to++ = char(0xC0 | (u >> 6));
            *to++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && from < end && QChar::isLowSurrogate(*from)) {
            // U+1F600 arrives as D83D DE00 and leaves as F0 9F 98 80. A high surrogate without its
            // partner fails this test and the next one, so it writes nothing.
            const char32_t c = QChar::surrogateToUcs4(u, *from++);
            *to++ = char(0xF0 | (c >> 18));
            *to++ = char(0x80 | ((c >> 12) & 0x3F));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(u) && u != 0xFFFE && u != 0xFFFF) {
            *to++ = char(0xE0 | (u >> 12));
            *to++ = char(0x80 | ((u >> 6) & 0x3F));
            *to++ = char(0x80 | (u & 0x3F));
        }
    }
    out.resize(to - out.constData());
}

// Used for sheet names, which land inside a double-quoted attribute and therefore need the quote
// escaped too.
QByteArray escaped(QStringView text)
{
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isEmpty(const CellValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return true;
    if (const auto *text = std::get_if<QString>(&value))
        return text->isEmpty();
    // With the other two alternatives handled above, the value must hold a double and std::get
    // cannot throw.
    return !std::isfinite(std::get<double>(value));
}

// The text as a cell holds it: past Excel's 32,767 characters it is cut, a
// surrogate pair kept whole, and ends with "…" to say so.
QStringView cellText(const QString &text, QString &cut)
{
    // The returned view points into text or into cut, so both must outlive its use; appendCell
    // keeps cut in the same scope for that reason.
    if (text.size() <= maxCellText)
        return text;
    // 32,766 units stay and "…" makes 32,767. If the last kept unit is a high surrogate, its
    // partner would be cut off, so it goes as well and the result has 32,766 units.
    qsizetype kept = maxCellText - 1;
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    cut = text.first(kept) + u'…';
    return cut;
}

// Appends one cell's XML; nothing for an empty value in the plain style. The
// reference is the column's letters (A, …, Z, AA, …: bijective base 26 of the
// 0-based index) and the row number.
void appendCell(QByteArray &xml, QByteArrayView row, int column, const CellValue &value, CellStyle style)
{
    // An empty value in another style is still written, because its fill must show.
    const bool empty = isEmpty(value);
    if (empty && style == CellStyle::Plain)
        return;
    char letters[4];
    char *first = std::end(letters);
    // Letters are filled from the right. Subtracting 1 each time accounts for the missing zero
    // digit: column 27 starts with n = 28, gives B, then n = 1 gives A, so "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        *--first = char('A' + (n - 1) % 26);
    xml += "<c r=\"";
    xml.append(QByteArrayView(first, std::end(letters))).append(row).append('"');
    if (style != CellStyle::Plain) {
        xml += " s=\"";
        // One digit is enough while CellStyle stays below 10. The value is a position in the
        // cellXfs list of stylesXml.
        xml += char('0' + int(style));
        xml += '"';
    }
    if (empty) {
        xml += "/>";
    } else if (const auto *text = std::get_if<QString>(&value)) {
        // The text sits in the cell itself, so the workbook needs no shared strings part. The
        // space attribute keeps leading and trailing blanks.
        xml += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        QString cut;
        appendEscaped(xml, cellText(*text, cut));
        xml += "</t></is></c>";
    } else {
        // Without a t attribute the cell counts as numeric.
        xml += "><v>";
        xml += number(std::get<double>(value));
        xml += "</v></c>";
    }
}

// The path is relative to the xl folder. The workbook's relationships use it as it is, while the
// content types put "/xl/" and the archive names "xl/" in front; index 0 gives
// worksheets/sheet1.xml.
QByteArray sheetPath(qsizetype index)
{
    return "worksheets/sheet" + QByteArray::number(index + 1) + ".xml";
}

// The default for "xml" is merely generic, so the workbook, each sheet and the styles need an
// override naming their kind. The overrides must match the names that package gives its entries.
QByteArray contentTypesXml(qsizetype sheetCount)
{
    QByteArray sheets;
    for (qsizetype i = 0; i < sheetCount; ++i) {
        sheets += "<Override PartName=\"/xl/" + sheetPath(i)
            + "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    return xmlDeclaration
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        + sheets
        + "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "</Types>";
}

// The arguments go in unescaped, so they must be free of XML specials; the callers pass fixed
// texts and generated numbers.
QByteArray relationship(const QByteArray &id, const QByteArray &type, const QByteArray &target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + relationshipTypes + '/' + type + "\" Target=\"" + target
        + "\"/>";
}

QByteArray relationshipsXml(const QByteArray &relationships)
{
    return xmlDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        + relationships + "</Relationships>";
}

// Sheet i is relationship rId(i + 1); the styles come after the sheets.
QByteArray workbookXml(const QStringList &sheetNames)
{
    QByteArray sheets;
    for (qsizetype i = 0; i < sheetNames.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        // The number ties the sheet to its relationship, so this loop and the one in
        // workbookRelationshipsXml must count alike. The name is the one free text here and is
        // escaped.
        sheets += "<sheet name=\"" + escaped(sheetNames[i]) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    return xmlDeclaration + "<workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\"" + relationshipTypes
        + "\"><sheets>" + sheets + "</sheets></workbook>";
}

// Three sheets give rId1 to rId3, and the styles get rId4.
QByteArray workbookRelationshipsXml(qsizetype sheetCount)
{
    QByteArray relationships;
    for (qsizetype i = 0; i < sheetCount; ++i)
        relationships += relationship("rId" + QByteArray::number(i + 1), "worksheet"_ba, sheetPath(i));
    return relationshipsXml(relationships
                            + relationship("rId" + QByteArray::number(sheetCount + 1), "styles"_ba, "styles.xml"_ba));
}

// Fonts, fills and cell formats refer to each other by position, so a new entry belongs at the end
// of its list unless the indices in formats change with it.
QByteArray stylesXml()
{
    // Without a colour the font has no color element and keeps the default.
    const auto font = [](bool bold, int size, const QByteArray &argb = {}) -> QByteArray {
        return "<font>"_ba + (bold ? "<b/>" : "") + "<sz val=\"" + QByteArray::number(size) + "\"/>"
            + (argb.isEmpty() ? QByteArray() : "<color rgb=\"" + argb + "\"/>") + "<name val=\"Calibri\"/></font>";
    };
    const auto solidFill = [](const QByteArray &argb) -> QByteArray {
        return "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + argb
            + "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    };
    // Cell formats in CellStyle order: font, fill.
    const int formats[7][2] = {{0, 0}, {1, 0}, {1, 2}, {0, 3}, {1, 3}, {2, 0}, {3, 4}};
    // The pair {1, 2} is font 1, bold 11, on fill 2, light blue, and its position 2 is
    // CellStyle::Header.
    QByteArray xfs;
    for (const auto &format : formats) {
        xfs += "<xf numFmtId=\"0\" fontId=\"" + QByteArray::number(format[0]) + "\" fillId=\""
            + QByteArray::number(format[1]) + "\" borderId=\"0\" xfId=\"0\"";
        if (format[0] != 0)
            xfs += " applyFont=\"1\"";
        if (format[1] != 0)
            xfs += " applyFill=\"1\"";
        xfs += "/>";
    }
    // The counts are written by hand and must follow the lists. Fills 0 and 1 are the two that
    // spreadsheet programs reserve, so the colours start at 2.
    return xmlDeclaration + "<styleSheet xmlns=\"" + mainNamespace + "\"><fonts count=\"4\">" + font(false, 11)
        + font(true, 11) + font(true, 14) + font(true, 11, "FFFFFFFF"_ba) + "</fonts><fills count=\"5\">"
        + "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
        + solidFill("FFD9E1F2"_ba) + solidFill("FFFFF2A8"_ba) + solidFill("FF1B1E2E"_ba) + "</fills>"
        + "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        + "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        + "<cellXfs count=\"7\">" + xfs + "</cellXfs>"
        + "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        + "</styleSheet>";
}

} // namespace

namespace xlsx_detail {

// A part deflated, with the size and CRC-32 of its text.
struct PackedPart
{
    // A raw deflate stream, as a ZIP entry stores it, without zlib's header and trailer.
    QByteArray deflated;
    // Bytes before deflating; the packed size is that of deflated.
    zip_uint64_t size = 0;
    quint32 crc = 0;
};

// A part's text deflated as it comes (zlib, level 6), with its size and CRC-32.
class Deflater
{
public:
    Deflater()
    {
        // Negative window bits select the raw format that ZIP needs. The parameters are fixed, so
        // a failure here is treated as lack of memory.
        if (deflateInit2(&m_stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }

    // A copy would share zlib's internal state and end it twice. That state also points back at
    // its z_stream, so the object must stay at one address; XlsxSheet holds it by pointer and can
    // still move.
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    ~Deflater() { deflateEnd(&m_stream); }

    void append(QByteArrayView text)
    {
        // The checksum covers the text before deflating and continues from the previous call's
        // value, starting at 0.
        m_part.crc = quint32(libdeflate_crc32(m_part.crc, text.data(), size_t(text.size())));
        m_part.size += zip_uint64_t(text.size());
        // zlib counts its input in 32 bits.
        for (qsizetype at = 0; at < text.size(); at += INT_MAX)
            run(text.sliced(at, std::min<qsizetype>(text.size() - at, INT_MAX)), Z_NO_FLUSH);
    }

    // Callable once: it ends the stream and moves the part out.
    PackedPart finish()
    {
        // Without this flush the text zlib still holds back would be lost.
        run({}, Z_FINISH);
        // Finished parts wait in memory until the archive is written, so spare room is released.
        m_part.deflated.squeeze();
        return std::move(m_part);
    }

private:
    // zlib's loop: deflate while it fills all the room it gets.
    void run(QByteArrayView input, int flush)
    {
        // zlib's input pointer is not const, but deflate does not write through it.
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        m_stream.avail_in = uInt(input.size());
        QByteArray &out = m_part.deflated;
        do {
            const qsizetype used = out.size();
            // Offers at least 64 KiB more, or all the room already allocated if that is larger.
            // The output pointer is set afterwards because this may move the buffer.
            out.resize(std::max(used + (qsizetype(1) << 16), out.capacity()));
            const qsizetype room = std::min<qsizetype>(out.size() - used, UINT_MAX);
            m_stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
            m_stream.avail_out = uInt(room);
            // Other results are no failure here: Z_BUF_ERROR just means there was nothing left to
            // do, which happens when the previous pass filled its room exactly.
            if (deflate(&m_stream, flush) == Z_STREAM_ERROR)
                failPacking();
            // Trims to what was produced. Leftover room means deflate has no more output for now
            // and ends the loop.
            out.resize(used + room - qsizetype(m_stream.avail_out));
        } while (m_stream.avail_out == 0);
    }

    // Zeroed before the constructor runs, so the null allocator fields select zlib's own.
    z_stream m_stream{};
    PackedPart m_part;
};

} // namespace xlsx_detail

namespace {

using xlsx_detail::PackedPart;

PackedPart packed(QByteArrayView text)
{
    xlsx_detail::Deflater deflater;
    deflater.append(text);
    return deflater.finish();
}

// A libzip source of a packed part. Its size, method and checksum are known, so
// the archive takes the deflated bytes as they are.
class PackedSource
{
public:
    // The source owns the part; libzip frees it with the source.
    static zip_source_t *create(zip_t *archive, PackedPart part)
    {
        // From here the raw pointer has one owner: libzip after a successful creation, otherwise
        // this function, which deletes it.
        auto *state = new PackedSource(std::move(part));
        zip_source_t *source = zip_source_function(archive, callback, state);
        if (!source)
            delete state;
        return source;
    }

private:
    explicit PackedSource(PackedPart part)
        : m_part(std::move(part))
    {
        zip_error_init(&m_error);
    }

    ~PackedSource() { zip_error_fini(&m_error); }

    static zip_int64_t callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *self = static_cast<PackedSource *>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            // Each opening starts from the first byte again, so the source can be read more than
            // once.
            self->m_offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // A request beyond the end gets what is left, and then 0, which tells libzip the data
            // has ended.
            const qsizetype count = qsizetype(
                std::min<zip_uint64_t>(length, zip_uint64_t(self->m_part.deflated.size() - self->m_offset)));
            std::memcpy(data, self->m_part.deflated.constData() + self->m_offset, size_t(count));
            self->m_offset += count;
            return count;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            // libzip considers just the fields flagged here. Size and checksum describe the text,
            // comp_size the deflated bytes; mixing them up would give a broken entry.
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
                | ZIP_STAT_ENCRYPTION_METHOD;
            stat->size = self->m_part.size;
            stat->comp_size = zip_uint64_t(self->m_part.deflated.size());
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->crc = self->m_part.crc;
            stat->encryption_method = ZIP_EM_NONE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->m_error, data, length);
        case ZIP_SOURCE_FREE:
            // Nothing may touch self after this.
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Must list the commands handled in this switch; -1 ends the list. Seeking is not
            // offered.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            // Records the error so that a following ZIP_SOURCE_ERROR can report it.
            zip_error_set(&self->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    PackedPart m_part;
    qsizetype m_offset = 0;
    zip_error_t m_error;
};

// Drops an archive without writing it, for when an exception leaves package before the close
// succeeds.
struct ArchiveDiscarder
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

// Gives back one reference; the source lives on while another is held.
struct SourceFreer
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

// The bytes the closed archive left in its memory source.
QByteArray readBack(zip_source_t *source)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The order matters: the size is needed for the buffer, and opening comes last so that a
    // failure here leaves nothing to close.
    if (zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(source) < 0)
        failPacking();
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    qsizetype filled = 0;
    zip_int64_t count = 0;
    // A read may deliver less than asked, so it repeats. An error or an early end stops the loop
    // and shows as a short count below.
    while (filled < bytes.size()
           && (count = zip_source_read(source, bytes.data() + filled, zip_uint64_t(bytes.size() - filled))) > 0)
        filled += qsizetype(count);
    // Closed before the check, so the failing path closes it too.
    zip_source_close(source);
    if (filled < bytes.size())
        failPacking();
    return bytes;
}

// The workbook package: five deflated parts and the sheets, in a fixed order.
QByteArray package(const QStringList &sheetNames, std::vector<PackedPart> sheets)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty memory buffer that the archive will be written into.
    const std::unique_ptr<zip_source_t, SourceFreer> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!buffer)
        failPacking();
    // The archive gives the source up when it closes; keep it to read the bytes.
    zip_source_keep(buffer.get());
    zip_error_init(&error);
    // Declared after buffer and so destroyed before it, which keeps the source alive for as long
    // as the archive uses it.
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer.get()); // the reference zip_open_from_source did not take
        failPacking();
    }
    const auto add = [&](const QByteArray &name, PackedPart part) {
        zip_source_t *source = PackedSource::create(archive.get(), std::move(part));
        if (!source)
            failPacking();
        // libzip takes the source over only on success. After a failure it is freed here, which
        // also deletes the packed part through the callback.
        if (zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            failPacking();
        }
    };
    const qsizetype count = qsizetype(sheets.size());
    add("[Content_Types].xml"_ba, packed(contentTypesXml(count)));
    add("_rels/.rels"_ba, packed(relationshipsXml(relationship("rId1"_ba, "officeDocument"_ba, "xl/workbook.xml"_ba))));
    add("xl/workbook.xml"_ba, packed(workbookXml(sheetNames)));
    add("xl/_rels/workbook.xml.rels"_ba, packed(workbookRelationshipsXml(count)));
    add("xl/styles.xml"_ba, packed(stylesXml()));
    for (qsizetype i = 0; i < count; ++i)
        add("xl/" + sheetPath(i), std::move(sheets[size_t(i)]));
    // The sources are read and the container is written at this point, not in add. On failure the
    // archive still exists and its guard discards it.
    if (zip_close(archive.get()) < 0)
        failPacking();
    archive.release(); // closed and freed
    return readBack(buffer.get());
}

} // namespace


XlsxSheet::XlsxSheet(const QList<double> &widths)
    : m_part(std::make_unique<xlsx_detail::Deflater>())
{
    if (widths.size() > maxColumns)
        failTooBig();
    // The text stays open until finish. Column widths must precede sheetData in a worksheet, which
    // is why they are given at construction.
    m_pending = xmlDeclaration + "<worksheet xmlns=\"" + mainNamespace + "\">";
    if (!widths.isEmpty()) {
        m_pending += "<cols>";
        for (int i = 0; i < widths.size(); ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            m_pending += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + number(widths[i])
                + "\" customWidth=\"1\"/>";
        }
        m_pending += "</cols>";
    }
    m_pending += "<sheetData>";
}

// Defaulted here because the header only declares Deflater, and destroying it needs the full type.
// A moved-from sheet has no deflater and takes no more rows.
XlsxSheet::XlsxSheet(XlsxSheet &&) noexcept = default;
XlsxSheet &XlsxSheet::operator=(XlsxSheet &&) noexcept = default;
XlsxSheet::~XlsxSheet() = default;

void XlsxSheet::addRow(int number, const QList<StyledCell> &cells, bool title)
{
    // Checked before anything is appended, so a refused row leaves the sheet's text unchanged.
    if (number > maxRows || cells.size() > maxColumns)
        failTooBig();
    // Room for any 32-bit int. The digits are made once and serve the row and all its cell
    // references: row 12 gives "12", "A12", "B12".
    char digits[16];
    const QByteArrayView row(digits, std::to_chars(std::begin(digits), std::end(digits), number).ptr);
    m_pending.append("<row r=\"").append(row).append('"');
    if (title)
        m_pending += " ht=\"24\" customHeight=\"1\"";
    m_pending += '>';
    // The position sets the column even when a cell writes nothing, so a text, an empty value and
    // a text end up in A, B left out, and C.
    for (int i = 0; i < cells.size(); ++i)
        appendCell(m_pending, row, i, cells[i].value, cells[i].style);
    m_pending += "</row>";
    deflatePending();
}

void XlsxSheet::deflatePending()
{
    // Small rows gather until there are 128 KiB, which saves a zlib call per row. The last row may
    // overshoot the threshold by its own length.
    if (m_pending.size() < pendingBytes)
        return;
    m_part->append(m_pending);
    m_pending.resize(0); // keeps the room for the next rows
}

// Kept apart from the rows because the merges follow sheetData, so this may be called at any time
// before finish. The range goes in unescaped.
void XlsxSheet::mergeCells(QLatin1StringView range)
{
    m_merges.append("<mergeCell ref=\"").append(QByteArrayView(range.data(), range.size())).append("\"/>");
    ++m_mergeCount;
}

xlsx_detail::PackedPart XlsxSheet::finish()
{
    m_pending += "</sheetData>";
    if (m_mergeCount > 0)
        m_pending += "<mergeCells count=\"" + QByteArray::number(m_mergeCount) + "\">" + m_merges + "</mergeCells>";
    m_pending += "</worksheet>";
    m_part->append(m_pending);
    // Frees the buffer at once, since packWorkbook keeps its sheets until the whole package is
    // built.
    m_pending = QByteArray();
    // Moved to a local so that zlib's state is released on return. The sheet has no deflater
    // afterwards, so finish must not run twice.
    const std::unique_ptr<xlsx_detail::Deflater> part = std::move(m_part);
    return part->finish();
}

QByteArray XlsxSheet::workbook(const QString &sheetName) &&
{
    std::vector<NamedSheet> sheets;
    // Moves the sheet out of this object, hence the && on the method.
    sheets.push_back({sheetName, std::move(*this)});
    return packWorkbook(std::move(sheets));
}

QByteArray packWorkbook(std::vector<NamedSheet> sheets)
{
    // Checked in debug builds only; callers must pass at least one sheet.
    Q_ASSERT(!sheets.empty());
    QStringList names;
    std::vector<PackedPart> parts;
    for (NamedSheet &sheet : sheets) {
        names.append(sheet.name);
        // Names and parts are appended together, so equal positions belong to the same sheet, as
        // package expects.
        parts.push_back(sheet.sheet.finish());
    }
    return package(names, std::move(parts));
}

QByteArray buildTableXlsx(const QString &sheetName, const QStringList &headers, const QList<QList<CellValue>> &rows,
                          const QList<double> &widths)
{
    // The header takes a row of its own, so at most 1,048,575 data rows fit.
    if (rows.size() >= maxRows || headers.size() > maxColumns)
        failTooBig();
    QList<double> columnWidths;
    columnWidths.reserve(headers.size());
    for (qsizetype i = 0; i < headers.size(); ++i) {
        // Widths beyond the last header are ignored. Where widths run out, a header of 12
        // characters gives 16 and one of 11 gives 14.
        if (i < widths.size())
            columnWidths.append(widths[i]);
        else
            columnWidths.append(headers[i].size() >= 12 ? double(headers[i].size() + 4) : 14.0);
    }
    XlsxSheet sheet(columnWidths);
    QList<StyledCell> cells;
    for (const QString &header : headers)
        cells.append({header, CellStyle::Header});
    sheet.addRow(1, cells);
    int row = 1;
    for (const QList<CellValue> &values : rows) {
        cells.clear();
        for (const CellValue &value : values)
            cells.append({value, CellStyle::Plain});
        // The first data row becomes row 2. A row of empty values still writes its row element and
        // keeps its number.
        sheet.addRow(++row, cells);
    }
    return std::move(sheet).workbook(sheetName);
}

} // namespace platform
