#pragma once

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The file side of the business import: CSV bytes to a table of texts, the
// guessed column of each business field, and the rows sent to the backend.
namespace prospecting {

// Lower case, then the accented Greek vowels and the final sigma folded to
// plain letters (ΆΛΦΑ Σίσυφος -> αλφα σισυφοσ). Does not trim.
QString foldGreek(const QString &text);

struct CsvTable
{
    QStringList header;      // the first non-empty row
    QList<QStringList> rows; // the following non-empty rows, any length
};

// The importable fields, in the order their columns are guessed.
enum class CsvField { name, category, area, address, lat, lng, phone, email, website };

QList<CsvField> csvFields();
// The field's key in an import row ("name", ...).
QString csvFieldKey(CsvField field);
// The Greek label, through tr().
QString csvFieldLabel(CsvField field);

// Field to zero-based column, in the order the fields were mapped.
using CsvMapping = QList<std::pair<CsvField, int>>;
// Field key to a non-empty text.
using CsvImportRow = QMap<QString, QString>;

// The bounds of an import file, far above any list of businesses; past any of
// them the file is refused with a FormatError that names the bound.
inline constexpr qsizetype maxCsvBytes = 32LL << 20;
inline constexpr qsizetype maxCsvRows = 100000; // besides the header
inline constexpr qsizetype maxCsvColumns = 200;
inline constexpr qsizetype maxCsvCells = 2000000;
inline constexpr qsizetype maxCsvFieldLength = 10000;

// UTF-8 (a leading byte-order mark dropped); bytes that are not valid UTF-8
// are read as Windows-1253, its undefined bytes as the characters of the same
// number. Fails for more than maxCsvBytes.
QString decodeCsvBytes(QByteArrayView bytes);

// Fields separated by the most frequent of ";", "," and tab on the first
// non-empty line (";" on a tie), double quotes around a field holding
// separators, quotes or line breaks, every field trimmed and blank rows
// dropped. Fails past the rows, columns, cells or field length above.
CsvTable parseCsv(const QString &text);

// Each field, in order, takes the first free column whose folded header
// equals or begins with one of the field's aliases.
CsvMapping guessMapping(const QStringList &header);

// One import row per table row; with a default category, rows without a
// category of their own take it.
QList<CsvImportRow> buildRows(const CsvTable &table, const CsvMapping &mapping,
                              const std::optional<QString> &defaultCategory);

} // namespace prospecting
