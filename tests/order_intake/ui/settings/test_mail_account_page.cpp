// The mail account page at phone and tablet widths: connecting to a real IMAP
// server, the Microsoft sign-in and the Outlook pick through their stand-ins,
// what a failed connection shows, and what Save and the removal write.

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/mail/model.h"
#include "order_intake/ui/settings/mail_account_page.h"
#include "platform/ui/durations.h"
#include "platform/ui/page_stack.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/mail/test_browser.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/imap_peer.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace order_intake;
using test_support::HttpStandIn;

namespace {

// Drives the mail account page on a page stack, both for the main mailbox and for the second one.
// init() gives each row a new state with stored passwords and a new window; open() then pushes a
// page and keeps its task, which becomes ready once the page has closed. The tests act on widgets
// by object name, wait for the account to stop being busy or for the task to end, and compare the
// settings and secrets. cleanup() takes things down in the opposite order, with the state last,
// because the page works on it by reference.
const QSize phone(400, 844);
const QSize tablet(1000, 768);
// Serves both as the data looked up in the provider list and as the value expected in the saved
// settings, so the two must stay the same text.
const QString other = u"Άλλος (εταιρικό email)"_s;
// The passwords stored before every test.
const QList<std::pair<QString, QString>> secrets = {{u"imap_password"_s, u"old-imap"_s},
                                                    {u"imap2_password"_s, u"old-imap2"_s}};

} // namespace

class MailAccountPageTest : public QObject
{
    Q_OBJECT

private:
    // One server for all rows, started in initTestCase() so that the data functions can already
    // read its port.
    std::unique_ptr<test_support::ImapPeer> m_imap;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    // Belongs to the window through its layout, so it is valid only between init() and cleanup().
    platform::ui::PageStack *m_stack = nullptr;
    // Set by open(). The helpers below look inside it, so they may be called only while that page
    // is open.
    MailAccountPage *m_page = nullptr;
    // Ready when the open page has closed, whether by saving, removing or finish().
    std::optional<QCoro::Task<QVariant>> m_running;

