#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace platform::ui {

// Shows a failure's text to the user: the screen's message bar, a dialog.
using ShowFailure = std::function<void(const QString &text)>;

namespace detail {

template<typename T>
struct DoneOf
{
    using type = std::function<void(T)>;
};

template<>
struct DoneOf<void>
{
    using type = std::function<void()>;
};

} // namespace detail

// What runTask hands the task's result to.
template<typename T>
using Done = typename detail::DoneOf<T>::type;

// The text a screen shows for a failure: an AppError's message without a
// leading error type name; for anything else a general Greek sentence (and
// the failure goes to the log).
QString failureText(std::exception_ptr failure);

namespace detail {

// Shows the text while the widget lives; a failure of the hook itself is logged.
void showWhileAlive(const QPointer<QWidget> &widget, const ShowFailure &showFailure, const QString &text);

} // namespace detail

// Runs the task on behalf of the widget: its result goes to done, a failure's
// text (failureText) to showFailure, each only while the widget lives, so
// that neither touches a closed screen. A failure of done is shown like the
// task's. Nothing is thrown: call it from a slot and leave the returned task.
template<typename T>
QCoro::Task<> runTask(QWidget *widget, QCoro::Task<T> task, ShowFailure showFailure, Done<T> done = {})
{
    const QPointer<QWidget> screen(widget);
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (screen && done)
                done();
        } else {
            T result = co_await std::move(task);
            if (screen && done)
                done(std::move(result));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        detail::showWhileAlive(screen, showFailure, failureText(failure));
}

} // namespace platform::ui
