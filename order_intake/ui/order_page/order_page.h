#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/ui/order_page/order_flow_ui.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "platform/ui/page_stack.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;

namespace platform::ui {
class Overlay;
class Spinner;
} // namespace platform::ui

namespace order_intake {

class AppState;
class DeskLayout;
struct DeskParts;
class OrderHeader;
class OrderHeaderController;
class SendFlow;
class TouchLayout;
struct Order;

// The screen on which the clerk reviews one received order: it shows a
// waiting screen (or why the item could not be read) until the order is
// open, then the order in the layout of its setting (body()). It holds the
// page's controller and answers its questions with the page's dialogs: on
// the desk dialogs, elsewhere pages and bottom sheets. Layouts start the
// controller's operations through run(), which shows their failures.
class OrderPage : public platform::ui::Page, public OrderPageUi, public OrderFlowUi
{
    Q_OBJECT

public:
    // What whoever embeds the page gives it: both only the desktop window and
    // (onClose) the tablet home screen.
    struct Hooks
    {
        // Closes the embedded page; without it the page leaves its page stack.
        std::function<void()> onClose;
        // Shows a text in the window's status bar.
        std::function<void(const QString &)> onStatus;
    };

    // An order already open (the assistant's) is shown at once; otherwise the
    // page reads the item. The state outlives the page.
    OrderPage(AppState &state, MailHeader mail, std::shared_ptr<Order> order = {}, Hooks hooks = {},
              bool tablet = false, QWidget *parent = nullptr);
    ~OrderPage() override;

    OrderPageController &controller() const { return *m_controller; }
    platform::ui::ScreenContext &screen() { return m_screen; }
    // The customer and the delivery date (the OrderHeader widget shows them).
    OrderHeaderController &header() const { return *m_header; }
    // A hidden header that lends its controls to a layout and keeps their
    // logic; its history chip opens the customer's history.
    OrderHeader *lendingHeader(QWidget *parent);
    // Sending to the office or sharing, the Excel export and Pylon, behind their gate.
    SendFlow &sendFlow() const { return *m_send; }
    bool tablet() const { return m_tablet; }
    // Embedded in the desktop window: dialogs and the table's keyboard work.
    bool desk() const { return m_hooks.onClose && !m_tablet; }
    // Where the layout of the open order goes.
    QWidget *body() const { return m_body; }
    // The red "ανενεργό" mark of a row whose item is inactive, with the
    // switch to the active item like it when the catalogue has one.
    QWidget *inactiveBadge(int row);
    // The desk layout once the order is open on the desk; none elsewhere.
    DeskLayout *deskLayout() const { return m_desk; }
    // The tablet or phone layout once the order is open off the desk; none elsewhere.
    TouchLayout *touchLayout() const { return m_touch; }
    // The dialog with the text read from the mail.
    QCoro::Task<> showText();
    // The mail's coloured lines in a bottom sheet; a red line offers its choice.
    QCoro::Task<> showEmail();

    QCoro::Task<std::optional<QString>> ask(QString title, QString label, QString text) override;
    QCoro::Task<> info(QString title, QString text) override;
    QCoro::Task<ItemPtr> chooseItem(QString query) override;
    QCoro::Task<std::optional<RowEdit>> editRow(Row row) override;
    QCoro::Task<std::optional<LineChoice>> chooseForLine(QString line) override;
    QCoro::Task<std::optional<QString>> writeProducts() override;
    QCoro::Task<bool> confirmDeleteScan() override;
    void offerUndo(QString text, std::function<void()> undo) override;
    void run(QCoro::Task<> task) override;
    void showStatus(QString text) override;
    void closePage() override;

    QCoro::Task<int> question(Question question) override;
    QCoro::Task<std::optional<QString>> askVat(QString customer) override;
    QCoro::Task<std::optional<PickedDate>> pickDate(DeliveryCalendar calendar) override;
    QCoro::Task<std::optional<Customer>> pickCustomer(QList<Customer> customers) override;
    void toast(QString text) override;

private:
    // Opens the overlay; its result once it closed. The page closes the
    // overlays it still has open when it goes.
    QCoro::Task<int> runOverlay(platform::ui::Overlay *overlay);
    // The desk item dialog: the desk item picker over the catalogue.
    QCoro::Task<ItemPtr> itemDialog(QString query);
    // The item picker page, while the overlay steps aside for it.
    QCoro::Task<ItemPtr> itemPage(QString query, QPointer<platform::ui::Overlay> over = {});
    QWidget *waitingScreen();
    // The header controls and send actions the desk places.
    DeskParts deskParts();
    // Pylon from the desk: explains what it lacks while it is not set up.
    QCoro::Task<> sendPylon();
    // The customer's ordering history, over this page.
    QCoro::Task<> openHistory(Customer customer);
    void sync();

    Hooks m_hooks;
    bool m_tablet;
    OrderPageController *m_controller;
    OrderHeaderController *m_header;
    SendFlow *m_send;
    QStackedLayout *m_stack;
    QWidget *m_waiting;
    platform::ui::Spinner *m_spinner;
    QLabel *m_waitingText;
    QWidget *m_body;
    DeskLayout *m_desk = nullptr;
    TouchLayout *m_touch = nullptr;
    QList<QPointer<platform::ui::Overlay>> m_overlays;
    platform::ui::ScreenContext m_screen{this};
};

} // namespace order_intake
