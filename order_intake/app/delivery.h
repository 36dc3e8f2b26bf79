#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Delivery dates that customers write in their orders ("αύριο", "για Τρίτη",
// "παράδοση 12/3") and the short forms of a delivery date. Pure functions.
namespace order_intake {

struct DeliveryCue
{
    QDate date;   // local calendar date
    QString line; // the line that named it, trimmed
};

// The delivery date named by the first line that names one, counted from the
// local calendar day of the reference time; nothing when no line names one.
std::optional<DeliveryCue> deliveryDate(const QStringList &lines, const QDateTime &reference);

// Weekday name and dd/mm, such as "Τρίτη 04/03"; empty for an invalid date.
QString deliveryText(QDate date);

// dd/mm/yyyy, such as "04/03/2025"; empty for an invalid date.
QString deliveryDmy(QDate date);

} // namespace order_intake
