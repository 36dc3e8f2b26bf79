// The desktop main window over a real state: the list's search and filters,
// days changes with overlapping refreshes held by a test source, keys, the
// row menu, the new-order actions through the file chooser and clipboard
// seams, scan deletion, the figures against a statistics file, the sidebar,
// the help menu and navigation through the screen registry.
#include "order_intake/app/i18n.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/desktop/mail_list.h"
#include "order_intake/ui/desktop/sidebar.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/screens.h"
#include "platform/ui/durations.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/order_intake/ui/order_page_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

using Listing = QPromise<QList<MailHeader>>;

// A mail source whose listings wait until the test answers them.
class HeldSource final : public MailSource
{
public:
    // Open listings in the order they were asked for. Answered ones stay in the list, so indexes
    // remain stable until listFirst clears it.
    QList<std::shared_ptr<Listing>> waiting;
    // The day range of each listing asked for, in step with waiting. An empty list after listFirst
    // proves that nothing was listed again.
    QList<int> days;

    // The coroutine runs up to the await as soon as it is called, so the request is recorded
    // before the caller goes on. Its own shared pointer keeps the promise alive while it is
    // suspended, even if the test clears waiting.
    QCoro::Task<QList<MailHeader>> list(int listDays) override
    {
        days.append(listDays);
        auto listing = std::make_shared<Listing>();
        listing->start();
        waiting.append(listing);
        QFuture<QList<MailHeader>> answer = listing->future();
        co_return co_await answer;
    }
    // Only listings are held. A read answers at once with values made from the id, so opening a
    // row needs no help from the test.
    QCoro::Task<MailRead> read(QString id) override { co_return MailRead{{}, {}, id, id, {id}, {}}; }
    QString label() const override { return u"held@alfa.gr"_s; }

    void answer(qsizetype index, const QStringList &ids)
    {
        QList<MailHeader> headers;
        for (const QString &id : ids)
            headers.append({id, id + u"@alfa.gr"_s, QString(), u"Παραγγελία "_s + id,
                            QDateTime::currentDateTime().addSecs(-60), false});
        // The result has to go in before finish, which completes the future and resumes the
        // waiting coroutine; a result added afterwards would be dropped.
        waiting.at(index)->addResult(headers);
        waiting.at(index)->finish();
    }
};

// A header whose age is given in minutes, for tests that fill the state's list directly instead of
// going through a listing.
MailHeader mail(const QString &id, const QString &from, const QString &subject, int minutesAgo)
{
    return {id, from, QString(), subject, QDateTime::currentDateTime().addSecs(-60 * minutesAgo), false};
}

