/*
 * Implements two searchable pick lists, for catalogue items and for customers, and the flow that
 * repeats a customer's last order. Each picker supplies rows through rowsFor and keeps, from that
 * same call, the data that choose needs to turn a row number back into an item or customer. The
 * static pick functions push a picker on the context's page stack and translate its closing value,
 * with a null item or nullopt for no choice. pickRepeat reduces the sent orders to one per
 * customer, runs the customer picker over them and stores the repeat.
 */
#include "order_intake/ui/pickers.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/engine/text.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

// The returned function owns its catalogue, moved into the closure, so it stays usable after the
// caller's object is gone.
ItemSearch catalogSearch(Catalog catalog)
{
    return [catalog = std::move(catalog)](QStringView text, int limit) { return catalog.search(text, limit, true); };
}

// The first listing is made here and not left to the base constructor, where a virtual call would
// not yet reach this class's rowsFor. The search function and the initial text are therefore in
// place before refresh().
ItemPicker::ItemPicker(ItemSearch search, const QString &initial, QWidget *parent)
    : SearchPage(order_intake::tr(u"Όνομα ή κωδικός είδους"_s), order_intake::tr(u"Πίσω"_s), parent)
    , m_searchItems(std::move(search))
    , m_clear(new platform::ui::IconButton(u"clear"_s, order_intake::tr(u"Καθαρισμός αναζήτησης"_s)))
{
    m_clear->setObjectName(u"clear"_s);
    setObjectName(u"itemPicker"_s);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        searchField()->clear();
        // The click may have moved the focus to the button; giving it back lets the user type on
        // directly.
        searchField()->setFocus();
    });
    addTitleButton(m_clear);
    searchField()->setText(initial);
    refresh();
}

QList<std::pair<QString, QString>> ItemPicker::rowsFor(const QString &text)
{
    // Replaced on every search, so positions in m_items match the rows returned below and choose
    // can index it directly.
    m_items = m_searchItems(text, limit);
    QList<std::pair<QString, QString>> rows;
    rows.reserve(m_items.size());
    for (const ItemPtr &item : std::as_const(m_items)) {
        QString subtitle = item->code;
        // Without a box quantity the subtitle is the code alone.
        if (item->perBox)
            subtitle += u" · "_s + trf(u"{0} τεμ/κιβ"_s, {fmt(item->perBox)});
        rows.append({item->name, subtitle});
    }
    return rows;
}

// value() gives a null ItemPtr for a row out of range, so the page still closes, but with no item.
void ItemPicker::choose(int row) { finish(QVariant::fromValue(m_items.value(row))); }

// The parameters are taken by value because the coroutine may outlive the caller's arguments. A
// context outside any page stack gives a null item without showing anything, and a page closed
// without a choice does too, since an invalid QVariant converts to a null ItemPtr.
QCoro::Task<ItemPtr> ItemPicker::pick(QWidget *context, ItemSearch search, QString initial)
{
    platform::ui::PageStack *stack = platform::ui::PageStack::of(context);
    if (!stack)
        co_return ItemPtr();
    const QVariant chosen = co_await stack->open(new ItemPicker(std::move(search), initial));
    co_return chosen.value<ItemPtr>();
}

// Prepares the search keys and display rows once, so typing only compares strings. m_customers,
// m_keys and m_rows run in parallel: one index means the same customer in all three, and none of
// them may be reordered alone.
CustomerPicker::CustomerPicker(QList<Customer> customers, Subtitle subtitle, const QString &hint, QWidget *parent)
    : SearchPage(hint, order_intake::tr(u"Πίσω"_s), parent)
    , m_customers(std::move(customers))
{
    setObjectName(u"customerPicker"_s);
    m_keys.reserve(m_customers.size());
    m_rows.reserve(m_customers.size());
    for (const Customer &customer : std::as_const(m_customers)) {
        m_keys.append(norm(QString(customer.code + u' ' + customer.name)));
        // An empty std::function would throw when called, so it is tested first. Only nullopt
        // falls back to the code; an empty string from the function stays an empty subtitle.
        const std::optional<QString> line = subtitle ? subtitle(customer) : std::nullopt;
        m_rows.append({customer.name, line.value_or(customer.code)});
    }
    refresh();
}

QList<Customer> CustomerPicker::shown() const
{
    QList<Customer> list;
    for (const int index : m_shown)
        list.append(m_customers.at(index));
    return list;
}

