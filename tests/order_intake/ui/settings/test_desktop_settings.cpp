// The desktop settings dialog driven like a user: typing, choosing, saving,
// cancelling, going to a section, and the bridge panel's confirmation.

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/order_screens.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/settings/desktop_settings.h"
#include "order_intake/ui/settings/pylon_bridge_setup.h"
#include "order_intake/ui/settings/settings_form.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ui/message_bar.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/order_intake/ui/settings/check_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/imap_peer.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace order_intake;
using test_support::HttpStandIn;
using test_support::syncAwait;
using Edit = std::function<void(SettingsDraft &)>;

Q_DECLARE_METATYPE(Edit)

class DesktopSettingsTest : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase(), so its port is already known when the data functions run;
    // those run before init() and cannot use m_state.
    std::unique_ptr<test_support::ImapPeer> m_imap;
    std::unique_ptr<QTemporaryDir> m_root;
    // Shared with the AppState, so a test can put secrets in and read them back without going
    // through the storage.
    std::shared_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;

    // Looks through the whole tree below the dialog. A missing name ends the run through qFatal,
    // so callers may use the result without a null check.
    template<typename T = QWidget>
    static T *child(const QWidget &dialog, const QString &name)
    {
        T *found = dialog.findChild<T *>(name);
        if (!found)
            qFatal("no %s", qPrintable(name));
        return found;
    }

    // Opens the dialog as the sidebar would; its task ends when it closes.
    DesktopSettings *open(std::optional<QString> section, std::optional<QCoro::Task<>> &running)
    {
        // The task starts running as soon as it is made, so the dialog can be looked up on the
        // next line. The caller owns the task and must keep it until the dialog has closed.
        running.emplace(showDesktopSettings(m_window.get(), *m_state, std::move(section)));
        DesktopSettings *dialog = m_window->findChild<DesktopSettings *>();
        // One turn of the event loop lets queued layout and show events run before the test clicks
        // or measures anything. The dialog is null if none was made, which callers check first.
        if (dialog)
            QTest::qWait(0);
        return dialog;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before any window or state is made, so that both start with test paths and zero
        // waits.
        screen_fixture::setUp();
        // The same user and password are typed by the IMAP row of the check button test.
        m_imap = std::make_unique<test_support::ImapPeer>(u"alice"_s, u"secret"_s);
    }

    void init()
    {
        // Set for every row because one test switches to English, while buttons and messages are
        // compared in Greek.
        OrderI18n::use(u"el");
        m_root = std::make_unique<QTemporaryDir>();
        m_secrets = std::make_shared<MemorySecretStore>();
        // Known old values, so that a test can tell an untouched secret from one overwritten by
        // typed text.
        m_secrets->secrets = {{u"imap_password"_s, u"old-imap"_s}, {u"relay_key"_s, u"old-relay"_s}};
        AppState::Services services;
        services.secrets = m_secrets;
        services.folders = StorageFolders{m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s};
        m_state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        m_state->desktop = true;
        // The storage has to be ready before a dialog reads or writes through it, so init() waits
        // for it here.
        syncAwait(m_state->storage.init());
        // Loopback addresses keep a test that sets no server of its own from contacting a real
        // host.
        m_state->settings.relayUrl = u"http://127.0.0.1:1"_s;
        m_state->settings.imapHost = u"127.0.0.1"_s;
        m_state->settings.imapPort = 1;
        m_window = screen_fixture::themedWindow({1280, 720}, Brightness::light);
    }

    void cleanup()
    {
        OrderI18n::use(u"el");
        // The window goes before the state: closing it lets the dialog's waiting code resume in
        // the event loop, and that code still refers to the state.
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    void closingWithoutSavingChangesNothing_data()
    {
        QTest::addColumn<QString>("closer");
        QTest::newRow("Άκυρο") << u"settings-cancel"_s;
        QTest::newRow("the cross") << u"settings-close"_s;
    }

    void closingWithoutSavingChangesNothing()
    {
        QFETCH(QString, closer);
        // Copies, not references: they must keep the values from before the dialog opened.
        const Settings before = m_state->settings;
        const auto secrets = m_secrets->secrets;
        std::optional<QCoro::Task<>> running;
        DesktopSettings *dialog = open(std::nullopt, running);
        QVERIFY(dialog);
        QRadioButton *imap = child<QRadioButton>(*dialog, u"choice-imap"_s);
        QTest::mouseClick(imap, Qt::LeftButton, {}, QPoint(8, imap->height() / 2)); // on its circle
        QTest::keyClicks(child<QLineEdit>(*dialog, u"imap-password"_s), u"typed"_s);
        QTest::keyClicks(child<QLineEdit>(*dialog, u"relay-key"_s), u"typed-key"_s);
        QTest::keyClicks(child<QLineEdit>(*dialog, u"pylon_user"_s), u"api"_s);
        // Shows that the click reached the working copy. Without this the comparisons below would
        // also pass if the input had gone nowhere.
        QCOMPARE(dialog->form().draft().mailKind, u"imap"_s);
        QTest::mouseClick(child<QAbstractButton>(*dialog, closer), Qt::LeftButton);
        QTRY_VERIFY(running->isReady());
        QCOMPARE(m_state->settings, before);
        QCOMPARE(m_secrets->secrets, secrets);
    }

    void theSidebarOpensItThroughTheScreenRegistry()
    {
        registerOrderScreens(ScreenRegistry::instance());
        // Takes the registry's way in instead of open(), with the window, the state and a section
        // as the arguments.
        QCoro::Task<QVariant> running =
            ScreenRegistry::instance().open(Screen::settings, {m_window.get(), m_state.get(), u"pylon"_s, {}, std::nullopt});
        // Retried, since this way in need not have built the dialog by the time the call returns.
        QTRY_VERIFY(m_window->findChild<DesktopSettings *>());
        DesktopSettings *dialog = m_window->findChild<DesktopSettings *>();
        QTest::mouseClick(child<QAbstractButton>(*dialog, u"settings-cancel"_s), Qt::LeftButton);
        QTRY_VERIFY(running.isReady());
    }

    void savingKeepsNoMailboxAndRefusesABadPort()
    {
        std::optional<QCoro::Task<>> running;
        DesktopSettings *dialog = open(std::nullopt, running);
        QVERIFY(dialog);
        // "No mailbox" is shown as chosen.
        QVERIFY(child<QRadioButton>(*dialog, u"choice-none"_s)->isChecked());
        // The mailbox fields stay hidden while no mailbox is chosen.
        QVERIFY(!child<QWidget>(*dialog, u"imap-host"_s)->isVisibleTo(dialog));

        // The second mailbox on a typed server with a port out of range.
        dialog->form().edit([](SettingsDraft &d) {
            // The working copy is changed through the form, which has to bring the second
            // mailbox's fields into view; the port field is checked for that below.
            d.mail2 = true;
            d.imap2.choose(u"Άλλος (εταιρικό email)"_s);
        });
        QLineEdit *port = child<QLineEdit>(*dialog, u"imap2-port"_s);
        QVERIFY(port->isVisibleTo(dialog));
        // keyClicks adds to what is there, so the old port is cleared first; otherwise the digits
        // would be joined to it.
        port->clear();
        QTest::keyClicks(port, u"99999"_s);
        QTest::keyClicks(child<QLineEdit>(*dialog, u"imap2-user"_s), u"b@example.gr"_s);
        QTest::mouseClick(child<QPushButton>(*dialog, u"settings-save"_s), Qt::LeftButton);
        QTRY_VERIFY(platform::ui::MessageBar::current(dialog->panel()));
        QVERIFY(platform::ui::MessageBar::current(dialog->panel())->text().contains(u"99999"_s));
        // A refused save leaves the dialog open and the stored settings as they were, so the user
        // can correct the port and try again.
        QVERIFY(!running->isReady());
        QVERIFY(!m_state->settings.mail2);

        // Only the port is corrected in the same dialog: 99999 is above the highest port, 65535,
        // while 1 is within range. The user typed earlier must still be there when it is saved.
        port->clear();
        QTest::keyClicks(port, u"1"_s);
        QTest::mouseClick(child<QPushButton>(*dialog, u"settings-save"_s), Qt::LeftButton);
        QTRY_VERIFY(running->isReady());
        // Saving the second mailbox must not turn the main one on.
        QCOMPARE(m_state->settings.mailKind, u"none"_s);
        QVERIFY(m_state->settings.mail2);
        QCOMPARE(m_state->settings.mail2Port, 1);
        QCOMPARE(m_state->settings.mail2User, u"b@example.gr"_s);
    }

    void aNewLanguageKeepsTheWorkingCopy()
    {
        std::optional<QCoro::Task<>> running;
        DesktopSettings *dialog = open(std::nullopt, running);
        QVERIFY(dialog);
        QTest::keyClicks(child<QLineEdit>(*dialog, u"relay-key"_s), u"typed-key"_s);
        auto *language = child<QComboBox>(*dialog, u"tallibo-language"_s);
        language->setCurrentIndex(1);
        // Setting the index from code does not emit activated, the signal for a user's choice, so
        // the test sends it itself.
        Q_EMIT language->activated(1);
        QTRY_COMPARE(child<QPushButton>(*dialog, u"settings-save"_s)->text(), u"Save"_s);
        // Waits until exactly one key field is left, so the text below is read from the field that
        // stays and not from one about to be deleted.
        QTRY_COMPARE(dialog->findChildren<QLineEdit *>(u"relay-key"_s).size(), 1);
        QCOMPARE(child<QLineEdit>(*dialog, u"relay-key"_s)->text(), u"typed-key"_s);
        // The language is kept at once, even though the dialog is then rejected; the typed relay
        // key is not, and the old secret remains.
        QCOMPARE(m_state->settings.language, u"en"_s);
        dialog->reject();
        QTRY_VERIFY(running->isReady());
        QCOMPARE(m_secrets->secrets.value(u"relay_key"_s), u"old-relay"_s);
    }

    void eachCheckButtonShowsItsResult_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("shown");
        const QString imapPort = QString::number(m_imap->port());
        // The port is captured by value, since the edit runs later, in the test itself. This peer
        // has no extra folders, so the line expected is for one folder.
        QTest::newRow("IMAP") << u"imap-test"_s << Edit([imapPort](SettingsDraft &d) {
            d.mailKind = u"imap"_s;
            d.imap.choose(u"Άλλος (εταιρικό email)"_s);
            d.imap.host = u"localhost"_s;
            d.imap.port = imapPort;
            d.imap.user = u"alice"_s;
            d.imap.password = u"secret"_s;
        }) << u"✔ Η σύνδεση πέτυχε: 1 φάκελος."_s;
        for (const check_stand_in::Check &check : check_stand_in::checks())
            QTest::newRow(check.name) << check.button << Edit(check.edit) << check.shown;
    }

    void eachCheckButtonShowsItsResult()
    {
        QFETCH(QString, button);
        QFETCH(Edit, edit);
        QFETCH(QString, shown);
        const check_stand_in::CheckServer server(*m_state);
        std::optional<QCoro::Task<>> running;
        DesktopSettings *dialog = open(std::nullopt, running);
        QVERIFY(dialog);
        dialog->form().edit(edit);
        auto *check = child<QPushButton>(*dialog, button);
        QVERIFY(check->isVisibleTo(dialog));
        QTest::mouseClick(check, Qt::LeftButton);
        QTRY_VERIFY2(check_stand_in::shows(dialog, shown), qPrintable(shown));
        // The button must be usable again after the result, so a check can be repeated.
        QVERIFY(check->isEnabled());
        dialog->reject();
        QTRY_VERIFY(running->isReady());
    }

    void goingToASection_data()
    {
        QTest::addColumn<QString>("section");
        QTest::newRow("pylon") << u"pylon"_s;
        QTest::newRow("relay") << u"relay"_s;
        // No section has this name, so the test expects a null target and the list scrolled to its
        // end.
        QTest::newRow("unknown") << u"nowhere"_s;
    }

    void goingToASection()
    {
        QFETCH(QString, section);
        std::optional<QCoro::Task<>> running;
        DesktopSettings *dialog = open(section, running);
        QVERIFY(dialog);
        const QScrollBar *bar = child<QScrollArea>(*dialog, u"settings-list"_s)->verticalScrollBar();
        // The list must be longer than its view, or each position would be 0 and prove nothing.
        QVERIFY(bar->maximum() > 0);
        const QWidget *target = dialog->section(section);
        // A section near the end cannot reach the top of the view. With a maximum of 600, a
        // section at 400 gives 400, while one at 900 gives 600.
        QTRY_COMPARE(bar->value(), target ? std::min(target->y(), bar->maximum()) : bar->maximum());
        QVERIFY(bar->value() > 0);
        dialog->reject();
        QTRY_VERIFY(running->isReady());
    }

    void aNewBridgePasswordIsAskedFirst()
    {
        HttpStandIn server;
        server.on("POST", "/licensing/v1/pylon/setup",
                  HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"host"_s, u"db.example"_s}})));
        AccountService service;
        service.server = server.url();
        m_state->accountClient = CorvanaAccountClient(service);
        m_secrets->secrets.insert(u"pylon_bridge_key"_s, u"license-1"_s);
        std::optional<QCoro::Task<>> running;
        DesktopSettings *dialog = open(u"pylon"_s, running);
        QVERIFY(dialog);
        QTest::mouseClick(child<QAbstractButton>(*dialog, u"pylon-mode-bridge"_s), Qt::LeftButton);
        auto *panel = child<PylonBridgeSetup>(*dialog, u"pylon-bridge"_s);
        QVERIFY(panel->isVisibleTo(dialog));
        QTest::mouseClick(child<QPushButton>(*panel, u"bridge-activate"_s), Qt::LeftButton);
        // Activation has sent the first setup request by now; the counts in the loop start from
        // that one.
        QTRY_COMPARE(panel->form().view(), PylonBridgeForm::View::values);

        // A cancelled confirmation sends nothing; a confirmed one asks for a new password.
        for (const bool confirm : {false, true}) {
            QTest::mouseClick(child<QPushButton>(*panel, u"bridge-reset"_s), Qt::LeftButton);
            platform::ui::Dialog *confirmation = nullptr;
            // Looks again on each try until a confirmation is found and visible, as it may open
            // after the click has returned.
            QTRY_VERIFY((confirmation = dialog->findChild<platform::ui::Dialog *>()) && confirmation->isVisible());
            for (QPushButton *button : confirmation->findChildren<QPushButton *>()) {
                if (button->text() == (confirm ? u"Νέος κωδικός"_s : u"Άκυρο"_s))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            QTRY_VERIFY(!confirmation->isVisible());
            // Cancelling leaves the count at 1, the activation; confirming raises it to 2.
            QTRY_COMPARE(server.requestsTo("POST", "/licensing/v1/pylon/setup").size(), confirm ? 2 : 1);
        }
        // Both requests go to the same path, so only the body tells a reset from an activation.
        QVERIFY(server.requestsTo("POST", "/licensing/v1/pylon/setup").last().body.contains("\"reset\":true"));
        dialog->reject();
        QTRY_VERIFY(running->isReady());
    }
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a source file,
// not in a header.
TESSARO_TEST_MAIN(DesktopSettingsTest)
#include "test_desktop_settings.moc"
