#pragma once

#include "order_intake/app/state.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace order_intake {

enum class ThemeMode { system, light, dark };

// "dark" and "light" as set; otherwise light on the desktop and the system's
// choice elsewhere.
ThemeMode themeModeFor(const QString &theme, bool desktop);

// The top view of the order-intake application: it follows its AppState's
// language and theme on every change and holds the home screen.
class Tallibo : public QWidget
{
    Q_OBJECT

public:
    explicit Tallibo(AppState &state, QWidget *parent = nullptr);

    AppState &state() const { return m_state; }
    ThemeMode themeMode() const { return m_themeMode; }
    // Where the home screen goes; empty until there is one.
    QWidget *homeSlot() const { return m_homeSlot; }

private:
    void rebuild();

    AppState &m_state;
    QWidget *m_homeSlot;
    ThemeMode m_themeMode = ThemeMode::system;
};

// The order-intake application on its own: the root view over a new AppState
// in the empty namespace with nobody signed in, owned by the view, its
// start-up begun.
std::unique_ptr<Tallibo> startStandalone(AppState::Services services = {});

} // namespace order_intake
