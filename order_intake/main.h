#pragma once

#include "order_intake/app/state.h"
#include "order_intake/ui/home/home_seams.h"
#include "order_intake/ui/theme.h"
#include "platform/ui/page_stack.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace order_intake {

enum class ThemeMode { system, light, dark };

// "dark" and "light" as set; otherwise light on the desktop and the system's
// choice elsewhere.
ThemeMode themeModeFor(const QString &theme, bool desktop);

// The top view of the order-intake application: it follows its AppState's
// language and theme on every change and holds the navigation stack whose
// first page is the home screen.
class Tallibo : public QWidget
{
    Q_OBJECT

public:
    explicit Tallibo(AppState &state, QWidget *parent = nullptr);
    // The state may be a child of the view and report while it is deleted.
    ~Tallibo() override;

    AppState &state() const { return m_state; }
    ThemeMode themeMode() const { return m_themeMode; }
    // The brightness the view is drawn in (the system's when the mode says so).
    Brightness brightness() const { return m_brightness; }
    // Where the home screen goes; empty until there is one.
    QWidget *homeSlot() const { return m_homeSlot; }
    // Shows the root screen over the platform's seams in the home slot.
    void showHome(HomeSeams seams);
    // Full pages (pickers, settings, statistics) are pushed above the home screen.
    platform::ui::PageStack *pages() const { return m_pages; }

private:
    void rebuild();
    void applyTheme(Brightness brightness, bool dense);

    AppState &m_state;
    platform::ui::PageStack *m_pages;
    QWidget *m_homeSlot;
    ThemeMode m_themeMode = ThemeMode::system;
    Brightness m_brightness = Brightness::light;
    std::optional<bool> m_dense; // the look applied, none before the first
};

// The order-intake application on its own: the root view over a new AppState
// in the empty namespace with nobody signed in, owned by the view, its
// start-up begun, showing the root screen.
std::unique_ptr<Tallibo> startStandalone(AppState::Services services = {}, HomeSeams seams = HomeSeams::system());

} // namespace order_intake
