// The settings page of phones and tablets and its mail, relay, AI and Pylon
// pages, driven like a user at the phone and tablet widths.

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/order_screens.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/settings/backup_runner.h"
#include "order_intake/ui/settings/desktop_settings.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/mail_account_page.h"
#include "order_intake/ui/settings/settings_page.h"
#include "order_intake/ui/settings/settings_tile.h"
#include "order_intake/ui/settings/system_dialogs.h"
#include "platform/ui/durations.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/page_stack.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/file_search.h"
#include "tests/support/png_of.h"
#include "tests/support/shown_child.h"
#include "tests/support/test_main.h"
#include "tests/support/workbook_of.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace order_intake;
using test_support::syncAwait;
using test_support::workbookOf;
using Edit = std::function<void(Settings &)>;
using Holds = std::function<bool(const Settings &)>;

// Declared ahead because Act takes a reference to it. The alias needs only the name; the lambdas
// that use its members are written inside the class itself.
class SettingsPageTest;
using Act = std::function<void(SettingsPageTest &)>;

// The data tables below store these function types as columns, which needs a meta type for each.
// The macro specialises a global template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Holds)
Q_DECLARE_METATYPE(Act)

namespace {

// Widths matter most here: the layout checks compare against 390 pixels on the phone, while the
// tablet gives 1024.
const QSize phone(390, 844);
const QSize tablet(1024, 768);

// Runs a task nobody awaits and reports its end through a shared flag. Both parameters live in the
// coroutine frame, so neither the task nor the flag depends on the caller's scope. If the task
// throws, the flag stays false and the waiting test times out.
QCoro::Task<> keep(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

// Every test starts from a fresh folder, state and window made by init. Most then open the page
// through openPage or openSub, act through child, click, type and submit, and compare the widgets
// with m_state->settings. What must survive is also read back from the storage, since a value in
// memory does not prove that it was saved.
class SettingsPageTest : public QObject
{
    Q_OBJECT

private:
    // Holds both the state's storage and the files the tests write. Cleanup leaves it in place, so
    // the folder goes only when the next init replaces it, after the state that used it is gone.
    std::unique_ptr<QTemporaryDir> m_root;
    // Shared with the state, so that a test can look at what the application asked of the desktop.
    std::shared_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    // Plain pointers that belong with the current m_window. init sets both again for each test, so
    // neither may be kept from one test to the next.
    platform::ui::PageStack *m_stack = nullptr;
    QWidget *m_home = nullptr;
    // The task of the open settings screen, empty until a test opens it. It becomes ready when the
    // screen closes, which the tests use to see that closing really ended it.
    std::optional<QCoro::Task<QVariant>> m_running;
    // The dialogs as they were before initTestCase replaced the file chooser, put back at the end.
    SystemDialogs m_systemDialogs;
    QStringList m_fileAnswers; // what the file chooser gives, in turn

    // Finds a widget by type and object name and never returns null. A missing widget ends the
    // whole test program, because a check macro cannot return from a function that gives a value.
    template<typename T = QWidget>
    T *child(const QString &name, bool visible = true) const
    {
        // The one on the top page, where pages below hold their own; a page
        // that is still opening on a loaded machine is waited for. A hidden
        // one is looked for on the top page only.
        T *found = nullptr;
        // Searches afresh on every poll and leaves its last result in found, so the pointer
        // returned is the one from the successful try.
        const auto shown = [&] {
            if (visible) {
                found = test_support::shownChild<T>(m_window.get(), name);
            } else {
                // Visibility is not asked here, so a button that exists but is hidden can still be
                // examined. Of several with the same name the last is taken.
                const QList<T *> onTop = m_stack->currentWidget()->findChildren<T *>(name);
                found = onTop.isEmpty() ? nullptr : onTop.last();
            }
            return found != nullptr;
        };
        // Events are processed while waiting, so pages, animations and coroutines go on in the
        // meantime. The limit is ten seconds.
        if (!QTest::qWaitFor(shown, 10000))
            qFatal("no %s", qPrintable(name));
        return found;
    }

    // Sends a real mouse click instead of calling the slot, so the button must be shown on the top
    // page.
    void click(const QString &name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

    // Replaces the text key by key but does not press Enter, so the edit is left uncommitted.
    // Tests rely on this to check what happens to text that is typed and then left.
    void type(const QString &name, const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>(name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Types the text and commits it with Return, the other way for a field to reach the settings.
    void submit(const QString &name, const QString &text)
    {
        type(name, text);
        QTest::keyClick(child<QLineEdit>(name), Qt::Key_Return);
    }

    // Puts the file into the test's own folder and gives back its path, ready to be an answer of
    // the file chooser.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        return test_support::writtenFile(m_root->path(), name, bytes);
    }

    // Null when the top page is of another type, so it serves both as a question and as access to
    // the page.
    template<typename T>
    T *top() const
    {
        return qobject_cast<T *>(m_stack->currentWidget());
    }

    // Sizes the window and opens the settings as the home screens do.
    SettingsPage *openPage(QSize size)
    {
        m_window->resize(size);
        // The stack gets the size as well, so the page is laid out for it even if the window has
        // not passed its own size on yet.
        m_stack->resize(size);
        // Runs at every opening on the one shared registry, so registering the screens has to bear
        // repetition.
        registerOrderScreens(ScreenRegistry::instance());
        // The call comes back while the screen is still open; the task is kept in m_running, since
        // it ends only with the screen.
        m_running.emplace(ScreenRegistry::instance().open(Screen::settings, {m_home, m_state.get(), QString(), {}, std::nullopt}));
        // The macro leaves its function with a bare return, which does not compile in one that
        // gives a value, so it sits in a lambda. On a timeout only the lambda is left: the failure
        // is recorded and the caller gets null.
        [&] { QTRY_VERIFY(top<SettingsPage>()); }();
        return top<SettingsPage>();
    }

    // Opens the entry's page over the settings page.
    platform::ui::Page *openSub(QSize size, const QString &entry)
    {
        openPage(size);
        click(entry);
        // The first half waits until the settings page is no longer on top, the second until a
        // page has taken its place. The lambda is there for the same reason as in openPage.
        [&] { QTRY_VERIFY(!top<SettingsPage>() && top<platform::ui::Page>()); }();
        return top<platform::ui::Page>();
    }

    // Shared by the tests that differ only in size. It must be called from a _data function, and
    // the test must fetch the column as "size".
    static void addSizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone") << phone;
        QTest::newRow("tablet") << tablet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        screen_fixture::setUp();
        // Messages stay long enough to be read.
        platform::ui::Durations::setScale(1);
        // Copied before the chooser is replaced below; afterwards the original could no longer be
        // restored.
        m_systemDialogs = systemDialogs();
        // Each call uses up one answer. With none left it gives an empty path, which is how a
        // cancelled chooser looks to the page.
        systemDialogs().openFile = [this](QWidget *, const QString &, const QString &) {
            return m_fileAnswers.isEmpty() ? QString() : m_fileAnswers.takeFirst();
        };
    }

    // The replaced chooser holds a pointer to this object, so it must not stay in the global
    // dialogs after the tests.
    void cleanupTestCase() { systemDialogs() = m_systemDialogs; }

    void init()
    {
        // Set for every test, because the expected texts are Greek and one test switches to
        // English; without this its choice would carry over to the next.
        OrderI18n::use(u"el");
        m_fileAnswers.clear();
        m_root = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_shared<RecordingDesktop>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>(), m_desktop);
        // Servers that refuse at once, so that a reconnection never waits.
        m_state->settings.imapHost = u"127.0.0.1"_s;
        m_state->settings.imapPort = 1;
        // Starts at phone size; a test that needs another one resizes before opening the page.
        m_window = screen_fixture::themedWindow(phone, Brightness::light);
        std::tie(m_stack, m_home) = screen_fixture::stackedHome(m_window.get());
        m_stack->show();
    }

    void cleanup()
    {
        // Closing the pages ends the task that opened them.
        screen_fixture::closeWindow(m_window);
        // The order matters: the screen was opened with a plain pointer to the state, so the
        // window and the task go first and the state last.
        m_running.reset();
        m_state.reset();
    }

    // The desktop flag alone does not decide: a desktop window 800 wide still gets the page, and
    // only the one 1280 wide gets the desktop settings.
    void theSettingsOpenAsThePageOffTheDesktop_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("page");
        QTest::newRow("phone") << false << phone << true;
        QTest::newRow("tablet") << false << tablet << true;
        QTest::newRow("a narrow desktop window") << true << QSize(800, 700) << true;
        QTest::newRow("the desktop") << true << QSize(1280, 720) << false;
    }

    void theSettingsOpenAsThePageOffTheDesktop()
    {
        QFETCH(bool, desktop);
        QFETCH(QSize, size);
        QFETCH(bool, page);
        m_state->desktop = desktop;
        m_window->resize(size);
        registerOrderScreens(ScreenRegistry::instance());
        // Opened here and not through openPage, which waits for the page and would time out in the
        // row that expects the desktop settings.
        m_running.emplace(ScreenRegistry::instance().open(Screen::settings, {m_home, m_state.get(), QString(), {}, std::nullopt}));
        QTRY_VERIFY(top<SettingsPage>() || m_window->findChild<DesktopSettings *>());
        QCOMPARE(bool(top<SettingsPage>()), page);
        if (page)
            click(u"close"_s);
        else
            m_window->findChild<DesktopSettings *>()->reject();
        // Whichever form was shown, closing it has to finish the task that opened it.
        QTRY_VERIFY(m_running->isReady());
    }

    // Each row gives a change to the settings, the object name of the tile to look at, and the
    // title and subtitle that tile must then show.
    void theRowsTellTheLiveSettings_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("no mailbox") << Edit([](Settings &s) { s.mailKind = u"none"_s; }) << u"open-mail"_s
                                    << u"Δεν έχει οριστεί"_s << u"Outlook.com, Microsoft 365, Gmail ή άλλο email"_s;
        QTest::newRow("a second mailbox on without user") << Edit([](Settings &s) {
            s.mail2 = true;
            s.mail2Folder = u"INBOX"_s;
        }) << u"open-mail2"_s << u"Δεύτερο email ταυτόχρονα"_s << u"Π.χ. και το Gmail μαζί με το email της εταιρείας"_s;
        QTest::newRow("a second mailbox") << Edit([](Settings &s) {
            s.mail2 = true;
            s.mail2User = u"b@example.gr"_s;
            s.mail2Folder = u"INBOX"_s;
        }) << u"open-mail2"_s << u"Δεύτερο email ταυτόχρονα"_s << u"b@example.gr · INBOX"_s;
        QTest::newRow("a relay") << Edit([](Settings &s) { s.relayUrl = u"https://relay.example"_s; })
                                 << u"open-relay"_s << u"Παραγγελίες από Viber / WhatsApp"_s << u"Συνδεδεμένο"_s;
        QTest::newRow("photos only") << Edit([](Settings &s) {
            s.aiProvider = u"gemini"_s;
            s.aiOcr = true;
            s.aiAssistant = false;
        }) << u"open-ai"_s << u"AI στο internet"_s << u"Gemini (Google) · φωτογραφίες"_s;
        QTest::newRow("no AI") << Edit([](Settings &s) {
            s.aiOcr = false;
            s.aiAssistant = false;
        }) << u"open-ai"_s << u"AI στο internet"_s << u"Ανάγνωση φωτογραφιών παραγγελιών και βοηθός, με κλειδί API"_s;
        QTest::newRow("Pylon not complete") << Edit([](Settings &s) { s.pylon = {}; }) << u"open-pylon"_s
                                            << u"Σύνδεση με Pylon (προαιρετικό)"_s
                                            << u"Η παραγγελία μπαίνει κατευθείαν στο ERP, χωρίς Excel (Connectivity API)."_s;
        QTest::newRow("no items file") << Edit([](Settings &) {}) << u"file-items"_s << u"Είδη *"_s
                                       << u"Ένα Excel με όλα: Κωδικός, Όνομα/Περιγραφή, Τεμ/Κιβώτιο"_s;
        // A file name with no stored count shows 0 instead of leaving the number out.
        QTest::newRow("an items file without its count") << Edit([](Settings &s) {
            s.fileNames = {{u"items"_s, u"eidi.xlsx"_s}};
        }) << u"file-items"_s << u"Είδη *"_s << u"eidi.xlsx · 0"_s;
        QTest::newRow("a customers file") << Edit([](Settings &s) {
            s.fileNames = {{u"customers"_s, u"pelates.xlsx"_s}};
            s.fileCounts = {{u"customers"_s, 312}};
        }) << u"file-customers"_s << u"Πελάτες"_s << u"pelates.xlsx · 312"_s;
        QTest::newRow("no customers file") << Edit([](Settings &) {}) << u"file-customers"_s << u"Πελάτες"_s
                                           << u"Προαιρετικό: Κωδικός, Επωνυμία, Email, ΑΦΜ"_s;
    }

