/*
 * Changes whose order it is and when it is delivered. Each action holds the page's order, waits
 * for the screen's answer, writes to the order, emits changed() for the views and at its end
 * touches the state's open-order area. follow() keeps a copy of the rows as first seen, which
 * setCustomer() renews after a new match; handChanged() compares with it to decide whether the
 * clerk must be asked. Every wait goes through a LifetimeGuard, so an empty outer result means the
 * controller is gone and nothing of it may be used.
 */
#include "order_intake/ui/order_page/order_header_controller.h"

#include "order_intake/app/delivery.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/engine/text.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "platform/concurrency/lifetime_guard.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Whether to match the rows again for the customer, keep them, or give up.
Question changesQuestion(const QString &customer)
{
    Question question;
    question.kind = Question::Kind::changes;
    question.title = order_intake::tr(u"Αλλαγή πελάτη"_s);
    question.text = trf(u"Με τον πελάτη «{0}» οι γραμμές αντιστοιχίζονται ξανά από το email και χάνονται οι "
                        u"αλλαγές που κάνατε σε αυτές.\n\nΝα γίνει νέα αντιστοίχιση ή να μείνουν οι γραμμές "
                        u"όπως είναι;"_s,
                        {customer});
    // setCustomer() reads the answer by its position: 0 gives up, 1 keeps the rows, 2 matches
    // again. Change the order only together with that code.
    question.answers = QStringList{order_intake::tr(u"Άκυρο"_s), order_intake::tr(u"Κράτα τις γραμμές"_s),
                                   order_intake::tr(u"Νέα αντιστοίχιση"_s)};
    return question;
}

} // namespace

