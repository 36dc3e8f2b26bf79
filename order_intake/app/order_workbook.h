#pragma once

#include "order_intake/engine/row.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <variant>

// The application's own .xlsx writer: one-sheet workbooks written as Office Open
// XML text and packed with deflate into a ZIP container. Every workbook the
// application writes goes through it: orders in the general layout or an ERP
// column layout, and plain tables (picking lists, ERP tables). Every text in
// the workbooks is a fixed Greek text. Pure functions; the builders throw
// platform::AppError only when the workbook cannot be packed or exceeds the
// format's limits (1,048,576 rows, 16,384 columns).
namespace order_intake {

// The fixed cell formats of the stylesheet, by their index.
enum class CellStyle : int {
    Plain = 0,      // Calibri 11
    Bold = 1,       // Calibri 11 bold: detail labels, the ordered quantity of a sure line
    Header = 2,     // Calibri 11 bold on light blue (FFD9E1F2): column headers
    Check = 3,      // Calibri 11 on light yellow (FFFFF2A8): a line to check
    CheckBold = 4,  // Calibri 11 bold on light yellow: the ordered quantity of a line to check
    Title = 5,      // Calibri 14 bold: the subject row of the general layout
};

// One cell value of a table: nothing, a text (an inline string cell) or a
// number (a numeric cell). Item codes are texts even when they are all digits.
using CellValue = std::variant<std::monostate, QString, double>;

// One labelled detail of the general layout ("Πελάτης" → the customer name).
struct OrderDetail
{
    QString label;
    QString value;

    bool operator==(const OrderDetail &) const = default;
};

// One column of an ERP layout: the key that gives each line's value (one of
// the fourteen keys below, or a detail key) and the header text.
struct ErpColumn
{
    QString key;
    QString header;

    bool operator==(const ErpColumn &) const = default;
};

// The details of an ERP layout by key: "date" (the message date as ISO 8601
// date-time text), "customerCode", "customer", "afm", "orderNo", "salesName",
// "note" (the subject) and "delivery" (dd/mm/yyyy or empty).
using ErpDetails = QMap<QString, QString>;

// The detail pairs of the general layout, in this order: "Θέμα" (subject),
// "Κωδικός πελάτη", "Πελάτης", "Email" (sender address), "Ημερομηνία" (the
// message date as dd/MM/yyyy HH:mm in local time), "Αρ. παραγγελίας",
// "Παράδοση" (only when the delivery text is not empty) and "Πωλητής".
QList<OrderDetail> orderInfo(const QString &customerName, const QString &customerCode, const QDateTime &messageDate,
                             const QString &delivery, const QString &sender, const QString &orderNo,
                             const QString &salesName, const QString &subject);

// The general layout, sheet "Παραγγελία": a first "Θέμα" detail becomes the
// title row (A1 merged over A1:F1, "(χωρίς θέμα)" when empty), every other
// detail a label/value row; one empty row, the headers "Κωδικός", "Όνομα",
// "Τεμάχια", "Κιβώτια", "Τεμ/κιβ", "Κείμενο email" and one row per line. A
// line scored below 90 is yellow; the quantity of the line's unit is bold.
QByteArray buildOrderXlsx(const QList<OrderDetail> &details, const QList<Row> &lines);

// The column list of the settings `excelFormat` and `excelColumns`: the fixed
// columns of "softone", "entersoft" and "epsilon"; for "custom" the listed keys
// that are among the fourteen line keys, each with its default header (unknown
// keys dropped, repeats kept); empty for "general" and any other value, which
// means the general layout.
//
// The fourteen keys and their default headers: "date" "Ημερομηνία",
// "customerCode" "Κωδικός πελάτη", "customer" "Πελάτης", "afm" "ΑΦΜ",
// "orderNo" "Αρ. παραγγελίας", "delivery" "Ημερομηνία παράδοσης", "itemCode"
// "Κωδικός είδους", "itemName" "Περιγραφή είδους", "pieces" "Τεμάχια", "boxes"
// "Κιβώτια", "qty" "Ποσότητα όπως γράφτηκε", "unit" "Μονάδα", "salesName"
// "Πωλητής", "note" "Σχόλιο".
QList<ErpColumn> erpColumns(const QString &excelFormat, const QStringList &excelColumns);

// An ERP layout: one header row and one row per line, sheet "Παραγγελία",
// default widths. "date" columns hold the detail "date" as dd/MM/yyyy (the
// current local day when it is missing or not a date-time); "itemCode",
// "itemName", "pieces", "boxes", "qty" and "unit" come from the line; any other
// key takes the detail of that key, or nothing.
QByteArray buildErpXlsx(const QList<ErpColumn> &columns, const ErpDetails &details, const QList<Row> &lines);

// A plain table: the headers in row 1 (style Header), data row k in row k + 2
// (style Plain), no title. Column i gets widths[i]; without widths each column
// gets its header's length + 4 when the header has 12 or more characters, else
// 14. Empty values and non-finite numbers write no cell.
QByteArray buildTableXlsx(const QString &sheetName, const QStringList &headers, const QList<QList<CellValue>> &rows,
                          const QList<double> &widths = {});

// "<customer> - dd-MM-yyyy.xlsx": the customer name without the characters
// \ / : * ? " < > |, trimmed, at most 60 characters, or "Άγνωστος πελάτης" when
// nothing remains; the date is the message date's local calendar day.
QString exportFileName(const QString &customerName, const QDateTime &messageDate);

} // namespace order_intake
