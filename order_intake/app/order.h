#pragma once

#include "order_intake/engine/customer.h"
#include "order_intake/engine/row.h"
#include "order_intake/mail/model.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace order_intake {

class Customers;

// A line scored below this is one the clerk should check.
constexpr int sureScore = 90;

// An incoming item opened as an order: the item as read, its customer, order
// number and delivery date, and the scored lines the clerk reviews.
struct Order
{
    MailHeader header; // the listed item; its id tells what kind of item it is
    MailRead mail;     // the item as read
    // Need not be in the customer list: a guess may be named after the sender.
    std::optional<Customer> customer;
    // Recognised for certain, repeated or chosen by the clerk; false for a guess.
    bool customerSure = false;
    QString orderNo; // the customer's own order number, "" when none
    QList<Row> rows; // in message order
    std::optional<QDate> delivery;
    QString deliveryLine; // the line that named the delivery date, trimmed

    // The latest analysis started on this order; an older one drops its rows.
    quint64 analysis = 0;

    // Rows scored below sureScore.
    qsizetype toCheck() const;
};

// Takes over a repeat order's stored data (the JSON object of its repeat file):
// the customer of its "cc" code from the list (for a transferred order, a new
// one named "c" when the list lacks it; otherwise the guessed one stays), sure
// in every case, and one row per entry of "rows" that lists at least code,
// name, quantity and unit, as repeated, without totals. A row's source text is
// the read item's line at the same position.
void takeRepeat(Order &order, const QJsonObject &data, const Customers *customers);

} // namespace order_intake