OrderHeaderController::OrderHeaderController(OrderPageController &page, OrderFlowUi &ui, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_ui(ui)
{
    connect(&page, &OrderPageController::changed, this, &OrderHeaderController::follow);
    // Only marks the keys as stale; options() builds them again at the next search.
    connect(&page.state(), &AppState::catalogueChanged, this, [this] { m_keysRead = false; });
    // The page may have its order already, in which case no signal would announce it.
    follow();
}

void OrderHeaderController::follow()
{
    // The page's signal also comes for changes within the same order. Copying the rows again then
    // would take the clerk's edits for the match's own, and they would be lost without a question.
    // Holding the order itself, not just its address, keeps a later order from being mistaken for
    // it.
    const std::shared_ptr<Order> &order = m_page.order();
    if (!order || order == m_followed)
        return;
    m_followed = order;
    m_matched = order->rows;
    Q_EMIT changed();
}

bool OrderHeaderController::handChanged() const
{
    const std::shared_ptr<Order> &order = m_page.order();
    if (!order)
        return false;
    // Settles added and removed rows, and keeps the positions below within both lists.
    if (order->rows.size() != m_matched.size())
        return true;
    for (qsizetype at = 0; at < m_matched.size(); ++at) {
        // Rows are compared by their saved form, so an edit that was put back counts as no change.
        if (order->rows.at(at).toJson() != m_matched.at(at).toJson())
            return true;
    }
    return false;
}

QList<Customer> OrderHeaderController::options(const QString &text)
{
    const std::optional<Customers> &customers = m_page.state().customers;
    if (!customers)
        return {};
    const QList<Customer> &list = customers->list();
    const std::shared_ptr<Order> &order = m_page.order();
    const QString query = norm(text);
    // The field normally holds the name of the order's customer. Searching for it would offer
    // little but that customer, so the start of the list is shown as for an empty text.
    if (query.isEmpty() || (order && order->customer && text == order->customer->name))
        return list.first(qMin(list.size(), qsizetype(optionLimit)));
    // The keys sit at their customers' positions, so they must be built from the very list
    // searched below; a catalogue change clears the flag.
    if (!m_keysRead) {
        m_keys.clear();
        m_keys.reserve(list.size());
        for (const Customer &customer : list)
            m_keys.append(norm(QString(customer.code + u' ' + customer.name)));
        m_keysRead = true;
    }
    QList<Customer> found;
    // Stops at the limit, so a short query over a large file gives its first 200 matches.
    for (qsizetype at = 0; at < list.size() && found.size() < optionLimit; ++at) {
        if (m_keys.at(at).contains(query))
            found.append(list.at(at));
    }
    return found;
}

QCoro::Task<> OrderHeaderController::chooseCustomer(Customer customer)
{
    return setCustomer(std::move(customer), true);
}

QCoro::Task<> OrderHeaderController::pickCustomer()
{
    if (!m_page.order())
        co_return;
    const std::optional<Customers> &customers = m_page.state().customers;
    // A copy for the picker to keep, as the state's customers can be replaced while it is open.
    // Without a customers file it opens on an empty list.
    QList<Customer> list;
    if (customers)
        list = customers->list();
    const platform::LifetimeGuard alive(this);
    // The outer level is empty when the controller went during the wait, the inner one when the
    // picker was left without a choice.
    const std::optional<std::optional<Customer>> chosen = co_await alive(m_ui.pickCustomer(list));
    if (!chosen || !*chosen)
        co_return;
    co_await setCustomer(**chosen, false);
}

QCoro::Task<> OrderHeaderController::setCustomer(Customer customer, bool remember)
{
    // An own share of the order: the page can let go of it or take another while the waits below
    // last.
    const std::shared_ptr<Order> order = m_page.order();
    if (!order)
        co_return;
    AppState &state = m_page.state();
    const platform::LifetimeGuard alive(this);
    // A repeated or transferred order keeps its rows whatever the customer.
    bool matchAgain = !AppState::isRepeat(order->header.id);
    if (matchAgain && handChanged()) {
        const std::optional<int> answer = co_await alive(m_ui.question(changesQuestion(customer.name)));
        if (!answer)
            co_return;
        // Closing the question gives -1 and the cancel button 0; both give up before anything is
        // written.
        if (*answer <= 0) {
            // The customer stays; the field shows it again.
            Q_EMIT changed();
            co_return;
        }
        matchAgain = *answer == 2;
    }
    // Written before reanalyze(), which is handed only the order and no customer.
    order->customer = customer;
    order->customerSure = true;
    if (remember) {
        const std::optional<bool> kept = co_await alive(state.confirmCustomer(*order));
        if (!kept)
            co_return;
        m_hint = order_intake::tr(*kept ? u"✔ αποθηκεύτηκε για αυτό το email"_s : u"✔ ορίστηκε"_s);
    }
    // Emitted before the match, so the new customer and the hint show while it still runs.
    Q_EMIT changed();
    if (matchAgain) {
        // On failure the customer stays chosen over the old rows.
        const std::optional<std::optional<std::monostate>> matched = co_await alive(
            showingFailure(this, m_ui, order_intake::tr(u"Πελάτης"_s),
                           u"Οι γραμμές δεν αντιστοιχίστηκαν ξανά για τον νέο πελάτη: {0}"_s, state.reanalyze(order)));
        // Empty outside when the controller is gone, inside when the match failed, which
        // showingFailure() has then already reported.
        if (!matched || !*matched)
            co_return;
        // Had the page moved to another order meanwhile, these rows would be the wrong ones to
        // compare that order with.
        if (order == m_page.order())
            m_matched = order->rows;
    }
    state.touch(AppState::Area::openOrder);
}

// With today 4 March 2025 the calendar runs from 25 February to 2 June. An order dated 10 June
// opens it on 2 June, one without a date on 5 March.
DeliveryCalendar OrderHeaderController::calendarFor(std::optional<QDate> date, QDate today)
{
    DeliveryCalendar calendar;
    calendar.first = today.addDays(-daysBack);
    calendar.last = today.addDays(daysAhead);
    calendar.start = std::clamp(date.value_or(today.addDays(1)), calendar.first, calendar.last);
    calendar.hasDate = date.has_value();
    return calendar;
}

QCoro::Task<> OrderHeaderController::pickDelivery()
{
    const std::shared_ptr<Order> order = m_page.order();
    if (!order)
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<PickedDate>> picked =
        co_await alive(m_ui.pickDate(calendarFor(order->delivery, QDate::currentDate())));
    // Three levels: no controller any more, a calendar closed without a choice, and the date
    // itself, which is empty when the cancel button asked for none.
    if (!picked || !*picked)
        co_return;
    const PickedDate &date = **picked;
    // Cancelling the calendar of an order without a date changes nothing.
    if (!date && !order->delivery)
        co_return;
    order->delivery = date;
    // The line quoted from the mail no longer explains the date; with it cleared, deliveryTip()
    // says that the clerk set it.
    order->deliveryLine.clear();
    Q_EMIT changed();
    m_page.state().touch(AppState::Area::openOrder);
}

QString OrderHeaderController::deliveryLabel(const Order &order)
{
    if (!order.delivery)
        return order_intake::tr(u"Παράδοση: —"_s);
    return trf(u"Παράδοση: {0}"_s, {deliveryText(*order.delivery)});
}

QString OrderHeaderController::deliveryTip(const Order &order)
{
    if (!order.delivery)
        return order_intake::tr(u"Δεν γράφει ημερομηνία παράδοσης. Πατήστε για να την ορίσετε."_s);
    if (!order.deliveryLine.isEmpty())
        return trf(u"Από το email: «{0}». Πατήστε για αλλαγή."_s, {order.deliveryLine});
    return order_intake::tr(u"Ορίστηκε από εσάς. Πατήστε για αλλαγή."_s);
}

} // namespace order_intake
