// A coroutine guarded by LifetimeGuard goes on after an await only while its
// object lives, gets the work's result while it does, and sees the work's
// failures either way.
#include "platform/concurrency/lifetime_guard.h"
#include "platform/concurrency/off_thread.h"
#include "platform/errors/app_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QThread>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

enum class Work { voidTask, valueTask, lvalueTask, readyTask, future };

// What the guarded coroutine did after its await.
struct Owner : QObject
{
    int seen = 0;
};

QCoro::Task<> pause()
{
    co_await QCoro::sleepFor(5ms);
}

QCoro::Task<int> answer(bool fails, bool waits = true)
{
    if (waits)
        co_await pause();
    if (fails)
        throw platform::AppError(u"failed"_s);
    co_return 42;
}

QCoro::Task<> done(bool fails)
{
    co_await pause();
    if (fails)
        throw platform::AppError(u"failed"_s);
}

// "gone" when the guard stopped it, else "went on" after recording the result in the owner.
QCoro::Task<QString> guarded(Owner *owner, Work work, bool fails)
{
    const platform::LifetimeGuard alive(owner);
    std::optional<int> result = 1;
    switch (work) {
    case Work::voidTask:
        if (!co_await alive(done(fails)))
            result.reset();
        break;
    case Work::valueTask:
        result = co_await alive(answer(fails));
        break;
    case Work::lvalueTask: {
        QCoro::Task<int> task = answer(fails);
        result = co_await alive(task);
        break;
    }
    case Work::readyTask:
        result = co_await alive(answer(fails, false));
        break;
    case Work::future: {
        auto running = platform::offThread([fails] {
            QThread::msleep(5);
            if (fails)
                throw platform::AppError(u"failed"_s);
            return 42;
        });
        std::optional<platform::Outcome<int>> outcome = co_await alive(running);
        result = outcome ? std::optional<int>(outcome->take()) : std::nullopt;
        break;
    }
    }
    if (!result)
        co_return u"gone"_s;
    owner->seen = *result;
    co_return u"went on"_s;
}

} // namespace

class LifetimeGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goesOnOnlyWhileTheObjectLives_data()
    {
        QTest::addColumn<Work>("work");
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<int>("seen");
        QTest::newRow("task without result") << Work::voidTask << false << 1;
        QTest::newRow("task without result, destroyed") << Work::voidTask << true << 0;
        QTest::newRow("task") << Work::valueTask << false << 42;
        QTest::newRow("task, destroyed") << Work::valueTask << true << 0;
        QTest::newRow("task held by the caller") << Work::lvalueTask << false << 42;
        QTest::newRow("task held by the caller, destroyed") << Work::lvalueTask << true << 0;
        QTest::newRow("task done before the await") << Work::readyTask << false << 42;
        QTest::newRow("work on the thread pool") << Work::future << false << 42;
        QTest::newRow("work on the thread pool, destroyed") << Work::future << true << 0;
    }

    void goesOnOnlyWhileTheObjectLives()
    {
        QFETCH(Work, work);
        QFETCH(bool, destroyed);
        QFETCH(int, seen);
        auto owner = std::make_unique<Owner>();
        Owner *const target = owner.get();
        QCoro::Task<QString> running = guarded(target, work, false);
        if (destroyed)
            owner.reset();
        QCOMPARE(test_support::syncAwait(std::move(running)), destroyed ? u"gone"_s : u"went on"_s);
        if (owner)
            QCOMPARE(owner->seen, seen);
    }

    void failuresPassThrough_data()
    {
        QTest::addColumn<Work>("work");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("task without result") << Work::voidTask << false;
        QTest::newRow("task without result, destroyed") << Work::voidTask << true;
        QTest::newRow("task") << Work::valueTask << false;
        QTest::newRow("task, destroyed") << Work::valueTask << true;
        QTest::newRow("task done before the await") << Work::readyTask << false;
    }

    void failuresPassThrough()
    {
        QFETCH(Work, work);
        QFETCH(bool, destroyed);
        auto owner = std::make_unique<Owner>();
        QCoro::Task<QString> running = guarded(owner.get(), work, true);
        if (destroyed)
            owner.reset();
        QCOMPARE(test_support::failureOf(std::move(running)), u"failed"_s);
        if (owner)
            QCOMPARE(owner->seen, 0);
    }

    void answersWhetherTheObjectLives()
    {
        auto owner = std::make_unique<QObject>();
        const platform::LifetimeGuard alive(owner.get());
        QVERIFY(alive);
        owner.reset();
        QVERIFY(!alive);
    }
};

TESSARO_TEST_GUILESS_MAIN(LifetimeGuardTest)
#include "test_lifetime_guard.moc"
