// runTask hands a task's result or failure to a screen only while the screen
// lives, shows an AppError's message, and never lets a failure out.
#include "platform/errors/app_error.h"
#include "platform/ui/screen_task.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString generalFailure = u"Κάτι πήγε στραβά. Δοκιμάστε ξανά."_s;

enum class Ending { result, appError, otherError, nonStandard };

QCoro::Task<int> work(Ending ending, QString message = {})
{
    co_await QCoro::sleepFor(5ms);
    switch (ending) {
    case Ending::result:
        break;
    case Ending::appError:
        throw platform::AppError(message);
    case Ending::otherError:
        throw std::runtime_error("disk on fire");
    case Ending::nonStandard:
        throw 42;
    }
    co_return 7;
}

// What reached the screen.
struct Seen
{
    QList<int> results;
    QStringList failures;
};

QCoro::Task<> runOn(QWidget *screen, QCoro::Task<int> task, Seen &seen)
{
    return platform::ui::runTask<int>(
        screen, std::move(task), [&seen](const QString &text) { seen.failures.append(text); },
        [&seen](int result) { seen.results.append(result); });
}

} // namespace

class ScreenTaskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resultReachesTheScreen()
    {
        QWidget screen;
        Seen seen;
        test_support::syncAwait(runOn(&screen, work(Ending::result), seen));
        QCOMPARE(seen.results, QList<int>{7});
        QVERIFY(seen.failures.isEmpty());
    }

    void failureIsShown_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("app error") << Ending::appError << u"Το αρχείο δεν βρέθηκε."_s << u"Το αρχείο δεν βρέθηκε."_s;
        QTest::newRow("Exception prefix") << Ending::appError << u"Exception: χαλασμένο"_s << u"χαλασμένο"_s;
        QTest::newRow("FormatException prefix") << Ending::appError << u"FormatException: χαλασμένο"_s
                                                << u"χαλασμένο"_s;
        QTest::newRow("Bad state prefix") << Ending::appError << u"Bad state: κλειστό"_s << u"κλειστό"_s;
        QTest::newRow("prefix only at the start") << Ending::appError << u"α Exception: β"_s << u"α Exception: β"_s;
        QTest::newRow("other exception") << Ending::otherError << QString() << generalFailure;
        QTest::newRow("no exception type") << Ending::nonStandard << QString() << generalFailure;
    }

    void failureIsShown()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QWidget screen;
        Seen seen;
        // A failure that shows the general sentence goes to the log.
        if (shown == generalFailure)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^unexpected failure"_s));
        test_support::syncAwait(runOn(&screen, work(ending, message), seen));
        QCOMPARE(seen.failures, QStringList{shown});
        QVERIFY(seen.results.isEmpty());
    }

    void failureOfTheResultHandlerIsShown()
    {
        QWidget screen;
        QStringList failures;
        test_support::syncAwait(platform::ui::runTask<int>(
            &screen, work(Ending::result), [&failures](const QString &text) { failures.append(text); },
            [](int) { throw platform::AppError(u"Δεν χωράει."_s); }));
        QCOMPARE(failures, QStringList{u"Δεν χωράει."_s});
    }

    void closedScreenIsLeftAlone_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("result") << Ending::result;
        QTest::newRow("app error") << Ending::appError;
        QTest::newRow("other exception") << Ending::otherError;
    }

    void closedScreenIsLeftAlone()
    {
        QFETCH(Ending, ending);
        auto screen = std::make_unique<QWidget>();
        Seen seen;
        if (ending == Ending::otherError)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^unexpected failure"_s));
        QCoro::Task<> running = runOn(screen.get(), work(ending, u"x"_s), seen);
        screen.reset();
        test_support::syncAwait(std::move(running));
        QVERIFY(seen.results.isEmpty());
        QVERIFY(seen.failures.isEmpty());
    }

    void taskWithoutResult()
    {
        QWidget screen;
        bool done = false;
        QStringList failures;
        const auto finished = [](bool fails) -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            if (fails)
                throw platform::AppError(u"όχι"_s);
        };
        const auto show = [&failures](const QString &text) { failures.append(text); };
        test_support::syncAwait(platform::ui::runTask<void>(&screen, finished(false), show, [&done] { done = true; }));
        test_support::syncAwait(platform::ui::runTask<void>(&screen, finished(true), show, [&done] { done = false; }));
        QVERIFY(done);
        QCOMPARE(failures, QStringList{u"όχι"_s});
    }
};

TESSARO_TEST_MAIN(ScreenTaskTest)
#include "test_screen_task.moc"
