// The files, export, backup and about sections, the update dialog and the
// transfer-code import, driven like a user against stand-ins of the services.

#include "order_intake/app/desktop_services.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "order_intake/ui/pickers.h"
#include "order_intake/ui/settings/backup_runner.h"
#include "order_intake/ui/settings/desktop_settings.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/system_dialogs.h"
#include "order_intake/ui/settings/update_dialog.h"
#include "order_intake/ui/transfer_import.h"
#include "platform/ui/chips.h"
#include "platform/ui/durations.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/page_stack.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/order_intake/app/account_fixture.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/png_of.h"
#include "tests/support/ed25519_signer.h"
#include "tests/support/file_search.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/shown_child.h"
#include "tests/support/test_main.h"
#include "tests/support/workbook_of.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace order_intake;
using test_support::HttpStandIn;
using test_support::syncAwait;
using test_support::workbookOf;

namespace {

// The same constant registers the reply and counts the requests, so the two cannot drift apart.
const QByteArray claimPath = "/rest/v1/rpc/claim_suite_handoff_account";
const QString code = QString(64, u'c');
const QString handoffId = u"3f2a9c1e-0b7d-4c55-9e21-6a8f00c4d2b1"_s;
// The storage is asked for the same name without the "scan:" in front.
const QString itemId = u"scan:suite_"_s + handoffId + u".repeat"_s;

// Only the business number varies, because the suite path compares it with the number its caller
// expected. The name serves as the dialog's title and as the customer's name when no code is
// settled.
QJsonObject claimOf(int businessId)
{
    return {{u"handoff_id"_s, handoffId},
            {u"team_id"_s, u"team-9"_s},
            {u"customer"_s, QJsonObject{{u"business_id"_s, businessId}, {u"name"_s, u"Καφέ Λιμάνι"_s},
                                        {u"address"_s, u"Ακτή 4"_s}, {u"phone"_s, u"2101234567"_s}}}};
}

// What an import gave: its item id or its failure's text.
struct Outcome
{
    // Kept apart from the id, since a cancelled import also ends without an id and without a
    // failure.
    bool done = false;
    std::optional<QString> id;
    QString failure;
};

// Lets an import run while the test goes on clicking. Both parameters are taken by value, so the
// coroutine's frame owns the task and a share of the outcome even if a failed check makes the test
// return early.
QCoro::Task<> capture(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Outcome> outcome)
{
    try {
        outcome->id = co_await std::move(task);
    } catch (const platform::AppError &error) {
        // Only an AppError becomes text. With another exception done stays false, and the waiting
        // check times out.
        outcome->failure = error.message();
    }
    outcome->done = true;
}

// The same for tasks without a result: the flag turns true only when the task has run to its end.
QCoro::Task<> keep(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Desktop services whose installation reports a quarter and then waits to be released.
class HeldInstall final : public DesktopServices
{
public:
    bool released = false;
    int installs = 0;

    QCoro::Task<> installUpdate(AppUpdate, std::function<void(double)> progress) override
    {
        ++installs;
        // Reported before the first wait, so the dialog has a value to show while the installation
        // hangs.
        progress(0.25);
        // Each round goes back to the event loop, which lets the test click and check meanwhile.
        // The installation ends only after a test sets released, at the next 5 ms step.
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
};

} // namespace

// Each test opens a real dialog as a running coroutine, clicks its widgets by object name and
// waits until the task or the state shows the result. File and folder choosers answer from
// prepared lists, the desktop services record what they are given, and a local HTTP server plays
// the remote side. A fresh folder, state and window per row keep the tests independent.
class OrderSideScreensTest : public QObject
{
    Q_OBJECT

private:
    // The choosers found at the start, put back in cleanupTestCase because systemDialogs() hands
    // out one shared object.
    SystemDialogs m_systemDialogs;
    QStringList m_fileAnswers;   // what the next file choosers answer, in order
    QStringList m_folderAnswers; // what the next folder choosers answer, in order
    std::unique_ptr<QTemporaryDir> m_root;
    // Shared with the state, so a test can read what the state saved or installed.
    std::shared_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    // Owned by the window as its child; like m_home it is valid only from init() until cleanup()
    // closes the window.
    platform::ui::PageStack *m_stack = nullptr;
    QWidget *m_home = nullptr;

    // Whether a label of the window ends with the text (a file's count).
    bool labelEndsWith(const QString &ending) const
    {
        // Hidden labels are searched as well, so a match proves the text but not that it is
        // visible.
        const QList<QLabel *> labels = m_window->findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(),
                           [&ending](const QLabel *label) { return label->text().endsWith(ending); });
    }

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        // The shown one, where a rebuilt list left others behind.
        T *found = test_support::shownChild<T>(m_window.get(), name);
        // A hidden widget is an answer too: several tests look up a button just to prove that it
        // is not visible.
        if (!found)
            found = m_window->findChild<T *>(name);
        // Stops the whole run with the missing name, since the callers use the pointer without
        // checking it.
        if (!found)
            qFatal("no %s", qPrintable(name));
        return found;
    }

