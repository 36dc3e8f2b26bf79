#pragma once

#include "order_intake/engine/row.h"
#include "platform/xlsx/xlsx_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Order workbooks in the general layout or an ERP column layout, written by the
// one workbook writer. Every text in the workbooks is a fixed Greek text. Pure
// functions; the builders throw platform::AppError only when the workbook
// cannot be packed or exceeds the format's limits.
namespace order_intake {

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

// An ERP's fixed layout: its key in `excelFormat`, its label and its columns.
struct ErpLayout
{
    QString key;
    QString label;
    QList<ErpColumn> columns;
};

// "softone", "entersoft" and "epsilon", in this order.
const QList<ErpLayout> &erpLayouts();

// The fourteen line keys an own layout can use, in order, with their default
// headers: "date" "Ημερομηνία", "customerCode" "Κωδικός πελάτη", "customer"
// "Πελάτης", "afm" "ΑΦΜ", "orderNo" "Αρ. παραγγελίας", "delivery" "Ημερομηνία
// παράδοσης", "itemCode" "Κωδικός είδους", "itemName" "Περιγραφή είδους",
// "pieces" "Τεμάχια", "boxes" "Κιβώτια", "qty" "Ποσότητα όπως γράφτηκε",
// "unit" "Μονάδα", "salesName" "Πωλητής", "note" "Σχόλιο".
const QList<ErpColumn> &lineColumns();

// The column list of the settings `excelFormat` and `excelColumns`: the fixed
// columns of an ERP layout; for "custom" the listed keys that are among the
// line keys, each with its default header (unknown keys dropped, repeats
// kept); empty for "general" and any other value, which means the general layout.
QList<ErpColumn> erpColumns(const QString &excelFormat, const QStringList &excelColumns);

// An ERP layout: one header row and one row per line, sheet "Παραγγελία",
// default widths. "date" columns hold the detail "date" as dd/MM/yyyy (the
// current local day when it is missing or not a date-time); "itemCode",
// "itemName", "pieces", "boxes", "qty" and "unit" come from the line; any other
// key takes the detail of that key, or nothing.
QByteArray buildErpXlsx(const QList<ErpColumn> &columns, const ErpDetails &details, const QList<Row> &lines);

// "<customer> - dd-MM-yyyy.xlsx": the customer name without the characters
// \ / : * ? " < > |, trimmed, at most 60 characters, or "Άγνωστος πελάτης" when
// nothing remains; the date is the message date's local calendar day.
QString exportFileName(const QString &customerName, const QDateTime &messageDate);

} // namespace order_intake
