#pragma once

#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>

class QLabel;
class QListView;
class QStackedWidget;

namespace order_intake {

class AppState;

// The texts marked as not items, in plain character order.
class NotItemsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setMarks(QStringList marks);
    const QStringList &marks() const { return m_marks; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_marks;
};

// Lists the texts marked as not items and takes marks back one at a time;
// follows the marks whenever the state's learned texts change.
class NotItemsDialog : public platform::ui::Dialog
{
    Q_OBJECT

public:
    NotItemsDialog(QWidget *context, AppState &state);

    QListView *list() const { return m_list; }
    QLabel *hint() const { return m_hint; }
    const NotItemsModel &model() const { return m_model; }
    // Takes the mark back; the list follows once it is stored. A failure
    // reaches the caller.
    QCoro::Task<> remove(QString mark);

Q_SIGNALS:
    // The marks were read again and shown.
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads the marks; only the latest reading is shown.
    void reload();
    void showMarks(const QSet<QString> &marks);

    AppState &m_state;
    NotItemsModel m_model;
    QStackedWidget *m_content;
    QLabel *m_hint;
    QListView *m_list;
    platform::ui::ScreenContext m_screen{this};
};

// Opens the dialog over the context's window; completes when it closes.
QCoro::Task<> showNotItems(QWidget *context, AppState &state);

} // namespace order_intake
