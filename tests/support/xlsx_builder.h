#pragma once

// .xlsx workbooks made in memory for tests, benchmarks and fuzz seeds.
// Header-only; the user links libzip::zip.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <zip.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace test_support {

// A ZIP archive of the given entries, deflated (fastest level) or stored; its
// bytes depend on the entries only.
inline QByteArray zipEntries(const QList<std::pair<QString, QByteArray>> &entries, bool deflate = true)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw std::runtime_error("zip buffer");
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip open");
    for (const auto &[name, content] : entries) {
        zip_source_t *source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error(zip_strerror(archive));
        zip_set_file_compression(archive, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
        // A fixed time: the same entries always give the same bytes.
        zip_file_set_mtime(archive, zip_uint64_t(index), 1735689600, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error(zip_strerror(archive));
    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        bytes.resize(qsizetype(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

// Column letters of a position from 0: 0 is "A", 26 is "AA".
inline QString columnLetters(int position)
{
    QString letters;
    for (int n = position + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

namespace xlsx_ns {
inline const QByteArray spreadsheetMl = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const QByteArray officeDocument = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const QByteArray relationships = "http://schemas.openxmlformats.org/package/2006/relationships";
} // namespace xlsx_ns

// An XML part: the declaration, then the body.
inline QByteArray xmlPart(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + body;
}

// A worksheet part whose <sheetData> holds the given XML.
inline QByteArray worksheetXml(const QByteArray &sheetData)
{
    return xmlPart("<worksheet xmlns=\"" + xlsx_ns::spreadsheetMl + "\"><sheetData>" + sheetData
                   + "</sheetData></worksheet>");
}

// An .xlsx workbook built in memory. Sheets come from rows of values (texts
// become shared strings, booleans and numbers stay typed, an invalid QVariant is
// no cell) or from raw <sheetData> XML. setPart and removePart replace or drop any
// generated part, to build unusual or broken files.
class XlsxBuilder
{
public:
    XlsxBuilder &addSheet(const QString &name, const QList<QVariantList> &rows)
    {
        QByteArray data;
        for (int r = 0; r < rows.size(); ++r) {
            const QByteArray number = QByteArray::number(r + 1);
            data += "<row r=\"" + number + "\">";
            for (int c = 0; c < rows[r].size(); ++c)
                data += cell(columnLetters(c).toLatin1() + number, rows[r][c]);
            data += "</row>";
        }
        return addSheetXml(name, data);
    }

    // A sheet whose <sheetData> holds the given XML.
    XlsxBuilder &addSheetXml(const QString &name, const QByteArray &sheetData)
    {
        m_sheets.append({name, sheetData});
        return *this;
    }

    XlsxBuilder &setDate1904(bool on)
    {
        m_date1904 = on;
        return *this;
    }

    // The index of a shared string, added when new (for raw sheet XML).
    int sharedString(const QString &text)
    {
        const auto found = m_stringIndex.constFind(text);
        if (found != m_stringIndex.cend())
            return *found;
        m_strings.append(text);
        m_stringIndex.insert(text, int(m_strings.size() - 1));
        return int(m_strings.size() - 1);
    }

    XlsxBuilder &setPart(const QString &path, const QByteArray &content)
    {
        m_overrides.insert(path, content);
        return *this;
    }

    XlsxBuilder &removePart(const QString &path)
    {
        m_overrides.insert(path, std::nullopt);
        return *this;
    }

    // Every part by path, after the overrides.
    QMap<QString, QByteArray> parts() const
    {
        QMap<QString, QByteArray> parts;
        parts.insert(QStringLiteral("[Content_Types].xml"), contentTypes());
        parts.insert(QStringLiteral("_rels/.rels"),
                     xmlPart("<Relationships xmlns=\"" + xlsx_ns::relationships + "\"><Relationship Id=\"rId1\" Type=\""
                             + xlsx_ns::officeDocument
                             + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
        QByteArray sheets;
        QByteArray relationships;
        for (int i = 0; i < m_sheets.size(); ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            sheets += "<sheet name=\"" + m_sheets[i].first.toHtmlEscaped().toUtf8() + "\" sheetId=\"" + n
                + "\" r:id=\"rId" + n + "\"/>";
            relationships += "<Relationship Id=\"rId" + n + "\" Type=\"" + xlsx_ns::officeDocument
                + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
            parts.insert(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), worksheetXml(m_sheets[i].second));
        }
        relationships += "<Relationship Id=\"rIdStrings\" Type=\"" + xlsx_ns::officeDocument
            + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.insert(QStringLiteral("xl/workbook.xml"),
                     xmlPart("<workbook xmlns=\"" + xlsx_ns::spreadsheetMl + "\" xmlns:r=\"" + xlsx_ns::officeDocument
                             + "\">"
                             + (m_date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") + "<sheets>" + sheets
                             + "</sheets></workbook>"));
        parts.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
                     xmlPart("<Relationships xmlns=\"" + xlsx_ns::relationships + "\">" + relationships
                             + "</Relationships>"));
        parts.insert(QStringLiteral("xl/sharedStrings.xml"), sharedStrings());
        for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it) {
            if (it.value())
                parts.insert(it.key(), *it.value());
            else
                parts.remove(it.key());
        }
        return parts;
    }

    // The workbook file.
    QByteArray build(bool deflate = true) const
    {
        QList<std::pair<QString, QByteArray>> entries;
        const QMap<QString, QByteArray> all = parts();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            entries.append({it.key(), it.value()});
        return zipEntries(entries, deflate);
    }

private:
    QByteArray cell(const QByteArray &reference, const QVariant &value)
    {
        const QByteArray start = "<c r=\"" + reference + "\"";
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            return QByteArray();
        case QMetaType::QString:
            return start + " t=\"s\"><v>" + QByteArray::number(sharedString(value.toString())) + "</v></c>";
        case QMetaType::Bool:
            return start + " t=\"b\"><v>" + (value.toBool() ? "1" : "0") + "</v></c>";
        default:
            return start + "><v>" + value.toString().toUtf8() + "</v></c>";
        }
    }

    QByteArray sharedStrings() const
    {
        const QByteArray count = QByteArray::number(m_strings.size());
        QByteArray body = "<sst xmlns=\"" + xlsx_ns::spreadsheetMl + "\" count=\"" + count + "\" uniqueCount=\""
            + count + "\">";
        for (const QString &text : m_strings)
            body += "<si><t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</t></si>";
        return xmlPart(body + "</sst>");
    }

    QByteArray contentTypes() const
    {
        QByteArray body =
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        for (int i = 0; i < m_sheets.size(); ++i)
            body += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(i + 1)
                + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        return xmlPart(body + "</Types>");
    }

    QList<std::pair<QString, QByteArray>> m_sheets; // name, <sheetData> content
    QStringList m_strings;
    QHash<QString, int> m_stringIndex;
    bool m_date1904 = false;
    QMap<QString, std::optional<QByteArray>> m_overrides; // nothing: the part is left out
};

} // namespace test_support
