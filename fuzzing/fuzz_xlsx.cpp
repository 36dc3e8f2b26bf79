// The workbook reader on arbitrary input. An input that starts like a ZIP archive
// ("PK") is read as it is. Any other input is split at 0x01 bytes into the sheet,
// shared strings, styles, workbook and relationships parts of a workbook, stored
// uncompressed, so that mutations reach the XML past the archive's checksums.
// Seed with real workbooks and with parts joined by 0x01; fuzz_xlsx.dict helps.
// Every input is also read with its parts parsed in small pieces, which must
// give the same grids or the same failure.
#include "platform/errors/format_error.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/xlsx_builder.h"

#include <QByteArrayList>
#include <QStringList>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QByteArray workbook = input;
    if (!input.startsWith("PK")) {
        static const QStringList paths = {
            QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/sharedStrings.xml"),
            QStringLiteral("xl/styles.xml"), QStringLiteral("xl/workbook.xml"),
            QStringLiteral("xl/_rels/workbook.xml.rels")};
        const QByteArrayList parts = input.split('\x01');
        QList<std::pair<QString, QByteArray>> entries;
        for (qsizetype i = 0; i < parts.size() && i < paths.size(); ++i)
            entries.append({paths[i], parts[i]});
        workbook = test_support::zipEntries(entries, false);
    }
    try {
        platform::readXlsx(workbook);
    } catch (const platform::FormatError &) {
    }
    // Parts parsed in small pieces must give what they give parsed whole.
    const auto read = [&](qsizetype pieceBytes) {
        try {
            return std::pair(platform::xlsx_detail::readXlsxGrids(workbook, pieceBytes).grids, QString());
        } catch (const platform::FormatError &error) {
            return std::pair(QList<platform::Grid>(), error.message());
        }
    };
    if (read(0) != read(qsizetype(1 + size % 61)))
        std::abort();
    return 0;
}
