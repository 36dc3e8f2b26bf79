#include "platform/concurrency/parallel_for.h"
#include "tests/support/test_main.h"

#include <QList>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <stdexcept>

class ParallelForTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount()); }

    void everyIndexOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("poolThreads");
        QTest::newRow("none") << 0 << 4;
        QTest::newRow("one") << 1 << 4;
        QTest::newRow("many") << 10000 << 4;
        QTest::newRow("more threads than work") << 3 << 16;
    }

    void everyIndexOnce()
    {
        QFETCH(int, count);
        QFETCH(int, poolThreads);
        QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
        QList<int> calls(count, 0);
        platform::parallelFor(count, [&](qsizetype i) { ++calls[i]; });
        QCOMPARE(calls, QList<int>(count, 1));
    }

    // A pool of one thread, taken by the caller itself: nested work on a
    // machine with one core must still finish (the caller does it alone).
    void finishesFromTheOnlyPoolThread()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        std::atomic<int> done = 0;
        const QFuture<void> outer = QtConcurrent::run([&] {
            platform::parallelFor(4, [&](qsizetype) {
                platform::parallelFor(100, [&](qsizetype) { ++done; });
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(outer.isFinished(), 10000);
        QCOMPARE(done.load(), 400);
    }

    void firstFailureReachesTheCaller()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, platform::parallelFor(1000, [&](qsizetype i) {
                                     if (i == 10)
                                         throw std::invalid_argument("bad row");
                                 }));
    }
};

TESSARO_TEST_GUILESS_MAIN(ParallelForTest)
#include "test_parallel_for.moc"
