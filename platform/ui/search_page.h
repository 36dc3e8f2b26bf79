#pragma once

#include "platform/ui/page_stack.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <utility>

class QLineEdit;
class QListView;
class QToolButton;

namespace platform::ui {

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
class SearchPage : public Page
{
    Q_OBJECT

public:
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    const PickerModel &model() const { return m_model; }

protected:
    // The hint of the search field, the label of the back button.
    SearchPage(const QString &hint, const QString &backLabel, QWidget *parent);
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

} // namespace platform::ui