// Types the text key by key (Greek included).
void typeText(QWidget *widget, const QString &text)
{
    // Greek letters have no key code of their own here, so each event carries Key_unknown and the
    // character as its text, which is what a line edit or text edit inserts.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Keeps the order of the list, so a comparison checks both the rows and their sequence.
QStringList idsOf(const QList<MailHeader> &headers)
{
    QStringList ids;
    for (const MailHeader &header : headers)
        ids.append(header.id);
    return ids;
}

// The dialog shown now, if any.
platform::ui::Dialog *shownDialog(QWidget *window)
{
    // The search goes through all descendants. A closed dialog can still exist as a child for a
    // while, hence the visibility check.
    for (auto *dialog : window->findChildren<platform::ui::Dialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Gives an empty string when the dialog has no label with that object name, so a comparison with
// real text fails instead of crashing.
QString dialogText(platform::ui::Dialog *dialog)
{
    auto *text = dialog->findChild<QLabel *>(u"dialogText"_s);
    return text ? text->text() : QString();
}

// Closes the dialog with the button of that text.
void press(platform::ui::Dialog *dialog, const QString &button)
{
    // The text must match exactly, in the language in use at that moment.
    for (auto *candidate : dialog->findChildren<QPushButton *>()) {
        if (candidate->text() == button) {
            candidate->click();
            // Leaves right after the click: the click may close the dialog, and the remaining
            // pointers of the list should not be touched then.
            return;
        }
    }
    // Marks the test as failed but returns only from this helper; the calling test runs on to its
    // next check.
    QFAIL("no such button");
}

} // namespace

// Qt Test runs every private slot as a test, once per row of its _data function, with init before
// and cleanup after each row. A test usually prepares settings or files, calls openHome, then
// listFirst, and from there acts on the window and answers listings by hand.
class DesktopHomeTest : public QObject
{
    Q_OBJECT

private:
    // Builds the window around m_state and returns the home, which belongs to the widget tree. The
    // seams capture this and read the members when called, so the chosen file and the clipboard
    // may be set before or after this call. init must have created the state first.
    DesktopHome *openHome(QSize size = {1280, 720})
    {
        DesktopSeams seams;
        seams.chooseFile = [this](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return m_chosen; };
        seams.clipboardText = [this] { return m_clipboard; };
        seams.alert = [this] { ++m_alerts; };
        m_window = screen_fixture::themedWindow(size, Brightness::light);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *stack = new platform::ui::PageStack;
        layout->addWidget(stack);
        m_home = new DesktopHome(*m_state, seams);
        stack->push(m_home);
        // A failed wait only warns, because the QVERIFY macros contain a plain return and cannot
        // be used in a function with a result.
        if (!QTest::qWaitFor([this] { return m_home->isVisible(); }))
            qWarning("the window did not show");
        return m_home;
    }

    // The first listing of the state, answered with the ids.
    void listFirst(const QStringList &ids)
    {
        // Brings the state to a known list with no refresh running. Nothing may be waiting
        // beforehand, since exactly one listing is expected. Afterwards waiting and days are
        // empty, so each test counts its own listings from index 0.
        m_state->refresh();
        QTRY_COMPARE(m_source->waiting.size(), 1);
        m_source->answer(0, ids);
        // The answer is taken in through the event loop, so the state stays busy for a moment
        // after answer returns.
        QTRY_VERIFY(!m_state->busy);
        m_source->waiting.clear();
        m_source->days.clear();
    }

    // Finds the action by object name, not by its text, so it works in every language and without
    // showing the menu. When the name is missing the test fails, but only this helper returns.
    void trigger(QMenu *menu, const QString &name)
    {
        QAction *action = menu->findChild<QAction *>(name);
        QVERIFY2(action, qPrintable(name));
        action->trigger();
    }

    // Members are destroyed in reverse order, so the window goes before the state it refers to,
    // and the state before the directory that holds its files.
    std::unique_ptr<QTemporaryDir> m_root;
    // The same object as m_state->source, kept here with its concrete type so that tests can
    // answer and inspect listings.
    std::shared_ptr<HeldSource> m_source;
    std::shared_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    // Owned by the window's widget tree. It is valid only from openHome until the window closes or
    // the home is deleted.
    DesktopHome *m_home = nullptr;
    // No value means that the user cancelled the file chooser.
    std::optional<QString> m_chosen;
    QString m_clipboard;
    // Counts the calls of the alert seam, which stands for the sound of new mail.
    int m_alerts = 0;
    QList<ScreenRequest> m_opened; // requests the fake screens got

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        // Set for each row, because switchToEnglish leaves the language at English and most
        // expected texts are Greek.
        OrderI18n::use(u"el");
        // With a scale of zero, animated changes need no waiting; sidebarHoverAndPin relies on
        // this when it checks widths straight after an event.
        platform::ui::Durations::setScale(0);
        m_root = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_shared<RecordingDesktop>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>(), m_desktop);
        m_source = std::make_shared<HeldSource>();
        // Replaces the source given to the fixture, so from here on a listing completes only when
        // the test answers it.
        m_state->source = m_source;
        m_state->catalog = order_page_fixture::catalog();
        m_chosen.reset();
        m_clipboard.clear();
        m_alerts = 0;
        m_opened.clear();
        // The registry is a single instance shared by all tests, and the fakes capture this. They
        // are added for each row and removed again in cleanup.
        for (const Screen screen : {Screen::statistics, Screen::help, Screen::assistant, Screen::transferCode}) {
            ScreenRegistry::instance().add(screen, [this, screen](ScreenRequest request) -> QCoro::Task<QVariant> {
                // The whole request is kept, so a test can check its state and argument and also
                // call its openMail callback later.
                m_opened.append(request);
                // Plays a user who receives an order by code: the text is stored in the state
                // before the screen ends, and the result of addText is handed back as the screen's
                // answer.
                if (screen == Screen::transferCode)
                    co_return syncAwait(request.state->addText(u"Από Prospira"_s));
                co_return QVariant();
            });
        }
    }

    void cleanup()
    {
        // The home holds a reference to *m_state, so the window has to go before the state is
        // reset.
        screen_fixture::closeWindow(m_window);
        m_state.reset();
        for (const Screen screen : {Screen::statistics, Screen::help, Screen::assistant, Screen::transferCode})
            ScreenRegistry::instance().remove(screen);
    }

    // Three rows are used: an order mail, a newsletter and a scan. The search should leave the
    // first, the filter only the scan.
    void searchAndOnlyOrders()
    {
        openHome();
        // An empty first listing leaves the state idle, so the mails assigned next are not
        // replaced by a later answer.
        listFirst({});
        m_state->mails = {mail(u"1"_s, u"a@kafe.gr"_s, u"ΚΑΦΕ ΑΡΑΒΙΚΑ"_s, 1),
                          mail(u"2"_s, u"news@shop.gr"_s, u"Newsletter"_s, 2)};
        // The list was assigned directly, so the change has to be announced for the window to pick
        // it up.
        m_state->touch(AppState::Area::mails);
        syncAwait(m_state->addText(u"2 κιβ νερό"_s));
        QCOMPARE(m_home->visible().size(), 3);
        // The typed word is lower case with an accent while the subject is in capitals without
        // one, so the match depends on ignoring both case and accents.
        typeText(m_home->searchField(), u"καφέ"_s);
        QCOMPARE(idsOf(m_home->visible()), QStringList{u"1"_s});
        QCOMPARE(m_home->mailList()->countLabel()->text(), u"1 · τελευταίες 3 ημέρες"_s);
        // The search is emptied first so that the next check sees the effect of the filter alone.
        m_home->searchField()->clear();
        QTest::mouseClick(m_home->onlyOrdersChip(), Qt::LeftButton);
        QVERIFY(m_state->settings.onlyOrders);
        // The scan stays; the newsletter goes; nothing was listed again.
        QTRY_COMPARE(m_home->visible().size(), 1);
        QVERIFY(AppState::isScan(m_home->visible().first().id));
        QVERIFY(m_source->days.isEmpty());
    }

    // Both orders of arrival must end with the same list: that of the listing asked for last.
    void daysChangeWithOverlappingRefreshes_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::newRow("the newest answers first") << true;
        QTest::newRow("the oldest answers first") << false;
    }

    void daysChangeWithOverlappingRefreshes()
    {
        QFETCH(bool, newestFirst);
        openHome();
        listFirst({u"a"_s});
        QMenu *menu = m_home->daysButton()->menu();
        // Three choices are made without returning to the event loop between them. The last one,
        // 3, is also the range a fresh state starts with, and one listing is still expected.
        for (const int days : {7, 14, 3}) {
            for (QAction *choice : menu->actions()) {
                if (choice->data().toInt() == days)
                    choice->trigger();
            }
        }
        // Shown at once, saved and listed once, with the last choice.
        QCOMPARE(m_state->settings.days, 3);
        QCOMPARE(m_home->daysButton()->text(), u"3 ημέρες"_s);
        QTRY_COMPARE(m_source->waiting.size(), 1);
        QCOMPARE(m_source->days, QList<int>{3});
        QVERIFY(!m_home->refreshButton()->isEnabled());
        // The row menu refreshes while the days' listing runs.
        QListView *view = m_home->mailList()->view();
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &click);
        auto *rowMenu = m_home->findChild<QMenu *>(u"rowMenu"_s);
        QVERIFY(rowMenu);
        // Unlike a poll, this refresh starts although another is running, which gives two open
        // listings: index 0 for the days, index 1 for the menu.
        trigger(rowMenu, u"refresh"_s);
        QTRY_COMPARE(m_source->waiting.size(), 2);
        // When the newest answers first, the state is idle at once and the late "old" answer must
        // be ignored. When the oldest answers first, the state has to stay busy and the button
        // disabled until index 1 arrives.
        if (newestFirst) {
            m_source->answer(1, {u"new"_s});
            QTRY_VERIFY(!m_state->busy);
            m_source->answer(0, {u"old"_s});
        } else {
            m_source->answer(0, {u"old"_s});
            // Nothing is expected to change, so there is no condition to wait for; the short wait
            // gives the event loop time to deliver the outdated answer.
            QTest::qWait(20);
            QVERIFY(m_state->busy);
            QVERIFY(!m_home->refreshButton()->isEnabled());
            m_source->answer(1, {u"new"_s});
        }
        QTRY_VERIFY(!m_state->busy);
        // Time for a late answer to arrive, so that the next check would catch "old" replacing
        // "new".
        QTest::qWait(20);
        QCOMPARE(idsOf(m_home->visible()), QStringList{u"new"_s});
        QVERIFY(m_home->refreshButton()->isEnabled());
        // "new" was not in the list before, yet neither a change of days nor the row menu's
        // refresh may sound.
        QCOMPARE(m_alerts, 0);
    }

    // The alert follows the refresh that brings the mail: a poll sounds, a refresh from the row
    // menu does not. With "a" known, an answer of a, b, c means two new mails and one alert.
    void refreshSoundsForNewMail()
    {
        openHome();
        listFirst({u"a"_s});
        // Calls directly what a timer tick would do, so the test does not depend on real time.
        m_home->poll();
        QTRY_COMPARE(m_source->waiting.size(), 1);
        // A tick during a refresh starts none.
        m_home->poll();
        QTest::qWait(10);
        QCOMPARE(m_source->waiting.size(), 1);
        m_source->answer(0, {u"a"_s, u"b"_s, u"c"_s});
        QTRY_COMPARE(m_alerts, 1);
        QVERIFY(m_home->titleLine()->text().endsWith(u" · 2 νέα"_s));
        QVERIFY(m_home->titleLine()->text().startsWith(u"held@alfa.gr · ανανέωση "_s));
        // A quiet refresh overtakes the button's: its new mail makes no sound for either.
        QTest::mouseClick(m_home->refreshButton(), Qt::LeftButton);
        // The answered poll still occupies index 0, so the button's listing is index 1 and the row
        // menu's is index 2.
        QTRY_COMPARE(m_source->waiting.size(), 2);
        trigger(m_home->rowMenu(m_home->visible().first(), QPoint(10, 10)), u"refresh"_s);
        QTRY_COMPARE(m_source->waiting.size(), 3);
        // Only "d" is new against a, b, c, so newMails becomes 1. The button's older answer, which
        // comes next with just "a", must change neither that count nor the alerts.
        m_source->answer(2, {u"a"_s, u"b"_s, u"c"_s, u"d"_s});
        QTRY_VERIFY(!m_state->busy);
        m_source->answer(1, {u"a"_s});
        QTest::qWait(20);
        QCOMPARE(m_state->newMails, 1);
        QCOMPARE(m_alerts, 1);
    }

    // With nothing selected, Down takes the first row. With two rows the third Down stays on the
    // second, and the second Up stays on the first: the selection stops at the ends and does not
    // wrap.
    void keys()
    {
        openHome();
        listFirst({u"a"_s, u"b"_s});
        QListView *view = m_home->mailList()->view();
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(m_home->selected()->id, m_home->visible().at(0).id);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(m_home->selected()->id, m_home->visible().at(1).id);
        QVERIFY(m_home->orderPage());
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(m_home->selected()->id, m_home->visible().at(1).id);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(m_home->selected()->id, m_home->visible().at(0).id);
        // Delete on a mail does nothing.
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::qWait(10);
        QVERIFY(!shownDialog(m_window.get()));
        // Selecting rows opens order pages, but the focus has to stay in the list or the arrow
        // keys would stop working there.
        QVERIFY(view->hasFocus());
    }

    void rowMenuOffersDeletionForScansOnly()
    {
        openHome();
        listFirst({u"a"_s});
        const QString scan = syncAwait(m_state->addText(u"νερό 2"_s));
        for (const QString &id : {scan, u"a"_s}) {
            // A copy is taken, since opening the menu changes the selection and the visible list
            // is asked for again.
            const MailHeader header = m_home->visible().at(idsOf(m_home->visible()).indexOf(id));
            QMenu *menu = m_home->rowMenu(header, QPoint(10, 10));
            // Asking for the row menu also selects its row, so the actions and the page beside the
            // list refer to the same item.
            QCOMPARE(m_home->selected()->id, id);
            // For a mail the action is left out of the menu altogether, not merely disabled.
            QCOMPARE(menu->findChild<QAction *>(u"deleteScan"_s) != nullptr, id == scan);
            menu->close();
        }
    }

    // Each row gives an action, its surroundings, and what should come of it: a dialog, a stored
    // item or nothing. Two file rows run without AI: with a chosen file the hint appears, with a
    // cancelled chooser nothing does, so the check comes after the choice.
    void newOrderActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("aiOcr");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("file"); // "" for a cancelled chooser
        QTest::addColumn<QString>("dialog"); // the title of the dialog shown, "" for none
        QTest::addColumn<QString>("stored"); // the new item's ending, "" for none
        QTest::newRow("paste") << u"paste"_s << false << u"Νερό 2 κιβ\n"_s << QString() << QString() << u".msg"_s;
        QTest::newRow("paste of blanks") << u"paste"_s << false << u"  \n\t"_s << QString()
                                         << u"Επικόλληση παραγγελίας"_s << QString();
        // The extension is recognised whatever its case, and the stored name ends in lower case.
        QTest::newRow("PDF in capitals") << u"file"_s << true << QString() << u"ORDER.PDF"_s << QString() << u".pdf"_s;
        // A PNG goes in and the stored item ends in .jpg, so photos do not keep their own format.
        QTest::newRow("photo") << u"file"_s << true << QString() << u"order.png"_s << QString() << u".jpg"_s;
        QTest::newRow("file without AI") << u"file"_s << false << QString() << u"ORDER.PDF"_s << u"AI"_s << QString();
        QTest::newRow("file chooser cancelled") << u"file"_s << false << QString() << QString() << QString() << QString();
        QTest::newRow("scanner without AI") << u"scanner"_s << false << QString() << QString() << u"AI"_s << QString();
        QTest::newRow("no scanner here") << u"scanner"_s << true << QString() << QString() << u"Σάρωση"_s << QString();
        QTest::newRow("transfer code") << u"transferCode"_s << false << QString() << QString() << QString() << u".msg"_s;
    }

    void newOrderActions()
    {
        QFETCH(QString, action);
        QFETCH(bool, aiOcr);
        QFETCH(QString, clipboard);
        QFETCH(QString, file);
        QFETCH(QString, dialog);
        QFETCH(QString, stored);
        m_state->settings.aiOcr = aiOcr;
        m_clipboard = clipboard;
        // The action reads the file from disk, so it has to exist under the exact name, capitals
        // included.
        if (!file.isEmpty()) {
            const QString path = m_root->filePath(file);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // A photo must be a real image because it is decoded on the way in. A PDF only needs
            // recognisable bytes, which are compared after storing.
            if (file.endsWith(u".png"_s)) {
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::white);
                image.save(&out, "PNG");
            } else {
                out.write("%PDF-1.4 fixture");
            }
            out.close();
            m_chosen = path;
        }
        openHome();
        listFirst({u"a"_s});
        trigger(m_home->newOrderMenu(), action);
        if (!dialog.isEmpty()) {
            QTRY_VERIFY(shownDialog(m_window.get()));
            QCOMPARE(shownDialog(m_window.get())->titleLabel()->text(), dialog);
        }
        // Covers both the rows with a hint and the cancelled chooser. There is no event to wait
        // for when nothing happens, hence the fixed wait before checking that nothing was stored
        // or selected.
        if (stored.isEmpty()) {
            QTest::qWait(20);
            QVERIFY(m_state->scans.isEmpty());
            QVERIFY(!m_home->selected());
            return;
        }
        // listFirst selects nothing, so a selection can only come from the action, which selects
        // the item it stored.
        QTRY_VERIFY(m_home->selected());
        QVERIFY(m_home->selected()->id.endsWith(stored));
        QCOMPARE(m_state->scans.size(), 1);
        if (stored == u".pdf") {
            // The item's id has a prefix of five characters before the name used in storage;
            // mid(5) removes it.
            const auto bytes = syncAwait(m_state->storage.readScan(m_home->selected()->id.mid(5)));
            QCOMPARE(*bytes, QByteArray("%PDF-1.4 fixture"));
        }
        // The text is compared unchanged, including the newline at its end: blanks matter only for
        // deciding whether there is anything to paste.
        if (action == u"paste")
            QCOMPARE(syncAwait(m_state->readMail(m_home->selected()->id)).content, clipboard);
    }

    // The window goes while the chosen photo waits to be read on a worker:
    // the action ends there, storing nothing.
    void closingWhileAFileIsStored()
    {
        // Without this the action would stop at the AI hint and never reach the reading of the
        // file.
        m_state->settings.aiOcr = true;
        const QString path = m_root->filePath(u"order.png"_s);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(path, "PNG"));
        m_chosen = path;
        openHome();
        listFirst({u"a"_s});
        // The only worker is held, so the reading waits until the window went.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore held;
        // Also runs when a check returns early. Otherwise the worker would wait for ever on a
        // semaphore that no longer exists, and later tests would keep a pool of one thread. A
        // second release does no harm.
        const auto release = qScopeGuard([&] {
            held.release();
            pool->setMaxThreadCount(threads);
        });
        // The limit is lowered before the blocking task starts, so that task takes the only place
        // and whatever the action queues has to wait behind it.
        pool->setMaxThreadCount(1);
        pool->start([&held] { held.acquire(); });
        trigger(m_home->newOrderMenu(), u"file"_s);
        // Deleted directly, with no pass through the event loop, so the action is still unfinished
        // when its page disappears. The pointer is cleared because the home is gone while the
        // window stays.
        delete m_home;
        m_home = nullptr;
        held.release();
        // A finished worker continues through the event loop, and that step may queue more work.
        // Alternating between the two several times lets the whole chain run out before the check.
        for (int round = 0; round < 5; ++round) {
            QVERIFY(pool->waitForDone(10000));
            QCoreApplication::processEvents();
        }
        QVERIFY(m_state->scans.isEmpty());
    }

    void deleteScan_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("delete") << u"Διαγραφή"_s << true;
        QTest::newRow("cancel") << u"Άκυρο"_s << false;
    }

    void deleteScan()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        openHome();
        listFirst({u"a"_s});
        const QString id = syncAwait(m_state->addText(u"νερό 2"_s));
        // Selecting the scan opens its order page; both have to be gone again after the deletion.
        m_home->selectId(id);
        QVERIFY(m_home->orderPage());
        QTest::keyClick(m_home->mailList()->view(), Qt::Key_Delete);
        platform::ui::Dialog *question = nullptr;
        // The condition is evaluated repeatedly, and the assignment inside it keeps the dialog
        // found by the last attempt.
        QTRY_VERIFY((question = shownDialog(m_window.get())));
        QCOMPARE(question->titleLabel()->text(), u"Διαγραφή σάρωσης"_s);
        QVERIFY(dialogText(question).startsWith(u"Να σβηστεί «"_s));
        press(question, answer);
        if (!deleted) {
            // After cancelling, the scan must remain stored and selected; the wait gives a wrong
            // deletion time to show.
            QTest::qWait(20);
            QCOMPARE(m_home->selected()->id, id);
            QCOMPARE(m_state->scans.size(), 1);
            return;
        }
        QTRY_VERIFY(m_state->scans.isEmpty());
        QVERIFY(!m_home->selected());
        QVERIFY(!m_home->orderPage());
        QTRY_VERIFY(m_home->statusLeft()->text().startsWith(u"Σβήστηκε η σάρωση «"_s));
        // A mail selected: the hint, nothing deleted.
        m_home->selectId(u"a"_s);
        trigger(m_home->newOrderMenu(), u"deleteScan"_s);
        QTRY_VERIFY((question = shownDialog(m_window.get())));
        QCOMPARE(dialogText(question), u"Διαλέξτε πρώτα μια σάρωση ή ένα μήνυμα (📷 / 💬) από τη λίστα."_s);
    }

    // The first figure is 1 in both rows, from the single listed mail. Without records the last
    // one shows a dash, as there is nothing to take a percentage of.
    void figuresFromTheStatisticsFile_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("records");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("records, wide") << 1400 << true << QStringList{u"1"_s, u"2"_s, u"0"_s, u"98%"_s};
        QTest::newRow("none, narrow") << 1000 << false << QStringList{u"1"_s, u"0"_s, u"0"_s, u"—"_s};
    }

    void figuresFromTheStatisticsFile()
    {
        QFETCH(int, width);
        QFETCH(bool, records);
        QFETCH(QStringList, values);
        const QDateTime now = QDateTime::currentDateTime();
        // The order from 31 days ago lies outside the period and is not counted, which leaves 2.
        // The other two have 29 of 30 and 10 of 10 automatic: together 39 of 40, or 97.5%, shown
        // as 98%.
        if (records) {
            OrderStat old = screen_fixture::sentOrder(u"Άλφα"_s, u"1"_s, now.addDays(-31), 10);
            OrderStat first = screen_fixture::sentOrder(u"Βήτα"_s, u"2"_s, now.addSecs(-60), 30);
            first.automatic = 29;
            OrderStat second = screen_fixture::sentOrder(u"Γάμμα"_s, u"3"_s, now.addSecs(-30), 10);
            second.id = u"other"_s;
            second.automatic = 10;
            // Written before the window opens, so the figures can come from the file from the
            // start.
            QVERIFY(screen_fixture::writeSentOrders(*m_state, {old, first, second}));
        }
        openHome({width, 800});
        listFirst({u"a"_s});
        QStringList shown;
        // The figures may arrive after the window shows, so the whole row is collected anew at
        // each attempt; without the clear, values from earlier attempts would pile up.
        QTRY_VERIFY([&] {
            shown.clear();
            for (KpiCard *card : m_home->figures())
                shown.append(card->value());
            return shown == values;
        }());
        QCOMPARE(m_home->statusRight()->text(), u"9 είδη στον κατάλογο"_s);
        // Four in a row from 1000 pixels of figures on, else two rows of two.
        const auto cards = m_home->figures();
        QTRY_COMPARE(cards.at(3)->y() == cards.at(0)->y(), cards.at(0)->parentWidget()->width() >= 1000);
    }

    // The yellow and red parts appear only when their counts are not zero, and each has its own
    // singular and plural: 1 to check, 2 to check, 1 line, 2 lines.
    void statusText_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("toCheck");
        QTest::addColumn<int>("red");
        QTest::addColumn<QString>("text");
        QTest::newRow("one to check") << 12 << 1 << 0 << u"12 είδη βρέθηκαν — 1 θέλει έλεγχο (κίτρινο)"_s;
        QTest::newRow("two red") << 5 << 0 << 2 << u"5 είδη βρέθηκαν — 2 γραμμές του email δεν πέρασαν (κόκκινες)"_s;
        QTest::newRow("both") << 3 << 2 << 1
                              << u"3 είδη βρέθηκαν — 2 θέλουν έλεγχο (κίτρινα) — 1 γραμμή του email δεν πέρασε "
                                 u"(κόκκινη)"_s;
    }

    void statusText()
    {
        QFETCH(int, rows);
        QFETCH(int, toCheck);
        QFETCH(int, red);
        QFETCH(QString, text);
        QCOMPARE(orderStatusText(rows, toCheck, red), text);
    }

    // The wanted width is kept between a floor of 300 and a ceiling that depends on the area: 360
    // at 1000 and 900 at 2000. At 800 the ceiling would fall below the floor, and the floor is
    // kept.
    void listColumn_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<int>("width");
        QTest::newRow("1000, low") << 1000 << 100.0 << 300;
        QTest::newRow("1000, high") << 1000 << 380.0 << 360;
        QTest::newRow("800: the lower bound wins") << 800 << 900.0 << 300;
        QTest::newRow("2000, initial") << 2000 << 380.0 << 380;
        QTest::newRow("2000, far beyond") << 2000 << 5000.0 << 900;
    }

    void listColumn()
    {
        QFETCH(int, area);
        QFETCH(double, wanted);
        QFETCH(int, width);
        QCOMPARE(listColumnWidth(area, wanted), width);
    }

    // The list follows the handle at once, also back from beyond its limit.
    void dragTheSplit()
    {
        openHome();
        QWidget *card = m_home->findChild<QWidget *>(u"listCard"_s);
        QWidget *handle = m_home->findChild<QWidget *>(u"splitHandle"_s);
        QTRY_COMPARE(card->width(), 366);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        // Each step starts from the width the last one reached: 366 + 100 = 466, then 466 + 2000
        // is held at 550, then 550 - 50 = 500. Had the excess been remembered, the last move would
        // have stayed at 550.
        for (const auto &[dx, width] : {std::pair{100, 466}, std::pair{2000, 550}, std::pair{-50, 500}}) {
            // A move reports no button of its own; the held left button appears in the button
            // state, which is what marks it as a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(dx, 0)),
                             handle->mapToGlobal(QPointF(middle + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
            // The handle has moved with the split, so a new press sets the starting point and
            // width for the next step.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(middle), handle->mapToGlobal(QPointF(middle)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &press);
            QTRY_COMPARE(card->width(), width);
        }
    }

    void sidebarHoverAndPin()
    {
        openHome();
        listFirst({u"a"_s, u"b"_s, u"c"_s});
        Sidebar *sidebar = m_home->sidebar();
        // Collapsed, wherever the pointer was when the window showed.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(sidebar, &leave);
        QCOMPARE(sidebar->width(), Sidebar::closedWidth);
        SideEntry *orders = m_home->entry(u"orders"_s);
        // Three listed mails, none of them sent yet.
        QCOMPARE(orders->badge(), 3);
        // While collapsed, the label cannot be read, so the tip starts with it; once the sidebar
        // is open the tip holds the description alone.
        QCOMPARE(orders->toolTip(), u"Παραγγελίες: Τα email και οι σαρώσεις με παραγγελίες."_s);
        QCOMPARE(sidebar->companyText(), u"Παραγγελίες από email"_s);
        QVERIFY(!m_home->entry(u"update"_s)->isVisible());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(sidebar, &enter);
        QCOMPARE(sidebar->width(), Sidebar::openWidth);
        // Opening by hover lays the sidebar over the content, which does not move, and the effect
        // sets it apart. Pinning moves the content aside and turns the effect off.
        QCOMPARE(m_home->content()->x(), Sidebar::closedWidth);
        QVERIFY(sidebar->graphicsEffect() && sidebar->graphicsEffect()->isEnabled());
        QCOMPARE(orders->toolTip(), u"Τα email και οι σαρώσεις με παραγγελίες."_s);
        QTest::mouseClick(sidebar->pinButton(), Qt::LeftButton);
        QVERIFY(m_state->settings.sidePinned);
        QCOMPARE(m_home->content()->x(), Sidebar::openWidth);
        QVERIFY(!sidebar->graphicsEffect()->isEnabled());
        // The same event that collapses an unpinned sidebar must leave a pinned one open.
        QApplication::sendEvent(sidebar, &leave);
        QCOMPARE(sidebar->width(), Sidebar::openWidth);
        // The update entry is there only while an update is offered.
        m_state->update = AppUpdate{u"1.5.0"_s, {}, {}, {}, 0};
        m_state->touch(AppState::Area::update);
        QVERIFY(m_home->entry(u"update"_s)->isVisible());
        QCOMPARE(m_home->entry(u"update"_s)->label(), u"Νέα έκδοση 1.5.0"_s);
        // No waiting orders: no badge.
        for (const QString &id : {u"a"_s, u"b"_s, u"c"_s})
            m_state->sent.add(id);
        m_state->touch(AppState::Area::mails);
        QCOMPARE(orders->badge(), 0);
    }

    // Another language builds the window anew, keeping the selection and the search.
    void switchToEnglish()
    {
        openHome();
        listFirst({u"a"_s, u"b"_s});
        m_home->selectId(u"b"_s);
        typeText(m_home->searchField(), u"b@"_s);
        QCOMPARE(m_home->entry(u"newOrder"_s)->label(), u"Νέα παραγγελία"_s);
        OrderI18n::use(u"en");
        // The entry is looked up again after the switch: widgets fetched before it belong to the
        // old build and must not be used.
        QCOMPARE(m_home->entry(u"newOrder"_s)->label(), u"New order"_s);
        QVERIFY(m_home->entry(u"newOrder"_s)->toolTip().endsWith(
            u"An order without email: scanner, photo, PDF or text from Viber."_s));
        QCOMPARE(m_home->newOrderMenu()->findChild<QAction *>(u"deleteScan"_s)->text(), u"Delete selected scan"_s);
        QCOMPARE(m_home->refreshButton()->text(), u"Refresh"_s);
        QCOMPARE(m_home->searchField()->text(), u"b@"_s);
        QCOMPARE(idsOf(m_home->visible()), QStringList{u"b"_s});
        QCOMPARE(m_home->selected()->id, u"b"_s);
        // The page for the kept selection is awaited, while the texts above are expected as soon
        // as the language changes.
        QTRY_VERIFY(m_home->orderPage() && m_home->orderPage()->isVisible());
        QCOMPARE(m_home->mailList()->countLabel()->text(), u"1 · last 3 days"_s);
    }

    void navigationThroughTheRegistry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("aiAssistant");
        QTest::addColumn<QString>("argument");
        QTest::newRow("statistics") << u"statistics"_s << false << QString();
        QTest::newRow("assistant on") << u"assistant"_s << true << QString();
        QTest::newRow("assistant off opens the help") << u"assistant"_s << false
                                                      << u"Ο Βοηθός AI δεν είναι ενεργός (⚙ Ρυθμίσεις → AI). Μέχρι τότε "
                                                         u"απαντώ σε ερωτήσεις για τη χρήση της εφαρμογής."_s;
    }

    void navigationThroughTheRegistry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, aiAssistant);
        QFETCH(QString, argument);
        // The same entry leads to different requests depending on this setting: with it off, the
        // request carries a text that explains why the help opened.
        m_state->settings.aiAssistant = aiAssistant;
        openHome();
        listFirst({u"a"_s});
        QTest::mouseClick(m_home->entry(entry), Qt::LeftButton);
        QTRY_COMPARE(m_opened.size(), 1);
        // The screen must work on the very same state object as the home, not on a copy.
        QCOMPARE(m_opened.first().state, m_state.get());
        QCOMPARE(m_opened.first().argument, argument);
        // The assistant's opened mail becomes the selected one.
        m_opened.first().openMail(m_home->visible().first());
        QCOMPARE(m_home->selected()->id, u"a"_s);
    }

    void unregisteredScreenIsNotAvailable()
    {
        openHome();
        // cleanup removes the same screen once more, so removing one that is not registered has to
        // be allowed.
        ScreenRegistry::instance().remove(Screen::statistics);
        QTest::mouseClick(m_home->entry(u"statistics"_s), Qt::LeftButton);
        platform::ui::Dialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog(m_window.get())));
        QCOMPARE(dialogText(dialog), u"Αυτή η λειτουργία δεν είναι διαθέσιμη σε αυτό το σύστημα."_s);
    }

    // The closing text depends on how the report was handed over: with a handoff name it speaks of
    // a prepared email, with an empty one of the saved file. A failure shows the reason on a line
    // of its own.
    void problemReport_data()
    {
        QTest::addColumn<QString>("handoff");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("text");
        QTest::newRow("outlook") << u"outlook"_s << false
                                 << u"Ετοιμάστηκε email προς τον προμηθευτή με την αναφορά συνημμένη. Ελέγξτε το και "
                                    u"πατήστε «Αποστολή».\n\nΔεν περιέχει κωδικούς πρόσβασης ή κλειδιά."_s;
        QTest::newRow("folder") << QString() << false
                                << u"Η αναφορά αποθηκεύτηκε στην Επιφάνεια εργασίας (report.zip).\nΣτείλτε τη στον "
                                   u"προμηθευτή σας.\n\nΔεν περιέχει κωδικούς πρόσβασης ή κλειδιά."_s;
        QTest::newRow("failure") << QString() << true << u"Δεν δημιουργήθηκε η αναφορά:\nΧωρίς δίσκο."_s;
    }

    void problemReport()
    {
        QFETCH(QString, handoff);
        QFETCH(bool, fails);
        QFETCH(QString, text);
        m_desktop->reportHandoff = handoff;
        if (fails)
            m_desktop->failure = u"Χωρίς δίσκο."_s;
        openHome();
        trigger(m_home->helpMenu(), u"report"_s);
        platform::ui::Dialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog(m_window.get())));
        // The blanks around the text are there on purpose: the recorded message is expected
        // without them.
        typeText(dialog->findChild<QPlainTextEdit *>(u"description"_s), u"  Δεν ανοίγει  "_s);
        dialog->findChild<QPushButton *>(u"confirm"_s)->click();
        // The dialog asking for the description may still be showing while the report is made, so
        // the wait goes on until a different one is visible.
        QTRY_VERIFY((dialog = shownDialog(m_window.get())) && dialog->objectName() != u"reportDialog");
        QCOMPARE(dialog->titleLabel()->text(), u"Αναφορά προβλήματος"_s);
        QCOMPARE(dialogText(dialog), text);
        if (!fails)
            QCOMPARE(m_desktop->reports.first().message, u"Δεν ανοίγει"_s);
    }

    void remoteHelpAndAbout_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("about");
        QTest::newRow("signed out") << QString() << u"Tallibo 1.4.11"_s << u"Tallibo 1.4.11 (έκδοση Windows)"_s;
        QTest::newRow("signed in") << u"maria@alfa.gr"_s << u"Tallibo 1.4.11  ·  Λογαριασμός Corvana maria@alfa.gr"_s
                                   << u"Tallibo 1.4.11 (έκδοση Windows)\nΛογαριασμός Corvana: maria@alfa.gr"_s;
    }

    void remoteHelpAndAbout()
    {
        QFETCH(QString, email);
        QFETCH(QString, footer);
        QFETCH(QString, about);
        // For the signed-out row the session is left unset instead of being given an empty email.
        if (!email.isEmpty()) {
            AccountSession session;
            session.email = email;
            m_state->session = session;
        }
        openHome();
        trigger(m_home->helpMenu(), u"remoteHelp"_s);
        platform::ui::Dialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog(m_window.get())));
        QCOMPARE(dialog->findChild<QLabel *>(u"footer"_s)->text(), footer);
        auto *start = dialog->findChild<QPushButton *>(u"quickAssist"_s);
        // Two clicks mean two starts: the button stays usable and the dialog open, so the user can
        // try again.
        start->click();
        start->click();
        QCOMPARE(m_desktop->quickAssists, 2);
        QVERIFY(dialog->isVisible());
        press(dialog, u"Κλείσιμο"_s);
        // The first dialog must be gone before the next is asked for, or shownDialog could return
        // the old one.
        QTRY_VERIFY(!shownDialog(m_window.get()));
        trigger(m_home->helpMenu(), u"about"_s);
        QTRY_VERIFY((dialog = shownDialog(m_window.get())));
        QCOMPARE(dialog->titleLabel()->text(), u"Σχετικά με το Tallibo"_s);
        QCOMPARE(dialogText(dialog), about);
    }

    void iconsDraw()
    {
        // Names are looked up as text at run time, so a misspelt or missing icon would not be
        // noticed when building. The failing name is printed.
        for (const QString &name : {u"inbox"_s, u"add_circle_outline"_s, u"insights"_s, u"checklist"_s,
                                    u"auto_awesome"_s, u"settings"_s, u"help_outline"_s, u"push_pin"_s,
                                    u"push_pin_outlined"_s, u"dark_mode"_s, u"light_mode"_s, u"system_update"_s,
                                    u"link"_s, u"replay"_s, u"scanner"_s, u"image"_s, u"content_paste"_s,
                                    u"delete_outline"_s, u"support_agent"_s, u"bug_report"_s, u"shield"_s, u"update"_s,
                                    u"info_outline"_s, u"mark_email_unread"_s, u"task_alt"_s, u"rule"_s, u"bolt"_s,
                                    u"search"_s, u"clear"_s, u"refresh"_s, u"arrow_drop_down"_s})
            QVERIFY2(platform::ui::hasIcon(name), qPrintable(name));
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
TESSARO_TEST_MAIN(DesktopHomeTest)
#include "test_desktop_home.moc"
