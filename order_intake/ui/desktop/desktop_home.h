#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/screens.h"
#include "platform/ui/figure_tile.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace order_intake {

class AppState;
class DayFiguresLoader;
using platform::ui::KpiCard;
class MailFilterModel;
class MailListModel;
class MailListPane;
class OrderPage;
class SideEntry;
class Sidebar;

// What the desktop window takes from the desktop besides the state; tests
// replace them.
struct DesktopSeams
{
    // A photo or PDF file chosen in the system's file chooser; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> chooseFile;
    // The plain text of the clipboard ("" for none).
    std::function<QString()> clipboardText;
    // The system's alert sound.
    std::function<void()> alert;

    // The system's own.
    static DesktopSeams system();
};

// The width of the list column for the width right of the sidebar and the
// width the user wants: between 300 and W − 640, that limit itself between
// 300 and 900.
int listColumnWidth(int areaWidth, double wanted);

// The left text of the status bar for an open order: its rows, then those to
// check and the mail's red lines when there are.
QString orderStatusText(qsizetype rows, qsizetype toCheck, qsizetype redLines);

// The order-intake application's main window on the desktop: the sidebar, then
// the top bar (title, search, days, only orders, refresh), the day's figures,
// the mail list beside the order of the selected item, and the status bar.
// It follows its state on every change; other screens open through the screen
// registry.
class DesktopHome : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds pollEvery{60};
    static constexpr std::chrono::milliseconds daysPause{600};
    static constexpr std::array<int, 10> dayChoices{1, 2, 3, 5, 7, 10, 14, 21, 30, 60};

    explicit DesktopHome(AppState &state, DesktopSeams seams = DesktopSeams::system(), QWidget *parent = nullptr);
    ~DesktopHome() override;

    AppState &state() const { return m_state; }
    const std::optional<MailHeader> &selected() const { return m_selected; }
    const QString &status() const { return m_status; }
    // The items the list shows, in its order.
    QList<MailHeader> visible() const;
    double listWidth() const { return m_listWidth; }

    Sidebar *sidebar() const { return m_sidebar; }
    QWidget *content() const { return m_content; }
    SideEntry *entry(const QString &name) const;
    QMenu *newOrderMenu() const { return m_newOrderMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *daysButton() const { return m_days; }
    QAbstractButton *onlyOrdersChip() const { return m_onlyOrders; }
    QPushButton *refreshButton() const { return m_refresh; }
    QLabel *titleLine() const { return m_titleLine; }
    MailListPane *mailList() const { return m_list; }
    QList<KpiCard *> figures() const;
    QLabel *statusLeft() const { return m_statusLeft; }
    QLabel *statusRight() const { return m_statusRight; }
    QWidget *emptyPane() const { return m_empty; }
    // The order page of the selected item, none without one.
    OrderPage *orderPage() const { return m_page; }
    // Whether a days change waits for its pause to end.
    bool daysPending() const { return m_daysTimer.isActive(); }

    // Makes the item the selected one: its order opens beside the list, the
    // status text empties and the list takes the keyboard focus.
    // By value: the list's own copy may go while the page opens.
    void select(MailHeader header);
    // Selects the first listed item with the id; nothing for none or an unknown id.
    void selectId(const std::optional<QString> &id);
    // The days setting at once; saved and refreshed after the pause.
    void setDays(int days);
    // One tick of the poll: refreshes with the alert sound unless a refresh runs or the window is hidden.
    void poll();
    // The row menu of the item at the global position.
    QMenu *rowMenu(MailHeader header, QPoint at);

    // The refresh of the button and the poll: the alert sounds when it brings
    // new mail and no later refresh started meanwhile.
    QCoro::Task<> refresh();
    // A refresh without sound (days, row menu).
    QCoro::Task<> refreshQuietly();

    // The new-order actions; each ends by selecting the new item.
    QCoro::Task<> fromTransferCode();
    QCoro::Task<> repeatOrder();
    QCoro::Task<> fromScanner();
    QCoro::Task<> fromFile();
    QCoro::Task<> pasteOrder();
    // Deletes the scan (the selected item without one) after the user agrees.
    QCoro::Task<> deleteScan(std::optional<MailHeader> header = std::nullopt);

    // The help menu's own entries.
    QCoro::Task<> reportProblem();
    QCoro::Task<> remoteHelp();
    QCoro::Task<> about();
    // The assistant beside the window, or the help with a note while it is off.
    QCoro::Task<> assistant();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's widgets in the current language (anew: the old ones go).
    void build();
    QWidget *buildTopBar();
    QWidget *buildFigures();
    QWidget *buildSplit();
    QWidget *buildStatusBar();
    void buildSidebar();
    QMenu *buildMenu(const QString &name, const QList<std::tuple<QString, QString, QString, std::function<void()>>> &entries);
    // Follows the state: everything but the list's own rows.
    void sync();
    void syncStatus();
    // The colours of the theme the home is shown in.
    void restyle();
    void syncFigures();
    void placeChildren();
    void layoutSplit();
    void showPage();
    // The right pane without an order.
    void clearSelection();
    bool listKey(int key);
    void openMenu(QMenu *menu, QWidget *anchor);
    QCoro::Task<> info(QString title, QString text);
    // Opens the screen through the registry; what it gives back.
    QCoro::Task<QVariant> openScreen(Screen screen, QString argument = {});
    QCoro::Task<> go(Screen screen, QString argument = {});
    // Selects the item the work stores (none: nothing); a failure shows in a
    // dialog of the title, while the window is shown.
    QCoro::Task<> addAndSelect(QString title, QCoro::Task<std::optional<QString>> storing);
    // The item a transfer code brought.
    QCoro::Task<std::optional<QString>> transferred();
    // A photo shrunk, or a PDF as it is.
    QCoro::Task<std::optional<QString>> storeFile(QString path);
    QCoro::Task<std::optional<QString>> storeText(QString text);
    // Photos and scans need the AI reader; explains it when it is off.
    bool aiReady();
    QCoro::Task<> refreshWith(bool sound);
    // The days setting saved, then the list for them.
    QCoro::Task<> saveDays();
    // Starts the system's remote help tool.
    QCoro::Task<> startQuickAssist();
    void toggleTheme();

    AppState &m_state;
    DesktopSeams m_seams;
    std::unique_ptr<MailListModel> m_mails;
    std::unique_ptr<MailFilterModel> m_filter;
    std::unique_ptr<DayFiguresLoader> m_dayFigures;
    std::optional<MailHeader> m_selected;
    QString m_status;
    double m_listWidth = 380;
    QTimer m_poll;
    QTimer m_daysTimer;

    Sidebar *m_sidebar = nullptr;
    QWidget *m_content = nullptr;
    QMenu *m_newOrderMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QLabel *m_titleLine = nullptr;
    QLineEdit *m_search = nullptr;
    QAction *m_searchIcon = nullptr;
    QAction *m_clearSearch = nullptr;
    QToolButton *m_days = nullptr;
    QAbstractButton *m_onlyOrders = nullptr;
    QPushButton *m_refresh = nullptr;
    QWidget *m_figuresRow = nullptr;
    std::array<KpiCard *, 4> m_figures{};
    QWidget *m_listCard = nullptr;
    MailListPane *m_list = nullptr;
    QStackedWidget *m_right = nullptr;
    QWidget *m_empty = nullptr;
    QPointer<OrderPage> m_page;
    QLabel *m_statusLeft = nullptr;
    QLabel *m_statusRight = nullptr;
    platform::ui::ScreenContext m_screen{this};
};

} // namespace order_intake
