#pragma once

// What the benchmarks of screens share to time what a user sees: the event
// loop run until a widget has painted a frame.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace screen_frames {

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until done() holds, at most ten seconds; whether it held.
template<typename Done>
bool runUntil(Done done)
{
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Runs the event loop until the window of the shown widget is exposed.
inline bool exposed(QWidget *window)
{
    return runUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
}

// Runs the event loop until the widget has painted once more, then handles
// the events that the paint left; whether it painted.
inline bool painted(PaintCounter &counter)
{
    const int before = counter.paints;
    const bool done = runUntil([&] { return counter.paints > before; });
    QCoreApplication::processEvents();
    return done;
}

} // namespace screen_frames
