#pragma once

#include "order_intake/engine/customer.h"
#include "order_intake/ui/pickers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QAction;
class QCompleter;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace platform::ui {
class ScreenContext;
} // namespace platform::ui

namespace order_intake {

class OrderHeaderController;

// The head of the order page: the desk customer field (a search over the
// customers file, or a read-only box without one), the delivery-date chip and
// the customer-history chip. It lays them out in two lines; a layout that
// places them itself takes the parts. Failures of what they start are shown
// in the window's message bar. The controller outlives it.
class OrderHeader : public QWidget
{
    Q_OBJECT

public:
    OrderHeader(OrderHeaderController &header, platform::ui::ScreenContext &screen, QWidget *parent = nullptr);

    QWidget *customerField() const { return m_customer; }
    QAbstractButton *deliveryChip() const { return m_delivery; }
    QAbstractButton *historyChip() const { return m_history; }
    // The search field (shown while there is a customers file) and its options.
    QLineEdit *customerSearch() const { return m_search; }
    QCompleter *customerOptions() const { return m_completer; }
    // The customers the options list now.
    const QList<Customer> &options() const { return m_options; }

Q_SIGNALS:
    // The history chip was pressed for the order's customer.
    void historyRequested(const Customer &customer);

protected:
    // Shown in a window, the customer field takes its theme; resized, the
    // read-only box cuts the name to its new width. Both wherever the field is laid out.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    // Lists the options for the field's text and opens them under the field.
    void showOptions();
    QCoro::Task<> choose(Customer customer);

    OrderHeaderController &m_header;
    platform::ui::ScreenContext &m_screen;
    QStackedWidget *m_customer;
    QLabel *m_readOnly;
    QLineEdit *m_search;
    QCompleter *m_completer;
    QAction *m_drop; // opens the options
    PickerModel m_model;
    QList<Customer> m_options;
    std::optional<Customer> m_shown; // the order's customer the field last showed
    QAbstractButton *m_delivery;
    QAbstractButton *m_history;
};

} // namespace order_intake
