#pragma once

#include "order_intake/app/order_stats.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Picking lists for the warehouse: the items of one day's orders added up per
// item, with what each customer gets, as a workbook or a printable HTML page.
// Pure functions.
namespace order_intake {

// One item of a picking list.
struct PickLine
{
    QString code;
    QString name;      // from the first item of the code met
    double pieces = 0; // total of the day
    // Pieces per customer name, in order of first appearance.
    QList<std::pair<QString, double>> byCustomer;

    bool operator==(const PickLine &) const = default;
};

// Pieces per box of an item code; nothing when the catalogue does not know it.
using PerBoxOf = std::function<std::optional<double>(const QString &code)>;

// The records whose local calendar day is the day, in record order: the
// delivery day when byDelivery is set (records without one are left out),
// else the day they were recorded.
QList<OrderStat> ordersOn(const QList<OrderStat> &records, QDate day, bool byDelivery);

// The items of ordersOn added up per code, sorted by code as text; a record
// without a customer name counts under "Άγνωστος πελάτης".
QList<PickLine> pickList(const QList<OrderStat> &records, QDate day, bool byDelivery);

// dd/MM/yyyy.
QString pickDate(QDate day);

// Pieces in boxes with one decimal (halves away from zero); nothing when
// pieces per box are unknown or not above 0.
std::optional<double> pickBoxes(double pieces, std::optional<double> perBox);

// 12 for a whole number, else one decimal with a decimal comma (1,5).
QString pickNum(double value);

// "name (quantity)" per customer, most pieces first, joined by ", "; the
// quantities are boxes when the pieces per box are known, else pieces.
QString pickCustomers(const PickLine &line, std::optional<double> perBox);

// "Λίστα συλλογής dd-MM-yyyy.<extension>".
QString pickFileName(QDate day, const QString &extension);

// The workbook of the list: sheet "Λίστα συλλογής", columns code, item, boxes,
// pieces and customers.
QByteArray pickXlsx(const QList<PickLine> &lines, const PerBoxOf &perBoxOf);

// The list as an HTML page that opens the print dialogue when it loads; every
// inserted text is escaped.
QString pickHtml(QDate day, const QList<PickLine> &lines, int orders, int customers, const PerBoxOf &perBoxOf,
                 const QString &companyName, bool byDelivery);

} // namespace order_intake
