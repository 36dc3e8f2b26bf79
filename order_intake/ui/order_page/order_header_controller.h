#pragma once

#include "order_intake/engine/customer.h"
#include "order_intake/engine/row.h"
#include "order_intake/ui/order_page/order_flow_ui.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace order_intake {

class OrderPageController;
struct Order;

// Whose order it is and when it is delivered: the customer chosen in the desk
// field (remembered for the sender) or in the customer picker, which matches
// the order's lines again for that customer, and the delivery date. Before a
// new match would drop the rows the clerk changed, it asks whether to match
// again, keep the rows, or leave the customer as it was. The page's
// controller and UI outlive it.
class OrderHeaderController : public QObject
{
    Q_OBJECT

public:
    static constexpr int optionLimit = 200;
    static constexpr int daysBack = 7;
    static constexpr int daysAhead = 90;

    OrderHeaderController(OrderPageController &page, OrderFlowUi &ui, QObject *parent = nullptr);

    OrderPageController &page() const { return m_page; }
    // The note left by the last customer chosen in the desk field; empty before.
    const QString &hint() const { return m_hint; }

    // The customers the desk field offers for its text, in list order: the
    // first ones for an empty text or the order's customer's name, else those
    // whose code and name contain the text (accents and case ignored).
    QList<Customer> options(const QString &text);
    // The rows differ from what the last match gave them.
    bool handChanged() const;

    // A customer chosen in the desk field: remembered for the sender when the
    // address allows it, then the lines matched again.
    QCoro::Task<> chooseCustomer(Customer customer);
    // The customer picker of the tablet and phone; not remembered.
    QCoro::Task<> pickCustomer();
    // The delivery calendar; a date picked (or removed) is the clerk's own.
    QCoro::Task<> pickDelivery();

    // first..last around today; it opens on the order's date, else tomorrow,
    // held within them.
    static DeliveryCalendar calendarFor(std::optional<QDate> date, QDate today);
    // "Παράδοση: Τρίτη 04/03", or "Παράδοση: —" without a date.
    static QString deliveryLabel(const Order &order);
    static QString deliveryTip(const Order &order);

Q_SIGNALS:
    // The customer, the hint or the delivery date changed, or a choice was
    // given up (the field shows the order's customer again).
    void changed();

private:
    QCoro::Task<> setCustomer(Customer customer, bool remember);
    // Takes the order's rows as the last match gave them, once per order.
    void follow();

    OrderPageController &m_page;
    OrderFlowUi &m_ui;
    QString m_hint;
    std::shared_ptr<Order> m_followed;
    QList<Row> m_matched;
    QStringList m_keys; // norm of "code name" of the state's customers, at their positions
    bool m_keysRead = false;
};

} // namespace order_intake
