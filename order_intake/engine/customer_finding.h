#pragma once

#include "order_intake/engine/customer.h"

#include <QStringList>

#include <optional>

namespace order_intake {

class Customers;
class Store;

// A guessed customer, and whether the guess is sure enough not to ask.
struct CustomerGuess
{
    std::optional<Customer> customer;
    bool sure = false;
    bool operator==(const CustomerGuess &) const = default;
};

// The sender's side of a message.
struct MessageHeader
{
    QString email;
    QString name;
    QString subject;
};

// Who sent the order: our own workbook coming back, a remembered sender, the
// customer file's addresses and VAT numbers, then fuzzy names.
CustomerGuess findCustomer(const MessageHeader &header, const QString &text, const Customers *customers,
                           const Store &store);

// The customer's own order number from the first text that has one, or "".
QString findOrderNo(const QStringList &texts);

} // namespace order_intake
