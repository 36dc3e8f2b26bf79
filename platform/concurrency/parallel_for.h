#pragma once

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

namespace parallel_detail {

// The indexes of one parallelFor, shared with its helpers on the pool. A
// helper that starts once the caller has stopped waiting leaves at once.
class Run
{
public:
    Run(qsizetype count, std::function<void(qsizetype)> work)
        : m_count(count)
        , m_work(std::move(work))
    {
    }

    // Called by a helper: works through the indexes unless the run is over.
    void help()
    {
        {
            const QMutexLocker lock(&m_mutex);
            if (m_closed)
                return;
            ++m_active;
        }
        drain();
        const QMutexLocker lock(&m_mutex);
        if (--m_active == 0)
            m_idle.wakeAll();
    }

    // Called by the caller: works through the indexes, waits for the helpers
    // at work and throws what the work threw first.
    void finish()
    {
        drain();
        {
            QMutexLocker lock(&m_mutex);
            m_closed = true;
            while (m_active > 0)
                m_idle.wait(&m_mutex);
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void drain()
    {
        try {
            for (qsizetype i = m_next++; i < m_count; i = m_next++)
                m_work(i);
        } catch (...) {
            const QMutexLocker lock(&m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
            m_next = m_count;
        }
    }

    const qsizetype m_count;
    const std::function<void(qsizetype)> m_work;
    std::atomic<qsizetype> m_next = 0;
    QMutex m_mutex;
    QWaitCondition m_idle;
    int m_active = 0;
    bool m_closed = false;
    std::exception_ptr m_failure;
};

} // namespace parallel_detail

// Calls work(i) for every i from 0 to count - 1 and returns when all are done.
// The calling thread works through the indexes, helped by pool threads as they
// come free; it never waits for a busy pool, so this is safe on a pool thread
// and with a pool of one thread. What work throws first is thrown here once
// all have stopped; the indexes not started by then are skipped. Each call
// should write only its own place of the result: nothing is gathered or
// ordered afterwards.
template<typename Work>
void parallelFor(qsizetype count, Work work)
{
    if (count <= 0)
        return;
    const auto run = std::make_shared<parallel_detail::Run>(count, [&work](qsizetype i) { work(i); });
    QThreadPool *pool = QThreadPool::globalInstance();
    const qsizetype helpers = std::min<qsizetype>(count - 1, pool->maxThreadCount());
    for (qsizetype i = 0; i < helpers; ++i)
        pool->start([run] { run->help(); });
    run->finish();
}

} // namespace platform