    // Ends the run when the name is missing, so it cannot be used to test that a widget is absent;
    // such checks call findChild directly.
    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        T *found = m_page->findChild<T *>(name);
        if (!found)
            qFatal("no %s", qPrintable(name));
        return found;
    }

    // Asks whether the widget would show within the page, whatever the state of the window around
    // it.
    bool shown(const QString &name) const { return child(name)->isVisibleTo(m_page); }
    QString status() const { return child<QLabel>(u"mail-status"_s)->text(); }
    void click(const QString &name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

    // Selecting everything first makes the typed text replace the old one. An empty text sends no
    // keys and so would leave the field unchanged.
    void type(const QString &name, const QString &text)
    {
        auto *edit = child<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    void open(QSize size, bool second)
    {
        // The window gets its size before the page is built, so the page is laid out for that
        // width from the start.
        m_window->resize(size);
        m_page = new MailAccountPage(*m_state, second);
        // Replaces any earlier task, so a test that opens two pages must first wait for the first
        // one to end.
        m_running.emplace(m_stack->open(m_page));
    }

    // The IMAP account typed on the open page: the company's own server.
    void typeImap(const QString &port, const QString &password)
    {
        auto *provider = child<QComboBox>(u"provider"_s);
        const int index = provider->findData(other);
        provider->setCurrentIndex(index);
        // Setting the index does not emit activated, which stands for the user's choice, so it is
        // sent by hand.
        Q_EMIT provider->activated(index);
        type(u"host"_s, u"localhost"_s);
        type(u"port"_s, port);
        type(u"user"_s, u"alice"_s);
        type(u"password"_s, password);
    }

    QString imapsPort() const { return QString::number(m_imap->port()); }

    // Waits in a local event loop until the storage has answered. No value means that nothing is
    // stored under the key.
    std::optional<QString> secret(const QString &key) const { return QCoro::waitFor(m_state->storage.secret(key)); }

    // Crosses both widths with both mailboxes, as the two mailboxes differ in their title, choices
    // and settings fields.
    static void addSizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("second");
        QTest::newRow("phone, main") << phone << false;
        QTest::newRow("tablet, main") << tablet << false;
        QTest::newRow("phone, second") << phone << true;
        QTest::newRow("tablet, second") << tablet << true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        screen_fixture::setUp();
        // The extra folder makes the server list two, which is the number the success line must
        // show.
        m_imap = std::make_unique<test_support::ImapPeer>(u"alice"_s, u"secret"_s, QStringList{u"Orders"_s});
    }

    void init()
    {
        OrderI18n::use(u"el");
        m_root = std::make_unique<QTemporaryDir>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>());
        // Both passwords are stored so that a test can show which one was replaced or removed and
        // that the other stayed.
        for (const auto &[key, value] : secrets)
            QCoro::waitFor(m_state->storage.setSecret(key, value));
        // Only the main mailbox has a stored folder, so the tests can tell a kept choice from a
        // first pick.
        m_state->settings.imapFolder = u"Orders"_s;
        m_window = screen_fixture::themedWindow(phone, Brightness::light);
        m_stack = screen_fixture::stackedHome(m_window.get()).first;
        // The sign-in step is shared by the whole process, not held by the state. It is emptied
        // here and in cleanup() so that one row's step does not show in the next.
        msSignInStep().setValue({});
    }

    void cleanup()
    {
        // The sign-in test may have restored real waits; the other tests count on none.
        platform::ui::Durations::setScale(0);
        // The window closes first and its waiters resume in the event loop while the task and the
        // state still exist. Dropping the state earlier would leave them with a dead reference.
        screen_fixture::closeWindow(m_window);
        m_running.reset();
        m_state.reset();
        msSignInStep().setValue({});
    }

    void anImapConnectionListsTheFoldersAndSaveWritesTheMailbox_data() { addSizes(); }

    void anImapConnectionListsTheFoldersAndSaveWritesTheMailbox()
    {
        QFETCH(QSize, size);
        QFETCH(bool, second);
        open(size, second);
        const QString title = second ? u"Δεύτερο email"_s : u"Λογαριασμός email"_s;
        const QList<QLabel *> labels = m_page->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&title](const QLabel *label) { return label->text() == title; }));
        // Only the main mailbox offers a choice of kind; the page for the second has no such
        // button.
        QCOMPARE(m_page->findChild<QWidget *>(u"kind-imap"_s) != nullptr, !second);
        if (!second)
            click(u"kind-imap"_s);
        // Save stays hidden until a connection has succeeded.
        QVERIFY(!shown(u"mail-save"_s));
        typeImap(imapsPort(), u"secret"_s);
        QVERIFY(shown(u"host"_s));
        click(u"imap-connect"_s);
        QTRY_COMPARE_WITH_TIMEOUT(status(), u"✔ Η σύνδεση πέτυχε: 2 φάκελοι. Διαλέξτε τον φάκελο των παραγγελιών."_s,
                                  15000);
        // Everything shown fits the width: nothing is cut off at the right.
        const auto *list = child<QScrollArea>(u"settings-list"_s);
        // Compares the least width the content needs with the width in view, so a long text or a
        // wide row fails on the phone size.
        QVERIFY(list->widget()->minimumSizeHint().width() <= list->viewport()->width());
        // The main mailbox keeps its stored folder; the second has none stored.
        auto *folder = child<QComboBox>(u"mail-folder"_s);
        QCOMPARE(folder->count(), 2);
        // For the second mailbox the first folder listed is expected; for the main one the stored
        // folder is, wherever it stands in the list.
        const QString chosen = second ? folder->itemData(0).toString() : u"Orders"_s;
        QCOMPARE(folder->currentData().toString(), chosen);
        // Nothing is written before Save.
        QCOMPARE(m_state->settings.mailKind, u"none"_s);
        QVERIFY(!m_state->settings.mail2);

        click(u"mail-save"_s);
        // The page closes itself after a successful save, which ends the task.
        QTRY_VERIFY_WITH_TIMEOUT(m_running->isReady(), 15000);
        const Settings &s = m_state->settings;
        // Each line picks the fields of the mailbox under test, so one body covers both.
        QCOMPARE(second ? s.mail2Host : s.imapHost, u"localhost"_s);
        QCOMPARE(second ? s.mail2Port : s.imapPort, int(m_imap->port()));
        QCOMPARE(second ? s.mail2User : s.imapUser, u"alice"_s);
        QCOMPARE(second ? s.mail2Provider : s.imapProvider, other);
        QCOMPARE(second ? s.mail2Folder : s.imapFolder, chosen);
        QCOMPARE(s.mail2, second);
        // Saving the second mailbox leaves the main one at none; saving the main one leaves the
        // second off.
        QCOMPARE(s.mailKind, second ? u"none"_s : u"imap"_s);
        QCOMPARE(secret(second ? u"imap2_password"_s : u"imap_password"_s), u"secret"_s);
        // Connected at once, with the password just stored.
        QVERIFY2(!m_state->error, qPrintable(m_state->error.value_or(QString())));
    }

    void aFailedConnectionIsShownAndNothingIsSaved_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        const QString badPort = u"✖ Η θύρα «99999» δεν είναι σωστή: γράψτε έναν αριθμό από 1 έως 65535 (συνήθως 993)."_s;
        QTest::newRow("phone, port out of range") << phone << u"99999"_s << u"secret"_s << badPort;
        // The same sentence with the typed text put in: «99999» becomes «99a», so the message must
        // quote what the user wrote.
        QTest::newRow("tablet, port not a number") << tablet << u"99a"_s << u"secret"_s
                                                   << QString(badPort).replace(u"99999"_s, u"99a"_s);
        // Only the mark is expected here, as the rest of the message depends on the system or the
        // server.
        QTest::newRow("phone, no server there") << phone << u"1"_s << u"secret"_s << u"✖ "_s;
        // Last: Dovecot slows the logins after a refused one.
        QTest::newRow("tablet, wrong password") << tablet << imapsPort() << u"wrong"_s << u"✖ "_s;
    }

    void aFailedConnectionIsShownAndNothingIsSaved()
    {
        QFETCH(QSize, size);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, line);
        // A copy from before the attempt, compared as a whole afterwards.
        const Settings before = m_state->settings;
        open(size, false);
        click(u"kind-imap"_s);
        typeImap(port, password);
        click(u"imap-connect"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->account().busy(), 15000);
        QVERIFY2(status().startsWith(line), qPrintable(status()));
        // The mark and its space are two characters, so a longer status means that a reason
        // follows them.
        QVERIFY(status().size() > 2);
        // The user must be able to correct the fields and try again.
        QVERIFY(child(u"imap-connect"_s)->isEnabled());
        QVERIFY(!shown(u"mail-save"_s));
        QCOMPARE(m_state->settings, before);
        for (const auto &[key, value] : secrets)
            QCOMPARE(secret(key), value);
    }

    void aChangeAfterConnectingAsksForANewConnection_data()
    {
        // The change is a function that takes the test object. The lambdas are written inside the
        // class and so may use its private helpers.
        QTest::addColumn<std::function<void(MailAccountPageTest &)>>("change");
        QTest::newRow("another kind") << std::function<void(MailAccountPageTest &)>(
            [](MailAccountPageTest &test) { test.click(u"kind-outlook"_s); });
        // Adds one letter to the password already typed, making it "secretx", so even a small edit
        // must undo the connection.
        QTest::newRow("another password") << std::function<void(MailAccountPageTest &)>(
            [](MailAccountPageTest &test) { QTest::keyClicks(test.child<QLineEdit>(u"password"_s), u"x"_s); });
    }

    void aChangeAfterConnectingAsksForANewConnection()
    {
        QFETCH(std::function<void(MailAccountPageTest &)>, change);
        open(tablet, false);
        click(u"kind-imap"_s);
        typeImap(imapsPort(), u"secret"_s);
        click(u"imap-connect"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"mail-save"_s), 15000);
        change(*this);
        QVERIFY(!shown(u"mail-save"_s));
        QVERIFY(!shown(u"mail-status"_s));
        // Save is hidden, so it is called on the account directly: it must refuse by itself and
        // not rely on the button being out of sight.
        QVERIFY(!QCoro::waitFor(m_page->account().save()));
        QCOMPARE(m_state->settings.mailKind, u"none"_s);
    }

    void theSecondMailboxIsRemovedWithItsPassword_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone") << phone;
        QTest::newRow("tablet") << tablet;
    }

    void theSecondMailboxIsRemovedWithItsPassword()
    {
        QFETCH(QSize, size);
        // The second mailbox is set straight in the state before a page opens, as if saved
        // earlier.
        m_state->settings.mail2 = true;
        m_state->settings.mail2User = u"b@example.gr"_s;
        open(size, false);
        // The main mailbox's page has no removal, even while a second mailbox exists.
        QVERIFY(!m_page->findChild<QWidget *>(u"mail-remove"_s));
        m_page->finish();
        // The first page has to be finished before open() replaces its task and page pointer.
        QTRY_VERIFY(m_running->isReady());

        open(size, true);
        QVERIFY(shown(u"mail-remove"_s));
        click(u"mail-remove"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_running->isReady(), 15000);
        QVERIFY(!m_state->settings.mail2);
        // Removal deletes the second mailbox's password and leaves the main one's alone.
        QCOMPARE(secret(u"imap2_password"_s), std::nullopt);
        QCOMPARE(secret(u"imap_password"_s), u"old-imap"_s);
    }

    void theMicrosoftSignInListsTheFoldersOrGivesUp_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("phone, signed in") << phone << true;
        QTest::newRow("tablet, signed in") << tablet << true;
        QTest::newRow("phone, out of time") << phone << false;
    }

    void theMicrosoftSignInListsTheFoldersOrGivesUp()
    {
        QFETCH(QSize, size);
        QFETCH(bool, inTime);
        HttpStandIn ms;
        ms.on("POST", "/common/oauth2/v2.0/token",
              HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                  {u"access_token"_s, u"A-1"_s}, {u"refresh_token"_s, u"R-1"_s}, {u"expires_in"_s, 3599}})));
        ms.on("GET", "/v1.0/me", HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"mail"_s, u"eleni@contoso.gr"_s}})));
        // Inbox comes second in this answer, so choosing it later cannot be a matter of taking the
        // first entry.
        ms.on("GET", "/v1.0/me/mailFolders",
              HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                  {u"value"_s, QJsonArray{QJsonObject{{u"id"_s, u"o2"_s}, {u"displayName"_s, u"Orders"_s}},
                                          QJsonObject{{u"id"_s, u"in1"_s}, {u"displayName"_s, u"Inbox"_s}}}}})));
        ms.on("GET", "/v1.0/me/mailFolders/in1/messages", HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"value"_s, QJsonArray{}}})));
        TestBrowser browser({u"/?code=abc&state={state}"_s});
        // All addresses and the browser are replaced before the page opens, so the sign-in stays
        // on this machine.
        m_state->microsoft.identity = ms.url();
        m_state->microsoft.graph = ms.url(u"/v1.0"_s);
        m_state->microsoft.openUrl = browser.launcher();
        m_state->settings.msClientId = u"client-1"_s;
        // Out of time: every wait is cut to nothing.
        platform::ui::Durations::setScale(inTime ? 1 : 0);

        open(size, false);
        click(u"kind-microsoft"_s);
        click(u"ms-sign-in"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->account().busy(), 15000);
        if (!inTime) {
            // The sign-in that goes on later changes nothing on the page.
            const QString late = u"✖ Η σύνδεση με τη Microsoft δεν ολοκληρώθηκε στο βήμα: "_s;
            QCOMPARE(status(), late);
            // The account arrives only when the late sign-in has gone through. Waiting for it
            // makes sure the checks below come after that moment, not before it.
            QTRY_VERIFY(!m_state->settings.msAccount.isEmpty());
            // Gives a late result time to reach the page, where it would change the status line if
            // it were still listened to.
            QTest::qWait(50);
            QCOMPARE(status(), late);
            QVERIFY(!shown(u"mail-save"_s));
            QCOMPARE(m_state->settings.mailKind, u"none"_s);
            return;
        }
        // A finished sign-in leaves no step behind.
        QCOMPARE(msSignInStep().value(), QString());
        QCOMPARE(status(), u"✔ Συνδεδεμένος: eleni@contoso.gr. Διαλέξτε τον φάκελο των παραγγελιών."_s);
        QCOMPARE(child<QComboBox>(u"mail-folder"_s)->currentText(), u"Inbox"_s);
        click(u"mail-save"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_running->isReady(), 15000);
        QCOMPARE(m_state->settings.mailKind, u"microsoft"_s);
        // Both the id and the name of the folder are stored.
        QCOMPARE(m_state->settings.msFolderId, u"in1"_s);
        QCOMPARE(m_state->settings.msFolderName, u"Inbox"_s);
        QCOMPARE(m_state->settings.msAccount, u"eleni@contoso.gr"_s);
    }

    void theOutlookPickShowsItsAnswerInTheStatusLine_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("line");
        QTest::newRow("phone, chosen") << phone << uR"({"path":"a@b.gr/Inbox/Παραγγελίες"})"_s
                                       << u"✔ Φάκελος του Outlook: a@b.gr/Inbox/Παραγγελίες"_s;
        QTest::newRow("tablet, cancelled") << tablet << u"{}"_s << QString();
        QTest::newRow("tablet, not readable") << tablet << u"nonsense"_s << u"✖ Η απάντηση του Outlook δεν διαβάζεται"_s;
    }

    void theOutlookPickShowsItsAnswerInTheStatusLine()
    {
        QFETCH(QSize, size);
        QFETCH(QString, answer);
        QFETCH(QString, line);
        // The stand-in answers in place of PowerShell.
        QTemporaryDir bin;
        QVERIFY(QFile::link(QStringLiteral(TESSARO_POWERSHELL_STANDIN), bin.filePath(u"powershell"_s)));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qputenv("STANDIN_STDOUT", answer.toUtf8());
        open(size, false);
        QVERIFY(shown(u"outlook-pick"_s)); // "no mailbox" shows as Outlook
        click(u"outlook-pick"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->account().busy(), 15000);
        // The environment belongs to the whole process, so it is put back for later rows, but only
        // after the pick has ended.
        qputenv("PATH", path);
        qunsetenv("STANDIN_STDOUT");
        QVERIFY2(status().startsWith(line), qPrintable(status()));
        // The cancelled row expects an empty line, which the prefix check above accepts for any
        // status. This comparison is what tests it: the status line must be hidden.
        QCOMPARE(shown(u"mail-status"_s), !line.isEmpty());
        // Only a chosen folder makes Save appear; a cancelled or unreadable answer ends the test
        // here.
        if (!line.startsWith(u"✔"_s)) {
            QVERIFY(!shown(u"mail-save"_s));
            return;
        }
        click(u"mail-save"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_running->isReady(), 15000);
        // The pick alone stores no kind; it changes from none to outlook with Save, together with
        // the folder path.
        QCOMPARE(m_state->settings.mailKind, u"outlook"_s);
        QCOMPARE(m_state->settings.outlookFolder, u"a@b.gr/Inbox/Παραγγελίες"_s);
    }
};

// The moc include has to follow the class, since the generated code needs its full definition.
TESSARO_TEST_MAIN(MailAccountPageTest)
#include "test_mail_account_page.moc"
