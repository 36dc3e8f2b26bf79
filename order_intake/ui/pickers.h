#pragma once

#include "order_intake/engine/catalog.h"
#include "order_intake/engine/customer.h"
#include "platform/ui/search_page.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QToolButton;

namespace order_intake {

class AppState;

// The items the item picker lists for a text, at most the limit, active ones
// only. Today the catalogue's own prepared search.
using ItemSearch = std::function<QList<ItemPtr>(QStringView text, int limit)>;
ItemSearch catalogSearch(Catalog catalog);

using platform::ui::PickerModel;
using platform::ui::SearchPage;

// Searches the catalogue; closes with the chosen item.
class ItemPicker : public SearchPage
{
    Q_OBJECT

public:
    static constexpr int limit = 60;

    ItemPicker(ItemSearch search, const QString &initial, QWidget *parent = nullptr);

    const QList<ItemPtr> &items() const { return m_items; }
    QToolButton *clearButton() const { return m_clear; }

    // Pushes the picker above the context's page; the item chosen, or none.
    static QCoro::Task<ItemPtr> pick(QWidget *context, ItemSearch search, QString initial);

protected:
    QList<std::pair<QString, QString>> rowsFor(const QString &text) override;
    void choose(int row) override;

private:
    ItemSearch m_searchItems;
    QList<ItemPtr> m_items;
    QToolButton *m_clear;
};

// Filters a list of customers by code and name; closes with the chosen one.
class CustomerPicker : public SearchPage
{
    Q_OBJECT

public:
    // A customer's subtitle; none shows its code.
    using Subtitle = std::function<std::optional<QString>(const Customer &)>;

    CustomerPicker(QList<Customer> customers, Subtitle subtitle, const QString &hint, QWidget *parent = nullptr);

    // The customers listed now, in the given order.
    QList<Customer> shown() const;

    static QCoro::Task<std::optional<Customer>> pick(QWidget *context, QList<Customer> customers, Subtitle subtitle,
                                                     QString hint);

protected:
    QList<std::pair<QString, QString>> rowsFor(const QString &text) override;
    void choose(int row) override;

private:
    QList<Customer> m_customers;
    QStringList m_keys; // norm of "code name", at the customers' positions
    QList<std::pair<QString, QString>> m_rows;
    QList<int> m_shown;
};

// Lets the user choose one of the customers with a sent order and stores a
// repeat of that customer's last order: the new item's id, or none. A failure
// to store reaches the caller.
QCoro::Task<std::optional<QString>> pickRepeat(QWidget *context, AppState &state);

} // namespace order_intake
