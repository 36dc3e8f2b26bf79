#pragma once

#include "order_intake/engine/catalog.h"
#include "order_intake/engine/customer.h"
#include "platform/ui/page_stack.h"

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

// Rows of a picker: a title and a subtitle each.
class PickerModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int subtitleRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<std::pair<QString, QString>> rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<std::pair<QString, QString>> m_rows;
};

// A full page for choosing from a searched list: a title bar with a back
// button and the search field (focused at once), then the list. Typing filters
// the list; a click, or Enter on the current row, chooses; Escape or the back
// button leaves with nothing. The arrow keys move from the field into the list.
class SearchPage : public platform::ui::Page
{
    Q_OBJECT

public:
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    const PickerModel &model() const { return m_model; }

protected:
    SearchPage(const QString &hint, QWidget *parent);
    // The rows for the text; called on every change of it.
    virtual QList<std::pair<QString, QString>> rowsFor(const QString &text) = 0;
    // Finishes the page with the choice of the row.
    virtual void choose(int row) = 0;
    // Lists the rows for the current text again.
    void refresh();
    // Adds a button at the end of the title bar.
    void addTitleButton(QToolButton *button);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseCurrent();

    QWidget *m_bar;
    QLineEdit *m_search;
    QListView *m_list;
    PickerModel m_model;
};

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
