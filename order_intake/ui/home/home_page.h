#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/home/home_layouts.h"
#include "order_intake/ui/home/home_seams.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QStackedLayout;

namespace order_intake {

class AppState;
class HomeController;

// The splash: the company's logo and name (else the brand and "Tallibo"),
// "Φόρτωση παραγγελιών…" and a running bar.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    SplashScreen(const std::optional<QByteArray> &logo, const QString &company, QWidget *parent = nullptr);
};

// The first screen of the order-intake application. After the splash it shows
// the desktop main window on the desktop, else the tablet layout from a width
// of 900 and the phone layout below it, chosen anew on every change of the
// state or the width. It stores what other applications share as new orders,
// and holds what both touch layouts do: opening an item, the new-order sheet,
// the assistant and the settings.
class HomePage : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds splashFor{1500};
    static constexpr int tabletWidth = 900;

    HomePage(AppState &state, HomeSeams seams, QWidget *parent = nullptr);
    ~HomePage() override;

    AppState &state() const { return m_state; }
    HomeController &controller() const { return *m_controller; }
    bool splash() const { return m_splash; }
    // What is shown now: the splash or one of the layouts.
    QWidget *current() const;
    DesktopHome *desktopHome() const { return m_desktop; }
    TabletHome *tabletHome() const { return m_tablet; }
    PhoneHome *phoneHome() const { return m_phone; }

    // Opens the item's order: beside the list from 900 wide, else as a full page.
    void openMail(const MailHeader &header);
    // The first listed item with the id; nothing for none.
    void openId(const QString &id);
    // Stores shared items and opens the first one stored.
    QCoro::Task<> received(QList<SharedItem> items);
    // The new-order sheet and the action chosen in it.
    QCoro::Task<> newOrder();
    // Runs the new-order action of the sheet's key.
    QCoro::Task<> newOrderFrom(QString key);
    // Whether photos may be read; explains how to allow it when not.
    bool aiReady();
    void settings();
    void statistics();
    // The assistant while the setting allows it, else the help with a note.
    void assistantOrInfo();
    // Asks, then deletes the scan.
    QCoro::Task<> deleteScan(MailHeader header);
    // The width of the window the screen fills.
    int screenWidth() const;
    QSize minimumSizeHint() const override;
    // Runs the work; a failure shows in the message bar.
    void run(QCoro::Task<> task);
    void toast(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows what the splash, the desktop flag and the width call for.
    void choose();
    QCoro::Task<> startShares();
    QCoro::Task<std::optional<QString>> storeFile(QString path);
    QCoro::Task<std::optional<QString>> storePhoto(PhotoFrom from);
    QCoro::Task<std::optional<QString>> storeVoice();
    QCoro::Task<std::optional<QString>> storePaste();

    AppState &m_state;
    HomeSeams m_seams;
    HomeController *m_controller;
    QStackedLayout *m_stack;
    SplashScreen *m_splashScreen;
    bool m_splash = true;
    QPointer<DesktopHome> m_desktop;
    QPointer<TabletHome> m_tablet;
    QPointer<PhoneHome> m_phone;
    platform::ui::ScreenContext m_screen{this};
};

} // namespace order_intake