    // The change is made before the page opens, so this checks how the page is built;
    // theRowsFollowTheState checks changes made while it is open.
    void theRowsTellTheLiveSettings()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, row);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        edit(m_state->settings);
        openPage(phone);
        auto *shown = child<SettingsTile>(row);
        QCOMPARE(shown->text(), title);
        QCOMPARE(shown->subtitle(), subtitle);
        // Only a stored customers file can be removed; the items file never.
        QCOMPARE(child<QWidget>(u"settings-list"_s)->findChildren<QWidget *>(u"file-remove-items"_s).size(), 0);
        // The button exists even without a file, only hidden, so it is looked up with visible
        // false and its visibility compared with the stored file names.
        QCOMPARE(child<QWidget>(u"file-remove-customers"_s, false)->isVisibleTo(m_window.get()),
                 m_state->settings.fileNames.contains(u"customers"_s));
    }

    void theVersionRowNamesTheAccountOnlyWhileSignedIn_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("nobody") << false;
    }

    void theVersionRowNamesTheAccountOnlyWhileSignedIn()
    {
        QFETCH(bool, signedIn);
        if (signedIn) {
            AccountSession session;
            session.email = u"owner@example.gr"_s;
            m_state->session = session;
        }
        openPage(tablet);
        auto *version = child<SettingsTile>(u"version"_s);
        QCOMPARE(version->text(), u"Tallibo "_s + QString(appVersion));
        const QStringList lines = version->subtitle().split(u'\n');
        // Compared with the flag, so it also fails if the account line appears while nobody is
        // signed in. Signed out there is one line, which is then both first and last.
        QCOMPARE(lines.first() == u"Λογαριασμός Corvana: owner@example.gr"_s, signedIn);
        QCOMPARE(lines.size(), signedIn ? 2 : 1);
        QVERIFY(lines.last().contains(u'@'));
    }

    void theRowsFollowTheState()
    {
        openPage(tablet);
        // Zero takes the plural wording; the check at the end of the test expects the singular for
        // one line.
        QCOMPARE(child<SettingsTile>(u"not-items"_s)->subtitle(),
                 u"0 γραμμές email που σημαδέψατε «Δεν είναι είδος»"_s);
        // Changed elsewhere (a sub-page, an import, the not-item marks): shown at once.
        m_state->settings.relayUrl = u"https://relay.example"_s;
        m_state->settings.days = 4;
        m_state->settings.markRead = true;
        // The fields are plain values that tell nobody of a change; touch announces it. The checks
        // after it do not wait, so the page must update during this call.
        m_state->touch(AppState::Area::settings);
        QCOMPARE(child<SettingsTile>(u"open-relay"_s)->subtitle(), u"Συνδεδεμένο"_s);
        QVERIFY(child<QCheckBox>(u"mark-read"_s)->isChecked());
        // A number of days outside the choices selects none.
        QCOMPARE(child<QComboBox>(u"days"_s)->currentIndex(), -1);
        syncAwait(m_state->setNotItem(u"Καλημέρα σας"_s, true));
        QTRY_COMPARE(child<SettingsTile>(u"not-items"_s)->subtitle(),
                     u"1 γραμμή email που σημαδέψατε «Δεν είναι είδος»"_s);
    }

    // Each row has a size, an action done on the page and a condition on the settings. The same
    // condition is tried on the settings in memory and on the stored ones.
    void eachChangeIsWrittenToTheSettingsAtOnce_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Act>("act");
        QTest::addColumn<Holds>("holds");
        QTest::newRow("mark read, phone") << phone << Act([](SettingsPageTest &t) { t.click(u"mark-read"_s); })
                                          << Holds([](const Settings &s) { return s.markRead; });
        QTest::newRow("automatic sending by its row, tablet")
            << tablet << Act([](SettingsPageTest &t) {
                   // Clicks the row around the check box, 20 pixels in from its corner, and not
                   // the box itself: the whole row must switch it.
                   QTest::mouseClick(t.child<QWidget>(u"auto-send"_s)->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
               }) << Holds([](const Settings &s) { return s.autoSend; });
        QTest::newRow("no faint logo, phone") << phone << Act([](SettingsPageTest &t) { t.click(u"logo-watermark"_s); })
                                              << Holds([](const Settings &s) { return !s.logoWatermark; });
        QTest::newRow("the Excel layout, tablet") << tablet << Act([](SettingsPageTest &t) { t.click(u"excel-softone"_s); })
                                                  << Holds([](const Settings &s) { return s.excelFormat == u"softone"_s; });
        // The blanks around the name are trimmed before it is stored.
        QTest::newRow("sales name on Enter, phone") << phone << Act([](SettingsPageTest &t) { t.submit(u"sales-name"_s, u"  Nikos "_s); })
                                                    << Holds([](const Settings &s) { return s.salesName == u"Nikos"_s; });
        QTest::newRow("office on Enter, tablet")
            << tablet << Act([](SettingsPageTest &t) { t.submit(u"office-email"_s, u" office@example.gr"_s); })
            << Holds([](const Settings &s) { return s.officeEmail == u"office@example.gr"_s; });
        // The text is split at commas, each piece trimmed, its leading @ dropped and its letters
        // lowered, and empty pieces are skipped. " @Etaireia.GR , ,  apothiki.gr " therefore gives
        // two domains, etaireia.gr and apothiki.gr.
        QTest::newRow("shared domains, phone")
            << phone << Act([](SettingsPageTest &t) { t.submit(u"shared-domains"_s, u" @Etaireia.GR , ,  apothiki.gr "_s); })
            << Holds([](const Settings &s) { return s.sharedDomains == QStringList{u"etaireia.gr"_s, u"apothiki.gr"_s}; });
        QTest::newRow("company name left by going back, tablet")
            << tablet << Act([](SettingsPageTest &t) {
                   // No Enter is pressed, so only closing the page can commit the name. The wait
                   // lets the closing finish before the settings are checked.
                   t.type(u"company-name"_s, u" Kava "_s);
                   t.click(u"close"_s);
                   QTRY_VERIFY(t.m_running->isReady());
               }) << Holds([](const Settings &s) { return s.companyName == u"Kava"_s; });
    }

    void eachChangeIsWrittenToTheSettingsAtOnce()
    {
        QFETCH(QSize, size);
        QFETCH(Act, act);
        QFETCH(Holds, holds);
        openPage(size);
        act(*this);
        // Checked without waiting: the settings in memory must already hold the change when the
        // action returns.
        QVERIFY(holds(m_state->settings));
        // Written to the stored settings, not only kept in memory.
        QTRY_VERIFY(holds(Settings::fromJson(syncAwait(m_state->storage.readJson(u"settings"_s)))));
    }

    void anotherLanguageKeepsWhatWasTyped()
    {
        openPage(phone);
        type(u"sales-name"_s, u"Nikos"_s);
        auto *language = child<QComboBox>(u"tallibo-language"_s);
        // Setting the index from code would not send activated, which stands for a choice by the
        // user, so the signal is sent by hand with the index of the English entry.
        Q_EMIT language->activated(language->findData(u"en"_s));
        QTRY_COMPARE(child<SettingsTile>(u"open-relay"_s)->text(), u"Orders from Viber / WhatsApp"_s);
        QCOMPARE(child<QLabel>(u"settings-title"_s)->text(), u"Settings"_s);
        QCOMPARE(child<QWidget>(u"close"_s)->toolTip(), u"Back"_s);
        QCOMPARE(child<QWidget>(u"settings-help"_s)->accessibleName(), u"Assistant"_s);
        // The name was typed without Enter, so it exists only in the field when the language
        // changes. It must survive the new texts and, by the next check, be saved too.
        QCOMPARE(child<QLineEdit>(u"sales-name"_s)->text(), u"Nikos"_s);
        QTRY_COMPARE(Settings::fromJson(syncAwait(m_state->storage.readJson(u"settings"_s))).salesName, u"Nikos"_s);
    }

    void fourteenDaysRefreshTheMailAtOnce_data() { addSizes(); }

    void fourteenDaysRefreshTheMailAtOnce()
    {
        QFETCH(QSize, size);
        // Emptied first, so that a time found later can only come from the refresh this test
        // causes.
        m_state->lastRefresh.reset();
        openPage(size);
        auto *days = child<QComboBox>(u"days"_s);
        // findData turns the 14 days into the index of their entry, which is what the signal
        // carries.
        Q_EMIT days->activated(days->findData(14));
        QCOMPARE(m_state->settings.days, 14);
        QTRY_VERIFY(m_state->lastRefresh.has_value());
        QCOMPARE(Settings::fromJson(syncAwait(m_state->storage.readJson(u"settings"_s))).days, 14);
    }

    // The shown column also selects the outcome: a text ending in ": " means an import, another
    // text the start of an error message, and an empty one a cancelled chooser.
    void anErpFileIsPickedImportedOrRefused_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("items, phone") << phone << u"items"_s
                                      << workbookOf({u"Κωδικός"_s, u"Περιγραφή"_s, u"Τεμ/Κιβώτιο"_s},
                                                    {{u"A1"_s, u"Νερό"_s, u"24"_s}, {u"A2"_s, u"Σόδα"_s, QString()}})
                                      << u"Είδη: "_s;
        QTest::newRow("customers, tablet") << tablet << u"customers"_s
                                           << workbookOf({u"Κωδικός"_s, u"Επωνυμία"_s}, {{u"1"_s, u"Α"_s}})
                                           << u"Πελάτες: "_s;
        QTest::newRow("not a workbook, phone") << phone << u"items"_s << QByteArray("not a workbook")
                                               << u"Το αρχείο δεν διαβάστηκε:\n\n"_s;
        QTest::newRow("cancelled, tablet") << tablet << u"customers"_s << QByteArray() << QString();
    }

    void anErpFileIsPickedImportedOrRefused()
    {
        QFETCH(QSize, size);
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // Without bytes no file is written and no answer queued, so the chooser returns an empty
        // path, as when cancelled.
        if (!bytes.isEmpty())
            m_fileAnswers = {write(kind + u".xlsx"_s, bytes)};
        openPage(size);
        click(u"file-pick-"_s + kind);
        // "Είδη: " ends in a colon and a blank and counts as an import; the error text ends in a
        // colon and two line breaks, so it does not.
        const bool imports = shown.endsWith(u": "_s);
        if (imports) {
            QTRY_VERIFY(platform::ui::MessageBar::current(top<SettingsPage>()));
            QVERIFY(platform::ui::MessageBar::current(top<SettingsPage>())->text().startsWith(shown));
            QCOMPARE(m_state->settings.fileNames.value(kind), kind + u".xlsx"_s);
            // The count comes from the settings, so this checks that tile and settings agree, not
            // how many rows the workbook had.
            QCOMPARE(child<SettingsTile>(u"file-"_s + kind)->subtitle(),
                     kind + u".xlsx · "_s + QString::number(m_state->settings.fileCounts.value(kind)));
        } else if (!shown.isEmpty()) {
            // Looked up by its type alone. The title can be fixed because the only refused row is
            // one for items.
            auto *dialog = child<platform::ui::Dialog>(QString());
            QCOMPARE(dialog->titleLabel()->text(), u"Είδη"_s);
            bool told = false;
            // The message may be in any label of the dialog, so all are searched for its
            // beginning.
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                told = told || label->text().startsWith(shown);
            QVERIFY(told);
        } else {
            // A cancelled choice gives nothing to wait for, so events run for 50 ms to let a wrong
            // message appear before its absence is checked.
            QTest::qWait(50);
            QVERIFY(!platform::ui::MessageBar::current(top<SettingsPage>()));
        }
        if (!imports)
            QVERIFY(!m_state->settings.fileNames.contains(kind));
    }

    void theCustomersFileIsRemovedByItsCross()
    {
        // Imported straight into the state before the page opens, so the test covers only the
        // removal.
        syncAwait(m_state->importFile(ErpFile::customers, u"pelates.xlsx"_s,
                                      workbookOf({u"Κωδικός"_s, u"Επωνυμία"_s}, {{u"1"_s, u"Α"_s}})));
        openPage(phone);
        click(u"file-remove-customers"_s);
        QTRY_VERIFY(!m_state->settings.fileNames.contains(u"customers"_s));
        QTRY_COMPARE(child<SettingsTile>(u"file-customers"_s)->subtitle(),
                     u"Προαιρετικό: Κωδικός, Επωνυμία, Email, ΑΦΜ"_s);
        QVERIFY(!child<QWidget>(u"file-remove-customers"_s, false)->isVisibleTo(m_window.get()));
    }

    void theLogoIsChosenRefusedAndRemoved_data() { addSizes(); }

    void theLogoIsChosenRefusedAndRemoved()
    {
        QFETCH(QSize, size);
        const QString logo = write(u"logo.png"_s, test_support::pngOf({60, 20}, Qt::darkBlue));
        openPage(size);
        QVERIFY(!child<QWidget>(u"logo-remove"_s, false)->isVisibleTo(m_window.get()));
        m_fileAnswers = {logo};
        click(u"logo-pick"_s);
        QTRY_VERIFY(m_state->logo.has_value());
        // The page follows the state a moment later, so the button gets its own wait after the
        // logo has arrived.
        QTRY_VERIFY(child<QWidget>(u"logo-remove"_s, false)->isVisibleTo(m_window.get()));

        // This file is never written, so reading it fails. The page must name it in the message
        // and keep the logo chosen before.
        m_fileAnswers = {m_root->filePath(u"gone.png"_s)};
        click(u"logo-pick"_s);
        QTRY_VERIFY(platform::ui::MessageBar::current(top<SettingsPage>()));
        QVERIFY(platform::ui::MessageBar::current(top<SettingsPage>())->text().contains(u"gone.png"_s));
        QVERIFY(m_state->logo.has_value());

        click(u"logo-remove"_s);
        QTRY_VERIFY(!m_state->logo.has_value());
        QTRY_VERIFY(!child<QWidget>(u"logo-remove"_s, false)->isVisibleTo(m_window.get()));
    }

    // The empty entry stands for the settings page itself, the others for the pages opened from
    // it.
    void everyPageFitsThePhoneWidth_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("settings") << QString();
        for (const QString &entry : {u"open-mail"_s, u"open-relay"_s, u"open-ai"_s, u"open-pylon"_s})
            QTest::newRow(qPrintable(entry)) << entry;
    }

    void everyPageFitsThePhoneWidth()
    {
        QFETCH(QString, entry);
        // Every part shown, the second mailbox and the bridge panel included.
        m_state->settings.mail2 = true;
        if (entry.isEmpty())
            openPage(phone);
        else
            openSub(phone, entry);
        QScrollArea *list = child<QScrollArea>(u"settings-list"_s);
        // Lets pending layout events run; before that the positions measured below could be old
        // ones.
        QTest::qWait(0);
        QStringList tooWide;
        for (QWidget *part : list->widget()->findChildren<QWidget *>()) {
            // Takes the right edge of each visible part in the coordinates of the scrolled
            // content. In a view 390 wide, a part starting at 20 and 380 wide ends at 400 and is
            // reported. All such parts are collected, so one failure names them all.
            if (part->isVisibleTo(list) && part->mapTo(list->widget(), QPoint(part->width(), 0)).x() > list->viewport()->width())
                tooWide.append(u"%1 %2 (at least %3 wide)"_s.arg(QString::fromLatin1(part->metaObject()->className()),
                                                                  part->objectName())
                                   .arg(part->minimumSizeHint().width()));
        }
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(u", "_s)));
    }

    // The second column counts only for the mail page, which serves both mailboxes and is told
    // apart by its account.
    void eachEntryOpensItsPage_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("second");
        QTest::newRow("mailbox") << u"open-mail"_s << u"MailAccountPage"_s << false;
        QTest::newRow("second mailbox") << u"open-mail2"_s << u"MailAccountPage"_s << true;
        QTest::newRow("relay") << u"open-relay"_s << u"RelayPage"_s << false;
        QTest::newRow("Pylon") << u"open-pylon"_s << u"PylonPage"_s << false;
        QTest::newRow("AI") << u"open-ai"_s << u"AiPage"_s << false;
    }

    // Each entry opens its page; what that page wrote shows on the settings
    // page when it closes, and the settings page does not write an old copy back.
    void eachEntryOpensItsPage()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        QFETCH(bool, second);
        platform::ui::Page *opened = openSub(phone, entry);
        QCOMPARE(QString::fromLatin1(opened->metaObject()->className()), u"order_intake::"_s + page);
        if (auto *mail = qobject_cast<MailAccountPage *>(opened))
            QCOMPARE(mail->account().second(), second);

        // Stands in for what the opened page would save: the settings are changed and stored while
        // the settings page lies below it.
        m_state->settings.mail2 = true;
        m_state->settings.mail2User = u"b@example.gr"_s;
        m_state->settings.sharedDomains = {u"example.gr"_s};
        syncAwait(m_state->saveSettings(false));
        // Both pages have a button of this name; child takes the one on the top page, so the
        // settings page stays open.
        click(u"close"_s);
        QTRY_VERIFY(top<SettingsPage>());
        QTRY_COMPARE(child<SettingsTile>(u"open-mail2"_s)->subtitle(), u"b@example.gr · "_s + m_state->settings.mail2Folder);
        // Makes the settings page save once more. If it wrote back a copy from before the other
        // page opened, the shared domains and the second mailbox checked next would be lost.
        submit(u"sales-name"_s, u"Nikos"_s);
        QTRY_COMPARE(m_state->settings.salesName, u"Nikos"_s);
        QCOMPARE(m_state->settings.sharedDomains, QStringList{u"example.gr"_s});
        QVERIFY(m_state->settings.mail2);
    }

    void backupKeepsItsRulesOnThePage_data() { addSizes(); }

    void backupKeepsItsRulesOnThePage()
    {
        QFETCH(QSize, size);
        openPage(size);
        // A password of blanks is refused in the dialog.
        click(u"backup-create"_s);
        [&] { QTRY_VERIFY(child<QLineEdit>(u"backup-password"_s)->isVisible()); }();
        // Both fields get the same blanks, so the passwords agree and the refusal must come from
        // the rule against blanks.
        QTest::keyClicks(child<QLineEdit>(u"backup-password"_s), u"       "_s);
        QTest::keyClicks(child<QLineEdit>(u"backup-password-again"_s), u"       "_s);
        click(u"backup-ok"_s);
        QCOMPARE(child<QLabel>(u"backup-password-error"_s)->text(), u"Ο κωδικός δεν μπορεί να είναι μόνο κενά."_s);
        click(u"backup-cancel"_s);
        // Neither the refused password nor the cancelled dialog may have saved a backup file.
        QVERIFY(m_desktop->saved.isEmpty());

        // One backup at a time: the buttons wait for the running one.
        auto done = std::make_shared<bool>(false);
        // The state is passed as a parameter and not captured: the lambda is a temporary that is
        // gone after this statement, while its coroutine still runs and would read a dead capture.
        keep([](AppState &state) -> QCoro::Task<> {
            co_await BackupRunner::of(state).create(u"secret1"_s, std::nullopt);
        }(*m_state), done);
        // Checked without waiting: the backup must count as running from the moment it starts, or
        // a second one could be begun.
        QVERIFY(BackupRunner::of(*m_state).busy());
        QVERIFY(!child<QPushButton>(u"backup-create"_s)->isEnabled());
        QVERIFY(!child<QPushButton>(u"backup-restore"_s)->isEnabled());
        // The events handled while waiting let the backup finish; after that the buttons must be
        // free again.
        QTRY_VERIFY(*done);
        QVERIFY(child<QPushButton>(u"backup-create"_s)->isEnabled());
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so its generated meta code is included after
// it, where the class is complete.
TESSARO_TEST_MAIN(SettingsPageTest)
#include "test_settings_page.moc"
