#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <mutex>

namespace platform {

// Calls work(i) for every i from 0 to count - 1 and returns when all are done.
// The calling thread works through the indexes, helped by the threads of the
// pool that are free at the start; nothing waits for a busy pool, so this is
// safe on a pool thread and with a pool of one thread. What work throws
// first is thrown here once all have stopped; the indexes not started by
// then are skipped. Each call should write only its own place of the result:
// nothing is gathered or ordered afterwards.
template<typename Work>
void parallelFor(qsizetype count, Work work)
{
    std::atomic<qsizetype> next = 0;
    std::exception_ptr failure;
    std::once_flag failed;
    const auto drain = [&] {
        try {
            for (qsizetype i = next++; i < count; i = next++)
                work(i);
        } catch (...) {
            std::call_once(failed, [&] { failure = std::current_exception(); });
            next = count;
        }
    };
    QSemaphore done;
    int helpers = 0;
    QThreadPool *pool = QThreadPool::globalInstance();
    while (helpers < count - 1 && pool->tryStart([&] {
        drain();
        done.release();
    }))
        ++helpers;
    drain();
    done.acquire(helpers);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform
