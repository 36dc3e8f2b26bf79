// CSV files of businesses as the import reads them: decoding, parsing, column
// guessing and the import rows.
#include "platform/errors/format_error.h"
#include "prospecting/core/csv_import.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const prospecting::CsvTable table = prospecting::parseCsv(prospecting::decodeCsvBytes(input));
        prospecting::buildRows(table, prospecting::guessMapping(table.header), QStringLiteral("x"));
    } catch (const platform::FormatError &) {
        // Past a bound of the import.
    }
    return 0;
}
