// The screen context: a task's result or failure reaches its page only while
// the page lives, failures show on the surface asked for in their wording,
// only the latest task of a kind is heard, alive() ends a task whose page went
// mid-way, and the system seams come from the page's window.
#include "platform/errors/app_error.h"
#include "platform/ui/durations.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"
#include "tests/support/coro_wait.h"
#include "tests/support/recording_seams.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QLabel>
#include <QPromise>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::ui::ScreenContext;
using platform::ui::Surface;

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

// Work the test answers: a number, or a failure with the message.
class Held
{
public:
    Held() { m_promise.start(); }

    QCoro::Task<int> task()
    {
        QFuture<int> answer = m_promise.future();
        const int value = co_await answer;
        if (value < 0)
            throw platform::AppError(m_failure);
        co_return value;
    }
    void answer(int value)
    {
        m_promise.addResult(value);
        m_promise.finish();
    }
    void fail(const QString &message)
    {
        m_failure = message;
        answer(-1);
    }

private:
    QPromise<int> m_promise;
    QString m_failure;
};

// A page that keeps what reached it, and its context.
struct Page
{
    std::unique_ptr<QWidget> window;
    QWidget *widget = nullptr;
    ScreenContext *screen = nullptr;
    QList<int> results;
    QStringList lines;

    Page()
        : window(std::make_unique<QWidget>())
        , widget(new QWidget(window.get()))
        , screen(new ScreenContext(widget))
    {
        window->resize(640, 480);
        platform::ui::applyTheme(window.get(), platform::ui::Theme::fromSeed(0xFF2563C9, false));
        window->show();
    }

    platform::ui::Done<int> keep()
    {
        return [this](int value) { results.append(value); };
    }
    Surface line()
    {
        return Surface::line([this](const QString &text) { lines.append(text); });
    }
};

QString barText(QWidget *window)
{
    const platform::ui::MessageBar *bar = platform::ui::MessageBar::current(window);
    return bar ? bar->text() : QString();
}

} // namespace

class ScreenContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { platform::ui::Durations::setScale(0); }

    void resultReachesThePage()
    {
        Page page;
        test_support::syncAwait(page.screen->run(work(Ending::result), page.keep()));
        QCOMPARE(page.results, QList<int>{7});
        QCOMPARE(barText(page.window.get()), QString());
    }

    void failureIsWorded_data()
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

    void failureIsWorded()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Page page;
        // A failure that shows the general sentence goes to the log.
        if (shown == generalFailure)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^unexpected failure"_s));
        test_support::syncAwait(page.screen->run(work(ending, message), page.keep(), page.line()));
        QCOMPARE(page.lines, QStringList{shown});
        QVERIFY(page.results.isEmpty());
    }

    void surfaces()
    {
        Page page;
        const auto failing = [] { return work(Ending::appError, u"Λάθος κωδικός."_s); };
        test_support::syncAwait(page.screen->run(failing()));
        QCOMPARE(barText(page.window.get()), u"Λάθος κωδικός."_s);

        test_support::syncAwait(page.screen->run(failing(), page.line().worded(u"✖ {0}"_s)));
        QCOMPARE(page.lines, QStringList{u"✖ Λάθος κωδικός."_s});

        test_support::syncAwait(page.screen->run(failing(), Surface::dialog(u"Σύνδεση"_s).worded(u"Δεν έγινε:\n{0}"_s)));
        platform::ui::Dialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.window->findChild<platform::ui::Dialog *>()));
        QCOMPARE(dialog->titleLabel()->text(), u"Σύνδεση"_s);
        QCOMPARE(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"Δεν έγινε:\nΛάθος κωδικός."_s);

        page.screen->show(u"Αποθηκεύτηκε."_s);
        QCOMPARE(barText(page.window.get()), u"Αποθηκεύτηκε."_s);
    }

    void failureOfTheResultHandlerIsShown()
    {
        Page page;
        test_support::syncAwait(page.screen->run(
            work(Ending::result), [](int) { throw platform::AppError(u"Δεν χωράει."_s); }, page.line()));
        QCOMPARE(page.lines, QStringList{u"Δεν χωράει."_s});
    }

    void taskWithoutResult()
    {
        Page page;
        bool done = false;
        const auto finished = [](bool fails) -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            if (fails)
                throw platform::AppError(u"όχι"_s);
        };
        test_support::syncAwait(page.screen->run(finished(false), [&done] { done = true; }, page.line()));
        test_support::syncAwait(page.screen->run(finished(true), [&done] { done = false; }, page.line()));
        QVERIFY(done);
        QCOMPARE(page.lines, QStringList{u"όχι"_s});
    }

    void closedPageIsLeftAlone_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("deleted"); // else closed
        QTest::newRow("result, page deleted") << Ending::result << true;
        QTest::newRow("app error, page deleted") << Ending::appError << true;
        QTest::newRow("other exception, page deleted") << Ending::otherError << true;
        QTest::newRow("result, context closed") << Ending::result << false;
        QTest::newRow("app error, context closed") << Ending::appError << false;
    }

    void closedPageIsLeftAlone()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, deleted);
        Page page;
        bool shown = false;
        if (ending == Ending::otherError)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^unexpected failure"_s));
        QCoro::Task<> running = page.screen->run(
            work(ending, u"x"_s), page.keep(), Surface::line([&shown](const QString &) { shown = true; }));
        if (deleted)
            delete page.widget;
        else
            page.screen->close();
        test_support::syncAwait(std::move(running));
        QVERIFY(page.results.isEmpty());
        QVERIFY(!shown);
        QCOMPARE(barText(page.window.get()), QString());
    }

    // Answers arrive out of order: only the newest of a kind is heard, its
    // failure included; other kinds are heard apart.
    void latestOfAKindWins()
    {
        Page page;
        Held first, second, other, failing, newest;
        std::vector<QCoro::Task<>> running;
        running.push_back(page.screen->latest(u"search"_s, first.task(), page.keep(), page.line()));
        running.push_back(page.screen->latest(u"search"_s, second.task(), page.keep(), page.line()));
        running.push_back(page.screen->latest(u"figures"_s, other.task(), page.keep(), page.line()));
        second.answer(2);
        first.answer(1);
        other.answer(30);
        for (QCoro::Task<> &task : running)
            test_support::syncAwait(std::move(task));
        QCOMPARE(page.results, (QList<int>{2, 30}));

        // An older failure is dropped as its result would be; the newest one shows.
        running.clear();
        running.push_back(page.screen->latest(u"search"_s, failing.task(), page.keep(), page.line()));
        running.push_back(page.screen->latest(u"search"_s, newest.task(), page.keep(), page.line()));
        failing.fail(u"παλιό"_s);
        newest.fail(u"νέο"_s);
        for (QCoro::Task<> &task : running)
            test_support::syncAwait(std::move(task));
        QCOMPARE(page.lines, QStringList{u"νέο"_s});
        QCOMPARE(page.results, (QList<int>{2, 30}));
    }

    // A task of the page awaits through alive(): when the page goes while it
    // waits, nothing after the await runs and nothing is shown.
    void aliveEndsTheTaskOfAGonePage_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("answered") << false;
        QTest::newRow("failed") << true;
    }

    void aliveEndsTheTaskOfAGonePage()
    {
        QFETCH(bool, fails);
        Page page;
        Held answer;
        int steps = 0;
        bool shown = false;
        const auto pageTask = [](ScreenContext &screen, QCoro::Task<int> step, int &done) -> QCoro::Task<> {
            ++done;
            done += co_await screen.alive(std::move(step));
            ++done; // the page's widgets would be touched here
        };
        QCoro::Task<> running = page.screen->run(pageTask(*page.screen, answer.task(), steps), {},
                                                 Surface::line([&shown](const QString &) { shown = true; }));
        delete page.widget;
        if (fails)
            answer.fail(u"αργά"_s);
        else
            answer.answer(10);
        test_support::syncAwait(std::move(running));
        QCOMPARE(steps, 1);
        QVERIFY(!shown);
    }

    void aliveGivesTheResultWhileThePageLives()
    {
        Page page;
        const auto pageTask = [](ScreenContext &screen) -> QCoro::Task<int> {
            const int value = co_await screen.alive(work(Ending::result));
            co_await screen.alive([]() -> QCoro::Task<> { co_return; }());
            co_return value + 1;
        };
        test_support::syncAwait(page.screen->run(pageTask(*page.screen), page.keep()));
        QCOMPARE(page.results, QList<int>{8});
    }

    // The seams are the page's window's, found when asked (the page may be
    // placed in its window after its context was made); elsewhere the system's.
    void seamsComeFromTheWindow()
    {
        auto page = std::make_unique<QWidget>();
        ScreenContext screen(page.get());
        QWidget window;
        const auto seams = test_support::recordSeams(&window);
        QVERIFY(&screen.system() != seams.get());
        page->setParent(&window);
        QCOMPARE(&screen.system(), seams.get());
        seams->clipboard = u"2 κιβ νερό"_s;
        QCOMPARE(screen.system().clipboardText(), u"2 κιβ νερό"_s);
        seams->fileToOpen = u"/tmp/order.pdf"_s;
        QCOMPARE(test_support::syncAwait(screen.system().openFile(page.get(), QString(), u"PDF (*.pdf)"_s)),
                 std::optional<QString>(u"/tmp/order.pdf"_s));
        QCOMPARE(seams->dialogs, QStringList{u"openFile PDF (*.pdf)"_s});
        page->setParent(nullptr);
    }
};

TESSARO_TEST_MAIN(ScreenContextTest)
#include "test_screen_context.moc"
