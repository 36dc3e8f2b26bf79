#include "platform/xlsx/xlsx_writer.h"

#include "platform/errors/app_error.h"

#include <QLocale>

#include <zip.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The format's own limits.
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;

constexpr QLatin1StringView xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"_L1;
constexpr QLatin1StringView mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"_L1;
constexpr QLatin1StringView relationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"_L1;

[[noreturn]] void failTooBig()
{
    throw platform::AppError(u"Ο πίνακας είναι πολύ μεγάλος για αρχείο Excel."_s);
}

// Escapes the XML specials and drops what XML 1.0 cannot hold: control
// characters other than tab, line feed and carriage return, lone surrogates,
// U+FFFE and U+FFFF.
QString esc(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            continue;
        } else if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
            continue;
        } else if (u == u'&') {
            out += "&amp;"_L1;
        } else if (u == u'<') {
            out += "&lt;"_L1;
        } else if (u == u'>') {
            out += "&gt;"_L1;
        } else if (u == u'"') {
            out += "&quot;"_L1;
        } else {
            out += c;
        }
    }
    return out;
}

// A, …, Z, AA, …, AZ, BA, …: bijective base 26 of the 0-based index.
QString col(int index)
{
    QString letters;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    return letters;
}

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isEmpty(const CellValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return true;
    if (const auto *text = std::get_if<QString>(&value))
        return text->isEmpty();
    return !std::isfinite(std::get<double>(value));
}

// One cell's XML; empty for an empty value in the plain style.
QString cell(int row, int column, const CellValue &value, CellStyle style)
{
    const bool empty = isEmpty(value);
    if (empty && style == CellStyle::Plain)
        return {};
    QString xml = "<c r=\""_L1 + col(column) + QString::number(row) + u'"';
    if (style != CellStyle::Plain)
        xml += " s=\""_L1 + QString::number(int(style)) + u'"';
    if (empty)
        return xml + "/>"_L1;
    if (const auto *text = std::get_if<QString>(&value))
        return xml + " t=\"inlineStr\"><is><t xml:space=\"preserve\">"_L1 + esc(*text) + "</t></is></c>"_L1;
    return xml + "><v>"_L1 + number(std::get<double>(value)) + "</v></c>"_L1;
}

QString contentTypesXml()
{
    return xmlDeclaration
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "</Types>"_L1;
}

QString relationship(QLatin1StringView id, QLatin1StringView type, QLatin1StringView target)
{
    return "<Relationship Id=\""_L1 + id + "\" Type=\""_L1 + relationshipTypes + u'/' + type + "\" Target=\""_L1
        + target + "\"/>"_L1;
}

QString relationshipsXml(const QString &relationships)
{
    return xmlDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"_L1
        + relationships + "</Relationships>"_L1;
}

QString workbookXml(const QString &sheetName)
{
    return xmlDeclaration + "<workbook xmlns=\""_L1 + mainNamespace + "\" xmlns:r=\""_L1 + relationshipTypes
        + "\"><sheets><sheet name=\""_L1 + esc(sheetName) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"_L1;
}

QString stylesXml()
{
    const auto font = [](bool bold, int size) -> QString {
        return "<font>"_L1 + (bold ? "<b/>"_L1 : ""_L1) + "<sz val=\""_L1 + QString::number(size)
            + "\"/><name val=\"Calibri\"/></font>"_L1;
    };
    const auto solidFill = [](QLatin1StringView argb) -> QString {
        return "<fill><patternFill patternType=\"solid\"><fgColor rgb=\""_L1 + argb
            + "\"/><bgColor indexed=\"64\"/></patternFill></fill>"_L1;
    };
    // Cell formats in CellStyle order: font, fill.
    const int formats[6][2] = {{0, 0}, {1, 0}, {1, 2}, {0, 3}, {1, 3}, {2, 0}};
    QString xfs;
    for (const auto &format : formats) {
        xfs += "<xf numFmtId=\"0\" fontId=\""_L1 + QString::number(format[0]) + "\" fillId=\""_L1
            + QString::number(format[1]) + "\" borderId=\"0\" xfId=\"0\""_L1;
        if (format[0] != 0)
            xfs += " applyFont=\"1\""_L1;
        if (format[1] != 0)
            xfs += " applyFill=\"1\""_L1;
        xfs += "/>"_L1;
    }
    return xmlDeclaration + "<styleSheet xmlns=\""_L1 + mainNamespace + "\"><fonts count=\"3\">"_L1 + font(false, 11)
        + font(true, 11) + font(true, 14) + "</fonts><fills count=\"4\">"_L1
        + "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"_L1
        + solidFill("FFD9E1F2"_L1) + solidFill("FFFFF2A8"_L1) + "</fills>"_L1
        + "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"_L1
        + "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"_L1
        + "<cellXfs count=\"6\">"_L1 + xfs + "</cellXfs>"_L1
        + "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"_L1
        + "</styleSheet>"_L1;
}

[[noreturn]] void failPacking()
{
    throw platform::AppError(u"Το αρχείο Excel δεν μπόρεσε να γραφτεί."_s);
}

