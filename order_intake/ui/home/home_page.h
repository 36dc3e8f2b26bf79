#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/home/home_controller.h"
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
class HomePage : public QWidget, public HomeUi
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds splashFor{1500};
    static constexpr int tabletWidth = 900;

    HomePage(AppState &state, HomeSeams seams, QWidget *parent = nullptr);
    ~HomePage() override;

    AppState &state() const { return m_state; }
    HomeController &controller() const { return *m_controller; }
    platform::ui::ScreenContext &screen() { return m_screen; }
    bool splash() const { return m_splash; }
    // What is shown now: the splash or one of the layouts.
    QWidget *current() const;
    DesktopHome *desktopHome() const { return m_desktop; }
    TabletHome *tabletHome() const { return m_tablet; }
    PhoneHome *phoneHome() const { return m_phone; }

    void openMail(const MailHeader &header) override;
    // The first listed item with the id; nothing for none.
    void openId(const QString &id);
    // Stores shared items and opens the first one stored.
    QCoro::Task<> received(QList<SharedItem> items);
    QCoro::Task<> newOrder() override;
    // Runs the new-order action of the sheet's key.
    QCoro::Task<> newOrderFrom(QString key);
    // Opens the item stored (none: nothing).
    void openStored(const std::optional<QString> &id);
    // Whether photos may be read; explains how to allow it when not.
    bool aiReady();
    void open(Screen screen) override;
    QCoro::Task<> deleteScan(MailHeader header) override;
    // The width of the window the screen fills.
    int screenWidth() const;
    QSize minimumSizeHint() const override;
    void toast(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows what the splash, the desktop flag and the width call for.
    void choose();
    QCoro::Task<> startShares();
    // The item the new-order action of the key stored; none when it stored nothing.
    QCoro::Task<std::optional<QString>> storeFrom(QString key);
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
