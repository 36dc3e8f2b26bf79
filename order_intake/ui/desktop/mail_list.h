#pragma once

#include "order_intake/mail/model.h"

#include <QStyledItemDelegate>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QStackedWidget;

namespace platform::ui {
class Spinner;
}

namespace order_intake {

class AppState;
class MailFilterModel;

// Paints one listed item: avatar, sender (bold while an order waits, muted once
// sent), subject with a paper clip for attachments, age and status label; the
// selected item on the primary container, an opened one on pale yellow.
class MailRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 64;

    // selectedId gives the id of the selected item ("" for none).
    MailRowDelegate(const AppState &state, std::function<QString()> selectedId, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The row's tooltip: name, address and subject, one a line, the empty ones left out.
    static QString tipOf(const MailHeader &header);

private:
    const AppState &m_state;
    std::function<QString()> m_selectedId;
};

// The list column: the heading with the count and the days, the listing's
// problem (its error, else its warning), then the rows, "Κανένα email" or a
// spinner while the first list is read.
class MailListPane : public QWidget
{
    Q_OBJECT

public:
    MailListPane(AppState &state, MailFilterModel &model, std::function<QString()> selectedId,
                 QWidget *parent = nullptr);

    QListView *view() const { return m_view; }
    QLabel *countLabel() const { return m_count; }
    QLabel *problemLabel() const { return m_problem; }
    // Shows the state's counts, problem and whether rows, the empty text or the spinner.
    void sync();

private:
    AppState &m_state;
    MailFilterModel &m_model;
    QLabel *m_count;
    QLabel *m_problem;
    QStackedWidget *m_body;
    QListView *m_view;
    QLabel *m_empty;
    platform::ui::Spinner *m_spinner;
};

} // namespace order_intake
