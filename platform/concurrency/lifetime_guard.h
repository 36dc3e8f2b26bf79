#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {

// What co_await does with the work: its own operator co_await (a task), the
// awaiter QCoro has for a Qt type (a QFuture), else the work is the awaiter.
template<typename Work>
decltype(auto) awaiterOf(Work &work)
{
    if constexpr (requires { work.operator co_await(); })
        return work.operator co_await();
    else if constexpr (requires { typename QCoro::detail::awaiter_type_t<std::remove_cvref_t<Work>>; })
        return QCoro::detail::awaiter_type_t<std::remove_cvref_t<Work>>{work};
    else
        return (work);
}

// co_await of the work, then a look at the object: see LifetimeGuard.
template<typename Work>
class GuardedAwait
{
public:
    GuardedAwait(const QPointer<const QObject> &object, Work &&work)
        : m_object(object)
        , m_work(std::forward<Work>(work))
        , m_awaiter(awaiterOf(m_work))
    {
    }
    // g++ moves the awaitable into the coroutine frame before the await starts.
    GuardedAwait(GuardedAwait &&other)
        : m_object(other.m_object)
        , m_work(std::forward<Work>(other.m_work))
        , m_awaiter(awaiterOf(m_work))
    {
    }
    GuardedAwait &operator=(GuardedAwait &&) = delete;

    bool await_ready() { return m_awaiter.await_ready(); }

    template<typename Promise>
    decltype(auto) await_suspend(std::coroutine_handle<Promise> coroutine)
    {
        return m_awaiter.await_suspend(coroutine);
    }

    // The work's failure is thrown first, whether or not the object lives.
    auto await_resume()
    {
        using Result = std::decay_t<decltype(m_awaiter.await_resume())>;
        if constexpr (std::is_void_v<Result>) {
            m_awaiter.await_resume();
            return !m_object.isNull();
        } else {
            Result result = m_awaiter.await_resume();
            return m_object.isNull() ? std::optional<Result>() : std::optional<Result>(std::move(result));
        }
    }

private:
    const QPointer<const QObject> &m_object;
    // A task or future given as an rvalue is kept here until the await ends.
    std::conditional_t<std::is_lvalue_reference_v<Work>, Work, std::remove_cvref_t<Work>> m_work;
    decltype(awaiterOf(std::declval<decltype(m_work) &>())) m_awaiter;
};

} // namespace detail

// Lets a coroutine of an object go on after an await only while the object
// lives:
//
//     const platform::LifetimeGuard alive(this);
//     if (!co_await alive(storage.init()))
//         co_return; // destroyed meanwhile
//     const std::optional<QJsonObject> saved = co_await alive(storage.readJson(name));
//     if (!saved)
//         co_return;
//
// co_await alive(work) awaits the work as co_await work does and then gives
// true (work without a result) or the result in a std::optional; false or
// empty when the object was destroyed meanwhile, so the result cannot be used
// without the check. A failure of the work is thrown as co_await work throws
// it. One QPointer; nothing is allocated per await.
class LifetimeGuard
{
public:
    explicit LifetimeGuard(const QObject *object)
        : m_object(object)
    {
    }

    template<typename Work>
    [[nodiscard]] detail::GuardedAwait<Work> operator()(Work &&work) const
    {
        return {m_object, std::forward<Work>(work)};
    }

    // The object still lives: the check after a caught failure of guarded
    // work, or where a result is used whether or not it does.
    explicit operator bool() const noexcept { return !m_object.isNull(); }

private:
    QPointer<const QObject> m_object;
};

} // namespace platform
