#pragma once

#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>

namespace platform {

// Calls work(i) for every i from 0 to count - 1 on the thread pool (the calling
// thread helps; a single call runs here) and returns when all are done. Each
// call should write only its own place of the result: nothing is gathered or
// ordered afterwards.
template<typename Work>
void parallelFor(qsizetype count, Work work)
{
    if (count == 1)
        work(qsizetype(0));
    if (count <= 1)
        return;
    QList<qsizetype> indexes(count);
    std::iota(indexes.begin(), indexes.end(), 0);
    QtConcurrent::blockingMap(indexes, [&work](qsizetype i) { work(i); });
}

} // namespace platform
