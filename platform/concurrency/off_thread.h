#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// What work on the thread pool gave: its result, or its failure to rethrow
// where it is awaited.
template<typename Result>
struct Outcome
{
    std::optional<Result> value;
    std::exception_ptr failure;

    Result take()
    {
        if (failure)
            std::rethrow_exception(failure);
        return *std::move(value);
    }
};

// Runs the work on the thread pool; co_await the future, then take() the
// result. The work must own copies of everything it reads. (A plain function,
// not a coroutine: g++ 12 destroys a lambda passed by value to a coroutine twice.)
template<typename Work>
QFuture<Outcome<std::invoke_result_t<Work>>> offThread(Work work)
{
    return QtConcurrent::run([work = std::move(work)] {
        Outcome<std::invoke_result_t<Work>> outcome;
        try {
            outcome.value = work();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}

} // namespace platform
