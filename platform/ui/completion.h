#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace platform::ui {

// A result delivered once and awaited by one coroutine. The waiter resumes
// from the event loop, never inside the call that delivers, so a page or
// dialog can deliver from its destructor.
template <class T>
class Completion
{
public:
    // The first delivery counts; later ones are ignored.
    void deliver(T value)
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        if (const std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool delivered() const { return m_state->value.has_value(); }
    // Forgets the result so that the completion can be awaited again.
    void reset() { m_state = std::make_shared<State>(); }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
            T await_resume() { return *state->value; }
        };
        return Awaiter{m_state};
    }

private:
    struct State
    {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace platform::ui
