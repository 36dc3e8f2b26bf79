#pragma once

#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>

namespace platform {

// Calls work(i) for every i from 0 to count - 1 on the thread pool and returns
// when all are done. The calling thread takes part and does whatever no pool
// thread was free for, so a call from a pool thread, or with every pool thread
// busy, still finishes. Each call should write only its own place of the
// result: nothing is gathered or ordered afterwards. When a call throws, the
// calls not yet begun are skipped and the first exception is rethrown here.
template<typename Work>
void parallelFor(qsizetype count, Work work)
{
    if (count <= 0)
        return;
    std::atomic<qsizetype> next = 0;
    std::exception_ptr failure;
    QMutex failureLock;
    const auto drain = [&] {
        for (qsizetype i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                const QMutexLocker locked(&failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const qsizetype helpers = std::min<qsizetype>(count - 1, pool->maxThreadCount());
    QSemaphore finished;
    int started = 0;
    for (qsizetype h = 0; h < helpers; ++h) {
        if (!pool->tryStart([&] {
                drain();
                finished.release();
            }))
            break;
        ++started;
    }
    drain();
    finished.acquire(started);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform
