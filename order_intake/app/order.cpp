/*
 * Fills an order from a repeat's stored JSON and counts the rows still needing a check. The item
 * must have been read into order.mail first, because the rebuilt rows take their source text from
 * its lines.
 */
#include "order_intake/app/order.h"

#include "order_intake/engine/customers.h"
#include "platform/json/json_text.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// A missing key reads as empty text.
QString textOf(const QJsonObject &data, const QString &key)
{
    const QJsonValue value = data.value(key);
    return value.isUndefined() ? QString() : platform::jsonTextForm(value);
}

} // namespace

qsizetype Order::toCheck() const
{
    // Strictly below: a score of exactly 90 is not counted.
    return std::count_if(rows.cbegin(), rows.cend(), [](const Row &row) { return row.score < sureScore; });
}

void takeRepeat(Order &order, const QJsonObject &data, const Customers *customers)
{
    const QString code = textOf(data, u"cc"_s);
    std::optional<Customer> listed;
    // An empty code is never looked up, so it cannot match a listed customer whose code is empty.
    if (!code.isEmpty() && customers) {
        const QList<Customer> &list = customers->list();
        const auto found = std::find_if(list.cbegin(), list.cend(),
                                        [&code](const Customer &customer) { return customer.code == code; });
        if (found != list.cend())
            listed = *found;
    }
    // Only a JSON true counts for "suite", not 1 or "true".
    if (listed)
        order.customer = listed;
    else if (data.value(u"suite"_s) == QJsonValue(true))
        order.customer = Customer{code, textOf(data, u"c"_s)};
    order.customerSure = true;

    order.rows.clear();
    const QJsonArray entries = data.value(u"rows"_s).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonArray cells = entry.toArray(); // empty for anything but a list
        if (cells.size() < 4)
            continue;
        Row row;
        row.src = order.mail.lines.value(order.rows.size());
        row.code = platform::jsonTextForm(cells.at(0));
        row.name = platform::jsonTextForm(cells.at(1));
        row.qty = platform::jsonTextForm(cells.at(2));
        row.unit = platform::jsonTextForm(cells.at(3));
        // The full score keeps repeated rows out of toCheck.
        row.score = 100;
        row.how = u"επανάληψη"_s;
        order.rows.append(row);
    }
}

} // namespace order_intake
