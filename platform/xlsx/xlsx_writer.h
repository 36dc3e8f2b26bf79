#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

// The one .xlsx writer: workbooks written as Office Open XML text and packed
// with deflate into a ZIP container, with a fixed stylesheet of seven cell
// formats. Writing throws platform::AppError only when the workbook
// cannot be packed or exceeds the format's limits (1,048,576 rows, 16,384
// columns).
namespace platform {

namespace xlsx_detail {
class Deflater;
struct PackedPart;
} // namespace xlsx_detail

// The fixed cell formats of the stylesheet, by their index.
enum class CellStyle : int {
    Plain = 0,      // Calibri 11
    Bold = 1,       // Calibri 11 bold: detail labels, the ordered quantity of a sure line
    Header = 2,     // Calibri 11 bold on light blue (FFD9E1F2): column headers
    Check = 3,      // Calibri 11 on light yellow (FFFFF2A8): a line to check
    CheckBold = 4,  // Calibri 11 bold on light yellow: the ordered quantity of a line to check
    Title = 5,      // Calibri 14 bold: the subject row of the general layout
    DarkHeader = 6, // Calibri 11 bold white on dark slate (FF1B1E2E): column headers
};

// The most characters (UTF-16 code units) a cell's text may have in Excel; a
// longer text is written cut to this length, its last character "…".
inline constexpr qsizetype maxCellText = 32767;

// One cell value of a table: nothing, a text (an inline string cell) or a
// number (a numeric cell). Item codes are texts even when they are all digits.
using CellValue = std::variant<std::monostate, QString, double>;

struct StyledCell
{
    CellValue value;
    CellStyle style = CellStyle::Plain;
};

struct NamedSheet;

// One worksheet, written row by row in ascending order, and its workbook. Rows
// are deflated as they come: the sheet holds its packed rows and a bounded
// amount of unpacked text, however many rows it gets.
class XlsxSheet
{
public:
    // Column i gets widths[i]; no widths: the default width.
    explicit XlsxSheet(const QList<double> &widths = {});
    XlsxSheet(XlsxSheet &&) noexcept;
    XlsxSheet &operator=(XlsxSheet &&) noexcept;
    ~XlsxSheet();

    // The cells go to columns A, B, … of row `number` (1-based); a title row is 24 points high.
    void addRow(int number, const QList<StyledCell> &cells, bool title = false);
    // Merges a range of cells ("A1:F1").
    void mergeCells(QLatin1StringView range);

    // The workbook of this one sheet; it ends the sheet.
    QByteArray workbook(const QString &sheetName) &&;

private:
    friend QByteArray packWorkbook(std::vector<NamedSheet> sheets);

    // The sheet's text deflated; it ends the sheet.
    xlsx_detail::PackedPart finish();
    // Deflates the unpacked text once there is enough of it.
    void deflatePending();

    std::unique_ptr<xlsx_detail::Deflater> m_part;
    QByteArray m_pending; // sheet text not deflated yet
    QByteArray m_merges;
    int m_mergeCount = 0;
};

struct NamedSheet
{
    QString name; // unique within the workbook
    XlsxSheet sheet;
};

// The workbook of these sheets (at least one) in this order; the first one is
// shown when the workbook opens. It ends the sheets.
QByteArray packWorkbook(std::vector<NamedSheet> sheets);

// A plain table: the headers in row 1 (style Header), data row k in row k + 2
// (style Plain), no title. Column i gets widths[i]; without widths each column
// gets its header's length + 4 when the header has 12 or more characters, else
// 14. Empty values and non-finite numbers write no cell.
QByteArray buildTableXlsx(const QString &sheetName, const QStringList &headers, const QList<QList<CellValue>> &rows,
                          const QList<double> &widths = {});

} // namespace platform
