#pragma once

#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace test_support {

// Runs the event loop until the task ends; returns its result or rethrows its failure.
template<typename T>
T syncAwait(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The error of this type the task ends with, or nothing when it ends without one.
template<typename Error, typename T>
std::optional<Error> errorOf(QCoro::Task<T> task)
{
    try {
        syncAwait(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

// The message of the error the task ends with, or "(no failure)".
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        syncAwait(std::move(task));
    } catch (const platform::AppError &error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace test_support
