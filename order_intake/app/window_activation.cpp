/*
 * Picks the application's first visible ordinary window and hands it to a platform-specific
 * switch: Win32 foreground calls on Windows, Qt's own window requests elsewhere. A minimised
 * window is restored before it is raised, so that the focus lands on something the user can see.
 * Without a GUI application or such a window nothing happens.
 */
#include "order_intake/app/window_activation.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace order_intake {

namespace {

#ifdef Q_OS_WIN
// Windows lets only the foreground thread hand the foreground on: the window's
// thread borrows its input state for the moment of the switch.
void activate(QWindow *window)
{
    const HWND handle = reinterpret_cast<HWND>(window->winId());
    if (IsIconic(handle))
        ShowWindow(handle, SW_RESTORE);
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD currentThread = GetCurrentThreadId();
    // Zero means no foreground window was found, and a thread is not attached to itself. The
    // result is kept so that only a successful attach is undone.
    const bool attached = foregroundThread != 0 && foregroundThread != currentThread
        && AttachThreadInput(foregroundThread, currentThread, TRUE);
    BringWindowToTop(handle);
    SetForegroundWindow(handle);
    if (attached)
        AttachThreadInput(foregroundThread, currentThread, FALSE);
}
#else
void activate(QWindow *window)
{
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
}
#endif

} // namespace

void bringAppToFront()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->type() == Qt::Window && window->isVisible()) {
            activate(window);
            return;
        }
    }
}

} // namespace order_intake
