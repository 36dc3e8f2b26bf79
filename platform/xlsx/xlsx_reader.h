#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reading .xlsx workbooks (Office Open XML) into plain texts. Every cell becomes
// text: strings as written, booleans as "True" and "False", numbers in a plain
// form and cells with a date format as "YYYY-MM-DD HH:MM:SS".
//
// Workbooks come from outside, so reading is bounded: at most 1,048,576 rows and
// 16,384 columns per sheet (the format's own limits), 4,194,304 cells and as many
// shared strings per read, 128 MiB unpacked per part and 256 MiB in all, and a
// table's header texts of at most 1,024 characters. Every failure throws
// FormatError with a Greek message.
namespace platform {

// The first sheet of a workbook as a table: the first non-blank row names the
// columns, the non-blank rows after it are the data.
struct Sheet
{
    // The column names in column order, all distinct.
    QStringList columns;
    // Each row's cell texts in column order. A row ends at its last stored
    // cell, so it may be shorter than columns: the cells past it are empty, and
    // QStringList::value gives "" for them (and for position -1).
    QList<QStringList> rows;

    // The text of a row's cell in the named column; "" for a missing cell, row
    // or column.
    QString cell(qsizetype row, QStringView column) const { return rows.value(row).value(columns.indexOf(column)); }
};

// One sheet's cell texts by row and by column position from column A. A row is
// as long as its last stored cell; missing cells in between are empty texts.
using Grid = QList<QStringList>;

// The first sheet as a table. Fails with "Το αρχείο Excel δεν έχει φύλλο." when
// the workbook lists no sheet, and with "Το αρχείο Excel έχει επικεφαλίδα
// στήλης μεγαλύτερη από 1.024 χαρακτήρες." when a header text is longer.
Sheet readXlsx(const QByteArray &bytes);

// Every sheet as a grid, in workbook order; empty when the workbook lists no sheet.
QList<Grid> readXlsxGrids(const QByteArray &bytes);

// Building blocks, public for the tests' cross-checks.
namespace xlsx_detail {

struct GridsRead
{
    QList<Grid> grids;
    int partsInPieces = 0; // sheets and shared strings parsed in pieces
};

// readXlsxGrids parsing the sheets and shared strings of at least twice
// pieceBytes in pieces of about that size on several threads where that gives
// the same as parsing them whole (0: always whole).
GridsRead readXlsxGrids(const QByteArray &bytes, qsizetype pieceBytes);

} // namespace xlsx_detail

} // namespace platform