    // Waits for a widget that a coroutine brings up later, whereas child() demands it at once.
    template<typename T = QWidget>
    T *shown(const QString &name) const
    {
        T *found = nullptr;
        // QTRY_VERIFY leaves its function with a bare return on failure, which a function that
        // returns a pointer does not allow. The lambda takes that return.
        [&] { QTRY_VERIFY((found = m_window->findChild<T *>(name)) && found->isVisible()); }();
        return found;
    }

    // A real mouse event rather than a call of click(), so a disabled button does not react, just
    // as for the user.
    void click(const QString &name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

    QString message() const
    {
        // Over the window or over a dialog's panel.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (const platform::ui::MessageBar *bar = platform::ui::MessageBar::current(window))
                return bar->text();
        }
        // An empty text means that no bar is up, which the tests use as the sign to keep waiting.
        return {};
    }

    // Deletes the bars at once, so that a following wait for a message can only be met by a new
    // one.
    void dropMessage()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (platform::ui::MessageBar *bar = platform::ui::MessageBar::current(window))
                delete bar;
        }
    }

    // The caller holds the task, because the dialog lives as long as the coroutine runs.
    // running->isReady() later tells whether the settings were closed. The task starts at once and
    // the method returns when the dialog is visible.
    DesktopSettings *openSettings(std::optional<QCoro::Task<>> &running)
    {
        running.emplace(showDesktopSettings(m_home, *m_state, std::nullopt));
        return shown<DesktopSettings>(u"desktopSettings"_s);
    }

    // Gives back the full path, ready to be used as a chooser's answer.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        return test_support::writtenFile(m_root->path(), name, bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        screen_fixture::setUp();
        // Messages stay long enough to be read; nothing else here waits.
        platform::ui::Durations::setScale(1);
        // Must come before the assignment below, otherwise the original choosers are lost.
        m_systemDialogs = systemDialogs();
        systemDialogs() = {
            [this](QWidget *, const QString &, const QString &) {
                // An empty list answers like a chooser the user has cancelled. Each answer is used
                // once, so a second unexpected chooser does not get the same file again.
                return m_fileAnswers.isEmpty() ? QString() : m_fileAnswers.takeFirst();
            },
            [this](QWidget *, const QString &, const QString &) {
                return m_folderAnswers.isEmpty() ? QString() : m_folderAnswers.takeFirst();
            },
        };
    }

    void cleanupTestCase() { systemDialogs() = m_systemDialogs; }

    void init()
    {
        OrderI18n::use(u"el");
        // An answer that an earlier test left unused would otherwise be taken by the next chooser.
        m_fileAnswers.clear();
        m_folderAnswers.clear();
        // The old folder is deleted here, after cleanup() has already dropped the state that
        // worked in it.
        m_root = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_shared<RecordingDesktop>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>(), m_desktop);
        m_state->desktop = true;
        m_window = screen_fixture::themedWindow({1280, 720}, Brightness::light);
        m_stack = new platform::ui::PageStack(m_window.get());
        m_home = new QWidget;
        m_stack->push(m_home);
        // The stack is in no layout, so it has to be given the window's size by hand.
        m_stack->resize(m_window->size());
        m_stack->show();
    }

    void cleanup()
    {
        // The window goes first, because open dialogs were given a reference to the state.
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    // The headers are compared in order, the line's values only for being present. The values
    // leave out the dates.
    void aChosenLayoutIsUsedByTheNextExport_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("line");
        QTest::newRow("SoftOne") << QStringList{u"excel-softone"_s}
                                 << QStringList{u"Ημερομηνία"_s, u"Κωδ. συναλλασσόμενου"_s, u"Κωδ. είδους"_s,
                                                u"Ποσότητα"_s, u"Αρ. παραγγελίας"_s, u"Σχόλια"_s}
                                 << QStringList{u"1024"_s, u"S100"_s, u"12"_s, u"17"_s};
        // Choosing the own layout starts from the five defaults. The press on itemCode takes out
        // the second, and boxes joins at the end, which leaves five headers with the boxes last.
        QTest::newRow("own layout: column 2 off, boxes on")
            << QStringList{u"excel-custom"_s, u"column-itemCode"_s, u"column-boxes"_s}
            << QStringList{u"Κωδικός πελάτη"_s, u"Τεμάχια"_s, u"Ημερομηνία"_s, u"Αρ. παραγγελίας"_s, u"Κιβώτια"_s}
            << QStringList{u"1024"_s, u"12"_s, u"17"_s, u"2"_s};
        // The delivery column makes six. The press on the ERP layout in between must not throw
        // that list away, so the second press on the own layout brings back six and not the five
        // defaults.
        QTest::newRow("own columns come back after an ERP layout")
            << QStringList{u"excel-custom"_s, u"column-delivery"_s, u"excel-entersoft"_s, u"excel-custom"_s}
            << QStringList{u"Κωδικός πελάτη"_s, u"Κωδικός είδους"_s, u"Τεμάχια"_s, u"Ημερομηνία"_s,
                           u"Αρ. παραγγελίας"_s, u"Ημερομηνία παράδοσης"_s}
            << QStringList{u"1024"_s, u"S100"_s, u"12"_s, u"17"_s};
    }

    // Follows one choice from the chips through the preview and the saved settings into the bytes
    // of the exported workbook.
    void aChosenLayoutIsUsedByTheNextExport()
    {
        QFETCH(QStringList, presses);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, line);
        std::optional<QCoro::Task<>> running;
        DesktopSettings *dialog = openSettings(running);
        // isVisibleTo asks about the widget's own state inside the dialog. Before the first press
        // there is no preview to show.
        QVERIFY(!dialog->findChild<QWidget *>(u"excel-preview"_s)->isVisibleTo(dialog));
        for (const QString &press : presses)
            click(press);
        QStringList previewed;
        for (const QLabel *header : dialog->findChildren<QLabel *>(u"preview-header"_s))
            previewed.append(header->text());
        // Checked before saving: the preview follows the presses, not the stored settings.
        QCOMPARE(previewed, headers);
        click(u"settings-save"_s);
        // The export below reads the settings, so the save has to be finished first.
        QTRY_VERIFY(running->isReady());

        syncAwait(m_state->send(reviewedOrder(), true));
        QCOMPARE(m_desktop->saved.size(), 1);
        // The file is read back as a workbook, so preview and export are held to the same list of
        // headers.
        const platform::Sheet sheet = platform::readXlsx(m_desktop->saved.constFirst().bytes);
        QCOMPARE(sheet.columns, headers);
        QCOMPARE(sheet.rows.size(), 1);
        const QStringList &values = sheet.rows.constFirst();
        for (const QString &value : line)
            QVERIFY2(values.contains(value), qPrintable(value + u" in "_s + values.join(u" | "_s)));
    }

    void anImportedItemsFileShowsAtOnce()
    {
        // The second item has no pieces per box, which must not keep it from being counted.
        const QString items = write(u"items.xlsx"_s, workbookOf({u"Κωδικός"_s, u"Περιγραφή"_s, u"Τεμ/Κιβώτιο"_s},
                                                         {{u"A1"_s, u"Νερό"_s, u"24"_s}, {u"A2"_s, u"Σόδα"_s, QString()}}));
        // Loaded first so that there is a boxes file to replace: the items file brings its own
        // column of pieces per box.
        syncAwait(m_state->importFile(ErpFile::boxes, u"boxes.xlsx"_s,
                                      workbookOf({u"Κωδικός"_s, u"Τεμ/Κιβώτιο"_s}, {{u"A2"_s, u"6"_s}})));
        std::optional<QCoro::Task<>> running;
        openSettings(running);
        // No customers file is loaded yet, so there is nothing to remove.
        QVERIFY(!child(u"file-remove-customers"_s)->isVisibleTo(m_window.get()));
        m_fileAnswers = {items};
        click(u"file-pick-items"_s);
        // The import runs on after the click, hence the wait. The tooltip carries the full path
        // that the chooser gave.
        QTRY_COMPARE(child<QLabel>(u"file-items"_s)->toolTip(), items);
        // The import of the items has dropped the separate boxes file.
        QVERIFY(!m_state->settings.fileNames.contains(u"boxes"_s));
        QVERIFY(labelEndsWith(u"  ·  2 είδη"_s));
        QVERIFY(!running->isReady()); // nothing saved: the import took effect by itself
        // Unlike the customers file, the items file has no remove button at all, not even a hidden
        // one.
        QVERIFY(m_window->findChildren<QWidget *>(u"file-remove-items"_s).isEmpty());
    }

    void theCustomersFileCanBeRemoved()
    {
        syncAwait(m_state->importFile(ErpFile::customers, u"pelates.xlsx"_s,
                                      workbookOf({u"Κωδικός"_s, u"Επωνυμία"_s}, {{u"1"_s, u"Α"_s}})));
        std::optional<QCoro::Task<>> running;
        openSettings(running);
        QCOMPARE(child<QLabel>(u"file-customers"_s)->toolTip(), u"pelates.xlsx"_s);
        // One row takes the singular of the word, where the items file above takes the plural.
        QVERIFY(labelEndsWith(u"  ·  1 πελάτης"_s));
        click(u"file-remove-customers"_s);
        // Removal is asynchronous too. Name, button and stored count have to go together.
        QTRY_VERIFY(child<QLabel>(u"file-customers"_s)->toolTip().isEmpty());
        QVERIFY(!m_window->findChild<QWidget *>(u"file-remove-customers"_s)->isVisibleTo(m_window.get()));
        QVERIFY(!m_state->settings.fileCounts.contains(u"customers"_s));
    }

    void theLogoChangesAtOnce()
    {
        const QString logo = write(u"logo.png"_s, test_support::pngOf({60, 20}, Qt::darkBlue));
        // The ending says PNG but the bytes do not, so only a look at the content can refuse it.
        const QString notAPicture = write(u"notes.png"_s, "not a picture");
        std::optional<QCoro::Task<>> running;
        openSettings(running);
        QCOMPARE(child<QLabel>(u"logo"_s)->text(), u"(χωρίς λογότυπο)"_s);
        QVERIFY(!child(u"logo-remove"_s)->isVisibleTo(m_window.get()));

        m_fileAnswers = {logo};
        click(u"logo-pick"_s);
        // The state changes first and the label follows, so each has its own wait.
        QTRY_VERIFY(m_state->logo.has_value());
        QTRY_VERIFY(!child<QLabel>(u"logo"_s)->pixmap().isNull());
        QVERIFY(child(u"logo-remove"_s)->isVisibleTo(m_window.get()));
        // A copy of the bytes as kept, to prove that the refused file leaves the earlier logo as
        // it was.
        const QByteArray kept = *m_state->logo;

        m_fileAnswers = {notAPicture};
        click(u"logo-pick"_s);
        // No message was up until here, so the first one to appear belongs to the refused file.
        QTRY_VERIFY(!message().isEmpty());
        QCOMPARE(m_state->logo, std::optional(kept));

        click(u"logo-remove"_s);
        QTRY_VERIFY(!m_state->logo.has_value());
        QTRY_COMPARE(child<QLabel>(u"logo"_s)->text(), u"(χωρίς λογότυπο)"_s);
        // Setting and removing the logo took effect without the save button, and the dialog is
        // still open.
        QVERIFY(!running->isReady());
    }

    void theCustomerSettingsAreExportedUnderTheCustomersName()
    {
        const QString folder = m_root->filePath(u"out"_s);
        // The export writes a real file, so the folder has to exist.
        QVERIFY(QDir().mkpath(folder));
        m_state->settings.companyName = u"Κάβα"_s;
        std::optional<QCoro::Task<>> running;
        openSettings(running);
        m_folderAnswers = {folder};
        click(u"customer-config-export"_s);
        // Replaces the company's name set above; the file is named after what stands in this
        // field.
        shown<QLineEdit>(u"customer-name"_s)->setText(u"Κάβα 3/4: Κέντρο"_s);
        click(u"customer-config-go"_s);
        const QString path = folder + u"/Κάβα 3_4_ Κέντρο-ρυθμίσεις.json"_s;
        // The message comes after the writing, so the file can be opened once it shows.
        QTRY_COMPARE(message(), u"Αποθηκεύτηκε: "_s + path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
    }

    void backupAndRestoreThroughTheButtons()
    {
        const QString folder = m_root->filePath(u"usb"_s);
        // Saved before the backup, so that the backup holds this address and the restore can be
        // told from the later change.
        m_state->settings.officeEmail = u"office@shop.gr"_s;
        syncAwait(m_state->saveSettings());
        std::optional<QCoro::Task<>> running;
        openSettings(running);

        // Create: a mismatch is refused in the dialog, then the file goes to the chosen folder.
        m_folderAnswers = {folder};
        click(u"backup-create"_s);
        QTest::keyClicks(shown<QLineEdit>(u"backup-password"_s), u"secret1"_s);
        QTest::keyClicks(child<QLineEdit>(u"backup-password-again"_s), u"secret2"_s);
        click(u"backup-ok"_s);
        // Compared without waiting, because the passwords are checked within the click. The dialog
        // stays open and the next press uses the corrected field.
        QCOMPARE(child<QLabel>(u"backup-password-error"_s)->text(), u"Οι δύο κωδικοί δεν είναι ίδιοι."_s);
        child<QLineEdit>(u"backup-password-again"_s)->setText(u"secret1"_s);
        click(u"backup-ok"_s);
        QTRY_COMPARE(m_desktop->saved.size(), 1);
        // The app makes up the file name, so the expected text takes it from what the desktop
        // recorded.
        QTRY_COMPARE(message(), u"Αποθηκεύτηκε: "_s + folder + u'/' + m_desktop->saved.constFirst().fileName);
        // The recording desktop keeps the bytes in memory, and restoring needs a file on disk.
        const QString backup = write(u"backup.tldata"_s, m_desktop->saved.constFirst().bytes);
        // The first 200 bytes alone stand for a copy that broke off.
        const QString damaged = write(u"damaged.tldata"_s, m_desktop->saved.constFirst().bytes.left(200));

        // Changed after the backup, so a restore that does nothing is seen, and so is a failed one
        // that alters the settings.
        m_state->settings.officeEmail = u"changed@shop.gr"_s;
        syncAwait(m_state->saveSettings());
        // One pass through the restore: pick the file, confirm, give the password, wait for the
        // message. The old message goes first, otherwise the wait would end on the previous
        // attempt's text.
        const auto restore = [this](const QString &file, const QString &password) {
            dropMessage();
            m_fileAnswers = {file};
            click(u"backup-restore"_s);
            click(u"restore-go"_s);
            QTest::keyClicks(shown<QLineEdit>(u"backup-password"_s), password);
            click(u"backup-ok"_s);
            QTRY_VERIFY(!message().isEmpty());
        };
        restore(backup, u"wrong-one"_s);
        // A wrong password and a damaged file share this text, which names both causes.
        QCOMPARE(message(), u"Λάθος κωδικός (ή το αρχείο έχει αλλοιωθεί)."_s);
        restore(damaged, u"secret1"_s);
        // For the damaged file the exact words are left open. It must not claim success and must
        // not show a technical exception.
        QVERIFY(!message().startsWith(u"Έγινε"_s));
        QVERIFY(!message().contains(u"Exception"_s));
        // After two failed attempts the later address is still there.
        QCOMPARE(m_state->settings.officeEmail, u"changed@shop.gr"_s);
        restore(backup, u"secret1"_s);
        // The message names the day on which the backup was made, which is today in this test.
        QCOMPARE(message(), u"Έγινε επαναφορά του αντιγράφου της "_s
                                + QDate::currentDate().toString(u"dd/MM/yyyy"_s) + u"."_s);
        QCOMPARE(m_state->settings.officeEmail, u"office@shop.gr"_s);
    }

    void aSecondBackupWaitsForTheFirst()
    {
        std::optional<QCoro::Task<>> running;
        openSettings(running);
        BackupRunner &runner = BackupRunner::of(*m_state);
        // The runner belongs to the state, not to the dialog, so the settings page and a direct
        // caller see the same running backup.
        QCOMPARE(&BackupRunner::of(*m_state), &runner);
        auto first = std::make_shared<bool>(false);
        // The state is a parameter and not a capture: the lambda object is gone after this
        // statement, while the coroutine's frame keeps its parameters.
        keep([](AppState &state) -> QCoro::Task<> {
            co_await BackupRunner::of(state).create(u"secret1"_s, u"/first"_s);
        }(*m_state), first);
        // No wait is needed, because the task runs at once up to its first suspension and is busy
        // by then.
        QVERIFY(runner.busy());
        QVERIFY(!child<QPushButton>(u"backup-create"_s)->isEnabled());
        QVERIFY(!child<QPushButton>(u"backup-restore"_s)->isEnabled());
        QVERIFY(child<QProgressBar>(u"backup-progress"_s)->isVisible());
        // With the buttons disabled the user cannot get here, so the runner's own refusal is
        // tested by calling it directly.
        QCOMPARE(test_support::failureOf(runner.restore(u"/none"_s, u"secret1"_s)),
                 u"Ένα αντίγραφο ασφαλείας είναι ήδη σε εξέλιξη."_s);
        QTRY_VERIFY(*first);
        // The refused restore neither disturbed the first backup nor saved anything.
        QCOMPARE(m_desktop->saved.size(), 1);
        QVERIFY(child<QPushButton>(u"backup-create"_s)->isEnabled());
        QVERIFY(!m_window->findChild<QProgressBar *>(u"backup-progress"_s)->isVisibleTo(m_window.get()));
    }

    // An empty expected text means that the update dialog has to appear. A missing manifest counts
    // as being up to date rather than as an error.
    void theUpdateCheckAnswers_data()
    {
        QTest::addColumn<QString>("storageNamespace");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedRightly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no manifest") << QString() << 404 << true << u"Έχετε την τελευταία έκδοση (1.4.11)."_s;
        // The manifest here is good and offers 1.4.12, yet with a storage namespace the answer is
        // that the app is up to date.
        QTest::newRow("inside the suite") << u"suite_a1"_s << 200 << true << u"Έχετε την τελευταία έκδοση (1.4.11)."_s;
        QTest::newRow("a forged manifest") << QString() << 200 << false
                                           << u"Η ενημέρωση δεν έχει έγκυρη υπογραφή και αγνοήθηκε."_s;
        QTest::newRow("a newer release") << QString() << 200 << true << QString();
    }

    void theUpdateCheckAnswers()
    {
        QFETCH(QString, storageNamespace);
        QFETCH(int, status);
        QFETCH(bool, signedRightly);
        QFETCH(QString, expected);
        if (!storageNamespace.isEmpty()) {
            AppState::Services services;
            // The state is built by hand with folders of its own, because orderState() takes no
            // namespace.
            services.folders = StorageFolders{m_root->filePath(u"suite"_s), m_root->filePath(u"suite-data"_s)};
            services.desktop = m_desktop;
            m_state = std::make_unique<AppState>(AccountProvider(), storageNamespace, std::move(services));
        }
        const test_support::TestSigner signer;
        // A second key pair. The channel knows only the first one's public key, so the forger's
        // signature is well formed but does not match.
        const test_support::TestSigner forger;
        HttpStandIn server;
        // Packages come only from the server's own host, over https.
        const QByteArray payload = QJsonDocument(QJsonObject{
            {u"schema"_s, 1}, {u"app"_s, u"tallibo"_s}, {u"version"_s, u"1.4.12"_s}, {u"build"_s, 42},
            {u"platforms"_s, QJsonObject{{u"windows"_s, QJsonObject{
                {u"url"_s, u"https://127.0.0.1/tallibo/updates/Tallibo-1.4.12.zip"_s},
                {u"size"_s, 1048576}, {u"sha256"_s, QString(64, u'a')}}}}},
            {u"notes"_s, u"Διορθώσεις"_s}}).toJson(QJsonDocument::Compact);
        const QString manifest = test_support::manifestOf(payload, (signedRightly ? signer : forger).sign(payload));
        server.on("GET", "/updates/tallibo/stable.json", HttpStandIn::Reply::text(status, manifest.toUtf8()));
        UpdateChannel channel{server.url(), signer.publicKey(), u"tallibo"_s};
        auto done = std::make_shared<bool>(false);
        keep(checkAndShowUpdate(m_home, *m_state, channel), done);
        // Without a dialog the check ends by itself after its message, whereas with one it runs
        // until the user has decided.
        if (!expected.isEmpty()) {
            QTRY_VERIFY(*done);
            QCOMPARE(message(), expected);
            QVERIFY(!m_window->findChild<UpdateDialog *>());
            return;
        }
        auto *dialog = shown<UpdateDialog>(u"updateDialog"_s);
        QCOMPARE(dialog->titleLabel()->text(), u"Νέα έκδοση 1.4.12"_s);
        QCOMPARE(child<QLabel>(u"update-notes"_s)->text(), u"Διορθώσεις"_s);

        // A failed download stays in the dialog with both buttons back.
        m_desktop->failure = u"Η λήψη απέτυχε (404)."_s;
        click(u"update-install"_s);
        QTRY_COMPARE(child<QLabel>(u"update-error"_s)->text(), u"Η λήψη απέτυχε (404)."_s);
        QVERIFY(child<QPushButton>(u"update-install"_s)->isEnabled());
        QVERIFY(child<QPushButton>(u"update-later"_s)->isEnabled());
        // The check is still waiting, so the user can try again or put it off.
        QVERIFY(!*done);

        m_desktop->failure.reset();
        click(u"update-install"_s);
        QTRY_VERIFY(*done);
        // One entry after two presses: the failed attempt was not recorded as an installation.
        QCOMPARE(m_desktop->installs.size(), 1);
        QCOMPARE(m_desktop->installs.constFirst().version, u"1.4.12"_s);
    }

    void installingHoldsTheDialogAndShowsItsProgress()
    {
        auto held = std::make_shared<HeldInstall>();
        // Replaces the state from init() by one whose desktop holds the installation, in a folder
        // of its own.
        m_state = orderState(m_root->filePath(u"held"_s), std::make_shared<FakeMailSource>(), held);
        AppUpdate release;
        // Only the version is set. Without notes the dialog must leave out their label instead of
        // showing an empty one.
        release.version = u"1.4.12"_s;
        auto done = std::make_shared<bool>(false);
        keep(showUpdateDialog(m_home, *m_state, release), done);
        auto *dialog = shown<UpdateDialog>(u"updateDialog"_s);
        QVERIFY(m_window->findChildren<QLabel *>(u"update-notes"_s).isEmpty());
        QVERIFY(!child(u"update-progress"_s)->isVisible());
        click(u"update-install"_s);
        // The coroutine passes the quarter on and then hangs, so this stays the last value until
        // the release.
        QTRY_COMPARE(dialog->progress(), std::optional(0.25));
        // The bar counts in thousandths: 0.25 becomes 250.
        QCOMPARE(child<QProgressBar>(u"update-progress"_s)->value(), 250);
        QVERIFY(child(u"update-progress"_s)->isVisible());
        QVERIFY(!child(u"update-install"_s)->isEnabled());
        QVERIFY(!child(u"update-later"_s)->isEnabled());
        dialog->reject(); // Escape
        // Gives the event loop time to close the dialog, if the rejection had been accepted after
        // all.
        QTest::qWait(20);
        QVERIFY(dialog->isVisible());
        QCOMPARE(held->installs, 1);
        // The next step of the held loop sees this, the installation ends and the dialog's task
        // with it.
        held->released = true;
        QTRY_VERIFY(*done);
    }

    // Neither row stores an order. They differ in the claim: cancelling the code dialog asks the
    // server nothing, while going on asks once, even though the mapping is cancelled later.
    void aPastedCodeIsTrimmedAndACancelClaimsNothing_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("go");
        QTest::addColumn<int>("claims");
        QTest::newRow("cancelled") << code << false << 0;
        QTest::newRow("with blanks and line breaks") << u"  \n"_s + code + u" \n"_s << true << 1;
    }

    void aPastedCodeIsTrimmedAndACancelClaimsNothing()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, go);
        QFETCH(int, claims);
        HttpStandIn server;
        server.on("POST", claimPath, HttpStandIn::Reply::json(QJsonDocument(claimOf(4411))));
        AccountFixture account(m_root->filePath(u"account"_s), server);
        // Needed before the start, because a manual import is refused while no customers are
        // loaded.
        account.state->customers = testCustomers();
        auto outcome = std::make_shared<Outcome>();
        capture(importProspira(m_home, *account.state), outcome);
        shown<QPlainTextEdit>(u"transfer-code"_s)->setPlainText(pasted);
        click(go ? u"transfer-go"_s : u"transfer-cancel"_s);
        // The claim is answered first and the mapping dialog comes after it, so this click has to
        // wait for its button.
        if (go)
            QTest::mouseClick(shown<QPushButton>(u"mapping-cancel"_s), Qt::LeftButton);
        QTRY_VERIFY(outcome->done);
        // Both kinds of cancel end quietly, without an id.
        QCOMPARE(outcome->id, std::nullopt);
        const QList<HttpStandIn::Request> calls = server.requestsTo("POST", claimPath);
        QCOMPARE(calls.size(), claims);
        // The closing quote right behind the code shows that the blank and line break after it
        // were cut before sending.
        if (claims)
            QVERIFY(calls.constFirst().body.contains(code.toUtf8() + '"'));
    }

    // The account has no customers here. Both ways in, with the code dialog and with a given code,
    // must refuse before the request, so that a transfer is not claimed that could not be mapped.
    void aManualImportChecksTheCustomersFileBeforeTheClaim()
    {
        HttpStandIn server;
        server.on("POST", claimPath, HttpStandIn::Reply::json(QJsonDocument(claimOf(4411))));
        AccountFixture account(m_root->filePath(u"account"_s), server);
        const QString needed = u"Φορτώστε πρώτα το αρχείο πελατών της επιχείρησής σας."_s;
        QCOMPARE(test_support::failureOf(importProspira(m_home, *account.state)), needed);
        QCOMPARE(test_support::failureOf(importProspiraCode(m_home, *account.state, code, {})), needed);
        QVERIFY(server.requests().isEmpty());
    }

    // The first run claims and is cancelled at the mapping. The second must pick up the kept
    // claim, as the request count staying at 1 shows.
    void aClaimSurvivesACancelAndIsNotClaimedAgain()
    {
        HttpStandIn server;
        server.on("POST", claimPath, HttpStandIn::Reply::json(QJsonDocument(claimOf(4411))));
        AccountFixture account(m_root->filePath(u"account"_s), server);
        account.state->customers = testCustomers();
        // One full import with the same code, either cancelled at the mapping or carried on into
        // the customer picker.
        const auto import = [&](bool mapping, const std::shared_ptr<Outcome> &outcome) {
            capture(importProspiraCode(m_home, *account.state, code, {}), outcome);
            auto *dialog = shown<platform::ui::Dialog>(u"transferMapping"_s);
            QCOMPARE(dialog->titleLabel()->text(), u"Καφέ Λιμάνι"_s);
            click(mapping ? u"mapping-go"_s : u"mapping-cancel"_s);
            if (mapping) {
                CustomerPicker *picker = nullptr;
                // The picker is a page on the stack and not a dialog, so the current page is asked
                // until it is one.
                QTRY_VERIFY((picker = qobject_cast<CustomerPicker *>(m_stack->currentWidget())));
                QTest::keyClicks(picker->searchField(), u"2048"_s);
                // The arrow moves the selection into the filtered list, and Enter then takes that
                // customer.
                QTest::keyClick(picker->searchField(), Qt::Key_Down);
                QTest::keyClick(picker->searchField(), Qt::Key_Enter);
            }
            QTRY_VERIFY(outcome->done);
        };
        const auto cancelled = std::make_shared<Outcome>();
        import(false, cancelled);
        QCOMPARE(cancelled->id, std::nullopt);
        QCOMPARE(server.requestsTo("POST", claimPath).size(), 1);
        const auto mapped = std::make_shared<Outcome>();
        import(true, mapped);
        // Compared first, so that a failed import shows its text and not just a missing id.
        QCOMPARE(mapped->failure, QString());
        QCOMPARE(mapped->id, std::optional(itemId));
        QCOMPARE(server.requestsTo("POST", claimPath).size(), 1);
        const std::optional<QByteArray> item = syncAwait(account.state->storage.readScan(u"suite_"_s + handoffId + u".repeat"_s));
        QVERIFY(item);
        // The stored order carries the picked code, not the business number of the claim.
        QCOMPARE(QJsonDocument::fromJson(*item).object().value(u"cc"_s).toString(), u"2048"_s);
        // Once stored, the kept claim is gone: only the hand-off's own code secret stays.
        QStringList claimSecrets;
        // The secrets are searched by key, so a leftover is named in the failure message.
        for (auto it = account.secrets->secrets.cbegin(); it != account.secrets->secrets.cend(); ++it) {
            if (it.key().contains(u"suite_claim_"_s))
                claimSecrets.append(it.key());
        }
        QCOMPARE(claimSecrets, QStringList());
    }

    // The rows separate three endings: stored with or without a customer, refused with a text, and
    // given up silently.
    void theSuitePathSettlesTheCustomerWithoutDialogs_data()
    {
        QTest::addColumn<int>("claimedBusiness");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("customerCode");
        QTest::newRow("remembered customer") << 4411 << u"1024"_s << true << QString() << u"1024"_s;
        // A code that is not among the customers does not stop the import. The order is stored
        // with an empty code under the name from the claim.
        QTest::newRow("remembered code unknown") << 4411 << u"77"_s << true << QString() << QString();
        // The claim says 5000 where the caller expected 4411, so nothing is stored even though a
        // customer is remembered.
        QTest::newRow("another business") << 5000 << u"1024"_s << true
                                          << u"Η επιχείρηση της μεταφοράς δεν αντιστοιχεί στην επιλογή σας."_s
                                          << QString();
        // Losing permission is no failure: there is no text, no id and no stored order.
        QTest::newRow("no longer allowed") << 4411 << u"1024"_s << false << QString() << QString();
    }

    void theSuitePathSettlesTheCustomerWithoutDialogs()
    {
        QFETCH(int, claimedBusiness);
        QFETCH(QString, remembered);
        QFETCH(bool, allowed);
        QFETCH(QString, failure);
        QFETCH(QString, customerCode);
        HttpStandIn server;
        server.on("POST", claimPath, HttpStandIn::Reply::json(QJsonDocument(claimOf(claimedBusiness))));
        AccountFixture account(m_root->filePath(u"account"_s), server);
        account.state->customers = testCustomers();
        // The key holds the business number, so a remembered customer counts only for that
        // business.
        account.secrets->secrets.insert(u"suite_customer_4411"_s, remembered);
        TransferOptions options;
        options.expectedBusinessId = u"4411"_s;
        // Captured by value, because the import keeps calling this from its own coroutine.
        options.stillAllowed = [allowed] { return allowed; };
        auto outcome = std::make_shared<Outcome>();
        capture(importProspiraCode(m_home, *account.state, code, options), outcome);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->failure, failure);
        const std::optional<QByteArray> item = syncAwait(account.state->storage.readScan(u"suite_"_s + handoffId + u".repeat"_s));
        // Storage and result have to agree: an id is returned exactly when the order was written.
        QCOMPARE(item.has_value(), failure.isEmpty() && allowed);
        QCOMPARE(outcome->id, item ? std::optional(itemId) : std::nullopt);
        if (item) {
            const QJsonObject saved = QJsonDocument::fromJson(*item).object();
            QCOMPARE(saved.value(u"cc"_s).toString(), customerCode);
            // A known code brings the name from the customers list, here for 1024. Otherwise the
            // claim's own name stays.
            QCOMPARE(saved.value(u"c"_s).toString(), customerCode.isEmpty() ? u"Καφέ Λιμάνι"_s : u"Μάρκετ Αλφα"_s);
        }
        // The customer is settled without asking, so neither the mapping nor another dialog may
        // have been opened in the window.
        QVERIFY(m_window->findChildren<platform::ui::Dialog *>().isEmpty());
    }
};

TESSARO_TEST_MAIN(OrderSideScreensTest)
#include "test_order_side_screens.moc"