// Rebuilds m_shown along with the rows, mapping each visible row to a customer index. If customers
// 0 and 2 of three match, m_shown is {0, 2} and choosing row 1 gives customer 2. A text that
// normalises to nothing lists everyone.
QList<std::pair<QString, QString>> CustomerPicker::rowsFor(const QString &text)
{
    const QString q = norm(text);
    m_shown.clear();
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < m_customers.size(); ++i) {
        if (q.isEmpty() || m_keys.at(i).contains(q)) {
            m_shown.append(i);
            rows.append(m_rows.at(i));
        }
    }
    return rows;
}

// A row outside the current list is ignored and the page stays open, unlike in ItemPicker.
void CustomerPicker::choose(int row)
{
    if (row >= 0 && row < m_shown.size())
        finish(QVariant::fromValue(m_customers.at(m_shown.at(row))));
}

QCoro::Task<std::optional<Customer>> CustomerPicker::pick(QWidget *context, QList<Customer> customers,
                                                          Subtitle subtitle, QString hint)
{
    platform::ui::PageStack *stack = platform::ui::PageStack::of(context);
    if (!stack)
        co_return std::nullopt;
    const QVariant chosen = co_await stack->open(new CustomerPicker(std::move(customers), std::move(subtitle), hint));
    // Converting an invalid QVariant would give a default Customer that looks like a real choice,
    // so a closed page is sorted out first.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.value<Customer>();
}

QCoro::Task<std::optional<QString>> pickRepeat(QWidget *context, AppState &state)
{
    // The context can be destroyed during any wait below, so the guard is tested before the
    // context is used again and before a repeat is stored.
    const QPointer<QWidget> guard(context);
    const QList<OrderStat> records = co_await state.loadStats();
    // The latest record of each customer: by code, else by the name in lower case.
    QHash<QString, OrderStat> latest;
    // Keeps the order in which customers first appear, which the hash does not.
    QStringList keys;
    for (const OrderStat &record : records) {
        if (record.items.isEmpty() || record.customer.isEmpty())
            continue;
        // Records without a code under "Anna" and "ANNA" share one key; a code is used exactly as
        // it stands.
        const QString key = record.customerCode.isEmpty() ? lower(record.customer) : record.customerCode;
        const auto kept = latest.constFind(key);
        if (kept == latest.cend()) {
            keys.append(key);
            latest.insert(key, record);
        } else if (record.time > kept->time) {
            latest.insert(key, record);
        }
    }
    if (!guard)
        co_return std::nullopt;
    if (latest.isEmpty()) {
        co_await platform::ui::showInfo(
            context, order_intake::tr(u"Ξανά την προηγούμενη"_s),
            order_intake::tr(u"Δεν υπάρχει ακόμα παραγγελία που να στάλθηκε από αυτή τη συσκευή. Μόλις στείλετε την "
                             u"πρώτη παραγγελία ενός πελάτη, θα μπορείτε να την επαναλάβετε από εδώ."_s),
            u"OK"_s);
        co_return std::nullopt;
    }
    QList<OrderStat> kept;
    for (const QString &key : std::as_const(keys))
        kept.append(latest.value(key));
    // Newest order first; the stable sort leaves customers with equal times in the order of keys.
    std::stable_sort(kept.begin(), kept.end(), [](const OrderStat &a, const OrderStat &b) { return a.time > b.time; });
    QList<Customer> customers;
    QHash<Customer, OrderStat> byCustomer;
    for (const OrderStat &record : std::as_const(kept)) {
        const Customer customer{record.customerCode, record.customer};
        customers.append(customer);
        byCustomer.insert(customer, record);
    }
    // Holds its own copy of the hash, as the picker keeps the function. Day and month are padded
    // to two digits: code 17, 5 March and three items read "17 · τελευταία 05/03 · 3 είδη", and
    // without a code the first part drops out.
    const auto subtitle = [byCustomer](const Customer &customer) -> std::optional<QString> {
        const OrderStat record = byCustomer.value(customer);
        const QDate day = record.time.date();
        return trn(record.items.size(), u"{0}τελευταία {1}/{2} · {3} είδος"_s,
                   u"{0}τελευταία {1}/{2} · {3} είδη"_s,
                   {customer.code.isEmpty() ? QString() : customer.code + u" · "_s,
                    u"%1"_s.arg(day.day(), 2, 10, QChar(u'0')), u"%1"_s.arg(day.month(), 2, 10, QChar(u'0')),
                    QString::number(record.items.size())});
    };
    const std::optional<Customer> chosen = co_await CustomerPicker::pick(
        context, customers, subtitle, order_intake::tr(u"Ποιου πελάτη την προηγούμενη παραγγελία;"_s));
    if (!chosen || !guard)
        co_return std::nullopt;
    co_return co_await state.addRepeat(*chosen);
}

} // namespace order_intake
