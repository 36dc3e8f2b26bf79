#pragma once

// Independent readings of a written workbook: SheetJS under Node (the folder
// XLSX_CHECK_DIR, set by the tests' CMakeLists), the raw ZIP entries and the
// cells of the sheet part with their style numbers. Header-only; the user links
// libzip::zip.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>
#include <optional>

namespace test_support {

// What SheetJS read: the sheets as printed by read_cells.js, or why it failed.
struct SheetJsReading
{
    QJsonArray sheets;
    QString failure; // empty when the reading worked
};

inline SheetJsReading readWithSheetJs(const QByteArray &bytes)
{
    const QString folder = QStringLiteral(XLSX_CHECK_DIR);
    if (!QDir(folder + QStringLiteral("/node_modules/xlsx")).exists())
        return {{}, QStringLiteral("SheetJS is not installed: run npm ci in ") + folder};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {{}, QStringLiteral("cannot write ") + path};
    file.close();
    QProcess node;
    node.start(QStringLiteral("node"), {folder + QStringLiteral("/read_cells.js"), path});
    if (!node.waitForFinished(60000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0)
        return {{}, QStringLiteral("node failed: ") + QString::fromUtf8(node.readAllStandardError())};
    const QJsonDocument document = QJsonDocument::fromJson(node.readAllStandardOutput());
    if (!document.isArray())
        return {{}, QStringLiteral("node printed no JSON array")};
    return {document.array(), {}};
}

struct ZipEntry
{
    QString name;
    bool deflated = false;
    QByteArray bytes;
};

// Every entry of the archive in archive order; empty when it does not open.
inline QList<ZipEntry> zipEntriesOf(const QByteArray &archiveBytes)
{
    QList<ZipEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(archiveBytes.constData(), zip_uint64_t(archiveBytes.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        ZipEntry entry{QString::fromUtf8(stat.name), stat.comp_method == ZIP_CM_DEFLATE, {}};
        entry.bytes.resize(qsizetype(stat.size));
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file) {
            zip_fread(file, entry.bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries.append(entry);
    }
    zip_discard(archive);
    return entries;
}

// One <c> element of the sheet part.
struct RawCell
{
    int style = 0;
    QString type;  // "inlineStr", or empty for a number or an empty cell
    QString value; // the <t> or <v> text
    bool operator==(const RawCell &) const = default;
};

// The sheet part's cells by reference, with its merges and row heights.
struct RawSheet
{
    QMap<QString, RawCell> cells;
    QStringList merges;
    QMap<int, QString> heights; // row number -> ht
    QStringList rows;           // the r of every row element, in order
    QString failure;            // the XML error, if any
};

inline RawSheet rawSheetOf(const QByteArray &archiveBytes)
{
    RawSheet sheet;
    QByteArray xml;
    for (const ZipEntry &entry : zipEntriesOf(archiveBytes)) {
        if (entry.name == QStringLiteral("xl/worksheets/sheet1.xml"))
            xml = entry.bytes;
    }
    QXmlStreamReader reader(xml);
    QString ref;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = reader.attributes();
        const auto name = reader.name();
        if (name == QStringLiteral("row")) {
            sheet.rows.append(attributes.value(QStringLiteral("r")).toString());
            if (attributes.hasAttribute(QStringLiteral("ht")))
                sheet.heights.insert(attributes.value(QStringLiteral("r")).toInt(),
                                     attributes.value(QStringLiteral("ht")).toString());
        } else if (name == QStringLiteral("c")) {
            ref = attributes.value(QStringLiteral("r")).toString();
            sheet.cells.insert(ref, {attributes.value(QStringLiteral("s")).toInt(),
                                     attributes.value(QStringLiteral("t")).toString(), {}});
        } else if (name == QStringLiteral("t") || name == QStringLiteral("v")) {
            sheet.cells[ref].value = reader.readElementText();
        } else if (name == QStringLiteral("mergeCell")) {
            sheet.merges.append(attributes.value(QStringLiteral("ref")).toString());
        }
    }
    if (reader.hasError() || xml.isEmpty())
        sheet.failure = xml.isEmpty() ? QStringLiteral("no sheet part") : reader.errorString();
    return sheet;
}

} // namespace test_support
