#pragma once

#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace test_support {

// Far past the time-outs of a few hundred milliseconds the tests give the code
// under test: a task still running then has lost its own deadline.
inline constexpr std::chrono::milliseconds timeOutEndsWithin = std::chrono::seconds(10);

// Runs the event loop until the task ends; returns its result or rethrows its
// failure. With a deadline (for a task that waits on a time-out of its own),
// throws std::runtime_error once it passed, so that the test fails at once,
// and leaves the task to end on its own.
template<typename T>
T syncAwait(QCoro::Task<T> task, std::optional<std::chrono::milliseconds> deadline = std::nullopt)
{
    struct Outcome
    {
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        QEventLoop *loop = nullptr;
    };
    const auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<T> awaited, std::shared_ptr<Outcome> shared) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(awaited);
                shared->result = true;
            } else {
                shared->result = co_await std::move(awaited);
            }
        } catch (...) {
            shared->failure = std::current_exception();
        }
        if (shared->loop)
            shared->loop->quit();
    }(std::move(task), outcome);
    if (!outcome->result && !outcome->failure) {
        QEventLoop loop;
        outcome->loop = &loop;
        if (deadline)
            QTimer::singleShot(*deadline, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if (!outcome->result)
        throw std::runtime_error("the task did not end within " + std::to_string(deadline->count()) + " ms");
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

// The error of this type the task ends with, or nothing when it ends without
// one; with a deadline as syncAwait's.
template<typename Error, typename T>
std::optional<Error> errorOf(QCoro::Task<T> task, std::optional<std::chrono::milliseconds> deadline = std::nullopt)
{
    try {
        syncAwait(std::move(task), deadline);
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

// The message of the error the task ends with, or "(no failure)"; with a
// deadline as syncAwait's.
template<typename T>
QString failureOf(QCoro::Task<T> task, std::optional<std::chrono::milliseconds> deadline = std::nullopt)
{
    try {
        syncAwait(std::move(task), deadline);
    } catch (const platform::AppError &error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace test_support