struct ArchiveDiscarder
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

struct SourceFreer
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

// The bytes the closed archive left in its memory source.
QByteArray readBack(zip_source_t *source)
{
    if (zip_source_open(source) < 0)
        failPacking();
    QByteArray bytes;
    char chunk[65536];
    zip_int64_t count = 0;
    while ((count = zip_source_read(source, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, qsizetype(count));
    zip_source_close(source);
    if (count < 0)
        failPacking();
    return bytes;
}

// The workbook package of one sheet: six deflated parts in a fixed order.
QByteArray package(const QString &sheetName, const QString &sheetXml)
{
    const QList<std::pair<const char *, QByteArray>> parts = {
        {"[Content_Types].xml", contentTypesXml().toUtf8()},
        {"_rels/.rels",
         relationshipsXml(relationship("rId1"_L1, "officeDocument"_L1, "xl/workbook.xml"_L1)).toUtf8()},
        {"xl/workbook.xml", workbookXml(sheetName).toUtf8()},
        {"xl/_rels/workbook.xml.rels",
         relationshipsXml(relationship("rId1"_L1, "worksheet"_L1, "worksheets/sheet1.xml"_L1)
                          + relationship("rId2"_L1, "styles"_L1, "styles.xml"_L1))
             .toUtf8()},
        {"xl/styles.xml", stylesXml().toUtf8()},
        {"xl/worksheets/sheet1.xml", sheetXml.toUtf8()},
    };

    zip_error_t error;
    zip_error_init(&error);
    const std::unique_ptr<zip_source_t, SourceFreer> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!buffer)
        failPacking();
    // The archive gives the source up when it closes; keep it to read the bytes.
    zip_source_keep(buffer.get());
    zip_error_init(&error);
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer.get()); // the reference zip_open_from_source did not take
        failPacking();
    }
    for (const auto &[name, bytes] : parts) {
        zip_source_t *source = zip_source_buffer(archive.get(), bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source)
            failPacking();
        const zip_int64_t index = zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            failPacking();
        }
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0)
            failPacking();
    }
    if (zip_close(archive.get()) < 0)
        failPacking();
    archive.release(); // closed and freed
    return readBack(buffer.get());
}

} // namespace

XlsxSheet::XlsxSheet(const QList<double> &widths)
{
    if (widths.size() > maxColumns)
        failTooBig();
    if (widths.isEmpty())
        return;
    m_cols = u"<cols>"_s;
    for (int i = 0; i < widths.size(); ++i) {
        const QString n = QString::number(i + 1);
        m_cols += "<col min=\""_L1 + n + "\" max=\""_L1 + n + "\" width=\""_L1 + number(widths[i])
            + "\" customWidth=\"1\"/>"_L1;
    }
    m_cols += "</cols>"_L1;
}

void XlsxSheet::addRow(int number, const QList<StyledCell> &cells, bool title)
{
    if (number > maxRows || cells.size() > maxColumns)
        failTooBig();
    m_rows += "<row r=\""_L1 + QString::number(number) + u'"';
    if (title)
        m_rows += " ht=\"24\" customHeight=\"1\""_L1;
    m_rows += u'>';
    for (int i = 0; i < cells.size(); ++i)
        m_rows += cell(number, i, cells[i].value, cells[i].style);
    m_rows += "</row>"_L1;
}

void XlsxSheet::mergeCells(QLatin1StringView range)
{
    m_merges += "<mergeCell ref=\""_L1 + range + "\"/>"_L1;
    ++m_mergeCount;
}

QByteArray XlsxSheet::workbook(const QString &sheetName) const
{
    QString xml = xmlDeclaration + "<worksheet xmlns=\""_L1 + mainNamespace + "\">"_L1 + m_cols + "<sheetData>"_L1
        + m_rows + "</sheetData>"_L1;
    if (m_mergeCount > 0)
        xml += "<mergeCells count=\""_L1 + QString::number(m_mergeCount) + "\">"_L1 + m_merges + "</mergeCells>"_L1;
    return package(sheetName, xml + "</worksheet>"_L1);
}

QByteArray buildTableXlsx(const QString &sheetName, const QStringList &headers, const QList<QList<CellValue>> &rows,
                          const QList<double> &widths)
{
    if (rows.size() >= maxRows || headers.size() > maxColumns)
        failTooBig();
    QList<double> columnWidths;
    columnWidths.reserve(headers.size());
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (i < widths.size())
            columnWidths.append(widths[i]);
        else
            columnWidths.append(headers[i].size() >= 12 ? double(headers[i].size() + 4) : 14.0);
    }
    XlsxSheet sheet(columnWidths);
    QList<StyledCell> headerCells;
    for (const QString &header : headers)
        headerCells.append({header, CellStyle::Header});
    sheet.addRow(1, headerCells);
    int row = 1;
    for (const QList<CellValue> &values : rows) {
        QList<StyledCell> cells;
        cells.reserve(values.size());
        for (const CellValue &value : values)
            cells.append({value, CellStyle::Plain});
        sheet.addRow(++row, cells);
    }
    return sheet.workbook(sheetName);
}

} // namespace platform
