// The settings page of phones and tablets and its mail, relay, AI and Pylon
// pages, driven like a user at the phone and tablet widths.

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/order_screens.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/settings/backup_runner.h"
#include "order_intake/ui/settings/desktop_settings.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_page.h"
#include "platform/ui/list_entry.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/page_stack.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/order_intake/ui/settings/check_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/file_search.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QCheckBox>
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
using Edit = std::function<void(Settings &)>;
using DraftEdit = std::function<void(SettingsDraft &)>;
using Saved = std::function<bool(AppState &)>;

Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Saved)
Q_DECLARE_METATYPE(DraftEdit)

namespace {

const QSize phone(390, 844);
const QSize tablet(1024, 768);

QCoro::Task<> keep(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

class SettingsPageTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    platform::ui::PageStack *m_stack = nullptr;
    QWidget *m_home = nullptr;
    std::optional<QCoro::Task<QVariant>> m_running;

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        // The one on the top page, where pages below hold their own; a page
        // that is still opening on a loaded machine is waited for.
        T *found = nullptr;
        const auto shown = [&] {
            for (T *candidate : m_window->findChildren<T *>(name)) {
                if (candidate->isVisibleTo(m_window.get()))
                    found = candidate;
            }
            return found != nullptr;
        };
        if (!QTest::qWaitFor(shown, 10000))
            qFatal("no %s", qPrintable(name));
        return found;
    }

    void click(const QString &name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

    void type(const QString &name, const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>(name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    template<typename T>
    T *top() const
    {
        return qobject_cast<T *>(m_stack->currentWidget());
    }

    // Sizes the window and opens the settings as the home screens do.
    SettingsPage *openPage(QSize size)
    {
        m_window->resize(size);
        m_stack->resize(size);
        registerOrderScreens(ScreenRegistry::instance());
        m_running.emplace(ScreenRegistry::instance().open(Screen::settings, {m_home, m_state.get(), QString(), {}, std::nullopt}));
        [&] { QTRY_VERIFY(top<SettingsPage>()); }();
        return top<SettingsPage>();
    }

    SettingsSubPage *openSub(QSize size, const QString &entry)
    {
        openPage(size);
        click(entry);
        [&] { QTRY_VERIFY(top<SettingsSubPage>()); }();
        return top<SettingsSubPage>();
    }

    static void addSizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone") << phone;
        QTest::newRow("tablet") << tablet;
    }

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        OrderI18n::use(u"el");
        m_root = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_shared<RecordingDesktop>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>(), m_desktop);
        // Servers that refuse at once, so that a reconnection never waits.
        m_state->settings.imapHost = u"127.0.0.1"_s;
        m_state->settings.imapPort = 1;
        m_window = screen_fixture::themedWindow(phone, Brightness::light);
        std::tie(m_stack, m_home) = screen_fixture::stackedHome(m_window.get());
        m_stack->show();
    }

    void cleanup()
    {
        // Closing the pages ends the task that opened them.
        screen_fixture::closeWindow(m_window);
        m_running.reset();
        m_state.reset();
    }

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
        m_running.emplace(ScreenRegistry::instance().open(Screen::settings, {m_home, m_state.get(), QString(), {}, std::nullopt}));
        QTRY_VERIFY(top<SettingsPage>() || m_window->findChild<DesktopSettings *>());
        QCOMPARE(bool(top<SettingsPage>()), page);
        if (page)
            click(u"close"_s);
        else
            m_window->findChild<DesktopSettings *>()->reject();
        QTRY_VERIFY(m_running->isReady());
    }

    void theEntriesTellTheLiveSettings_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("no mailbox; a second one without user") << Edit([](Settings &s) {
            s.mailKind = u"none"_s;
            s.mail2 = true;
        }) << u"open-mail"_s << u"Δεν έχει οριστεί"_s
           << u"Δεύτερο email ταυτόχρονα: Π.χ. και το Gmail μαζί με το email της εταιρείας"_s;
        QTest::newRow("a second mailbox") << Edit([](Settings &s) {
            s.mail2 = true;
            s.mail2User = u"b@example.gr"_s;
            s.mail2Folder = u"INBOX"_s;
        }) << u"open-mail"_s << u"Δεν έχει οριστεί"_s << u"Δεύτερο email ταυτόχρονα: b@example.gr · INBOX"_s;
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
    }

    void theEntriesTellTheLiveSettings()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        edit(m_state->settings);
        openPage(phone);
        auto *shown = child<platform::ui::ListEntry>(entry);
        QCOMPARE(shown->text(), title);
        QCOMPARE(shown->subtitle(), subtitle);
    }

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
        QTest::qWait(0);
        QStringList tooWide;
        for (QWidget *part : list->widget()->findChildren<QWidget *>()) {
            if (part->isVisibleTo(list) && part->mapTo(list->widget(), QPoint(part->width(), 0)).x() > list->viewport()->width())
                tooWide.append(u"%1 %2 (at least %3 wide)"_s.arg(QString::fromLatin1(part->metaObject()->className()),
                                                                  part->objectName())
                                   .arg(part->minimumSizeHint().width()));
        }
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(u", "_s)));
    }

    void whatIsTypedOnThePageIsWrittenAtOnce_data() { addSizes(); }

    void whatIsTypedOnThePageIsWrittenAtOnce()
    {
        QFETCH(QSize, size);
        openPage(size);
        type(u"sales-name"_s, u"  Nikos "_s);
        QTRY_COMPARE(m_state->settings.salesName, u"Nikos"_s);
        // Written to the file, not only kept in memory.
        QTRY_VERIFY(test_support::anyFileHolds(m_root->path(), u"Nikos"_s));
        click(u"auto-send"_s);
        QTRY_VERIFY(m_state->settings.autoSend);
        click(u"close"_s);
        QTRY_VERIFY(m_running->isReady());
        QCOMPARE(m_state->settings.salesName, u"Nikos"_s);
    }

    void theMailPageKeepsNoMailboxAndRefusesABadPort_data() { addSizes(); }

    void theMailPageKeepsNoMailboxAndRefusesABadPort()
    {
        QFETCH(QSize, size);
        SettingsSubPage *page = openSub(size, u"open-mail"_s);
        page->form().edit([](SettingsDraft &d) {
            d.mail2 = true;
            d.imap2.choose(u"Άλλος (εταιρικό email)"_s);
        });
        type(u"imap2-port"_s, u"99999"_s);
        type(u"imap2-user"_s, u"b@example.gr"_s);
        click(u"page-save"_s);
        QTRY_VERIFY(platform::ui::MessageBar::current(page));
        QVERIFY(platform::ui::MessageBar::current(page)->text().contains(u"99999"_s));
        QCOMPARE(top<SettingsSubPage>(), page);
        QVERIFY(!m_state->settings.mail2);

        type(u"imap2-port"_s, u"1"_s);
        click(u"page-save"_s);
        QTRY_VERIFY(top<SettingsPage>());
        QCOMPARE(m_state->settings.mailKind, u"none"_s);
        QVERIFY(m_state->settings.mail2);
        QCOMPARE(m_state->settings.mail2Port, 1);
        // The page below shows the new mailbox and does not write its old copy back.
        QTRY_COMPARE(child<platform::ui::ListEntry>(u"open-mail"_s)->subtitle(),
                     u"Δεύτερο email ταυτόχρονα: b@example.gr · "_s + m_state->settings.mail2Folder);
        type(u"sales-name"_s, u"Nikos"_s);
        QTRY_COMPARE(m_state->settings.salesName, u"Nikos"_s);
        QVERIFY(m_state->settings.mail2);
    }

    void aChangedServerReconnectsTheMail_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("phone, port") << phone << u"imap-port"_s << u"2"_s << true;
        QTest::newRow("tablet, host") << tablet << u"imap-host"_s << u"127.0.0.2"_s << true;
        QTest::newRow("phone, user unchanged") << phone << u"imap-user"_s << u"orders@example.gr"_s << false;
    }

    void aChangedServerReconnectsTheMail()
    {
        QFETCH(QSize, size);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, reconnects);
        m_state->settings.mailKind = u"imap"_s;
        m_state->settings.imapProvider = u"Άλλος (εταιρικό email)"_s;
        m_state->settings.imapUser = u"orders@example.gr"_s;
        const MailSource *before = m_state->source.get();
        openSub(size, u"open-mail"_s);
        type(field, typed);
        click(u"page-save"_s);
        QTRY_VERIFY(top<SettingsPage>());
        QCOMPARE(m_state->source.get() != before, reconnects);
    }

    void eachSubPageSavesWhatWasTyped_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Saved>("saved");
        QTest::newRow("relay, phone") << phone << u"open-relay"_s << u"relay-address"_s << u" https://relay.example "_s
                                      << Saved([](AppState &s) { return s.settings.relayUrl == u"https://relay.example"_s; });
        QTest::newRow("Pylon, tablet") << tablet << u"open-pylon"_s << u"pylon_user"_s << u"  api "_s
                                       << Saved([](AppState &s) {
                                              return s.settings.pylon.value(u"pylon_user"_s) == u"api"_s
                                                     && s.settings.pylon.value(u"pylon_mode"_s) == u"api"_s;
                                          });
        QTest::newRow("AI key, phone") << phone << u"open-ai"_s << u"ai-key"_s << u" key-1 "_s
                                       << Saved([](AppState &s) { return syncAwait(s.aiKey(u"claude"_s)) == u"key-1"_s; });
    }

    void eachSubPageSavesWhatWasTyped()
    {
        QFETCH(QSize, size);
        QFETCH(QString, entry);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(Saved, saved);
        openSub(size, entry);
        type(field, typed);
        QVERIFY(child<QLineEdit>(field)->width() <= size.width());
        click(u"page-save"_s);
        QTRY_VERIFY(top<SettingsPage>());
        QVERIFY(saved(*m_state));
    }

    void eachCheckShowsItsResultOnItsPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("button");
        QTest::addColumn<DraftEdit>("edit");
        QTest::addColumn<QString>("shown");
        const QStringList entries = {u"open-relay"_s, u"open-ai"_s, u"open-ai"_s, u"open-pylon"_s};
        const QList<check_stand_in::Check> checks = check_stand_in::checks();
        for (int i = 0; i < checks.size(); ++i) {
            const QSize size = i % 2 ? tablet : phone;
            QTest::addRow("%s, %s", checks[i].name, i % 2 ? "tablet" : "phone")
                << size << entries.value(i) << checks[i].button << DraftEdit(checks[i].edit) << checks[i].shown;
        }
    }

    void eachCheckShowsItsResultOnItsPage()
    {
        QFETCH(QSize, size);
        QFETCH(QString, entry);
        QFETCH(QString, button);
        QFETCH(DraftEdit, edit);
        QFETCH(QString, shown);
        const check_stand_in::CheckServer server(*m_state);
        syncAwait(m_state->setRelayKey(u"stored-key"_s));
        SettingsSubPage *page = openSub(size, entry);
        page->form().edit(edit);
        QTest::qWait(0);
        click(button);
        QTRY_VERIFY2(check_stand_in::shows(page, shown), qPrintable(shown));
        QVERIFY(child<QAbstractButton>(button)->isEnabled());
        QVERIFY(child<QAbstractButton>(u"page-save"_s)->isEnabled());
    }

    void goingBackFromASubPageDropsWhatWasTyped()
    {
        const Settings before = m_state->settings;
        openSub(phone, u"open-relay"_s);
        type(u"relay-address"_s, u"https://relay.example"_s);
        click(u"close"_s);
        QTRY_VERIFY(top<SettingsPage>());
        QCOMPARE(m_state->settings.relayUrl, before.relayUrl);
        QCOMPARE(m_state->settings, before);
    }

    void backupKeepsItsRulesOnThePage_data() { addSizes(); }

    void backupKeepsItsRulesOnThePage()
    {
        QFETCH(QSize, size);
        openPage(size);
        // A password of blanks is refused in the dialog.
        click(u"backup-create"_s);
        [&] { QTRY_VERIFY(child<QLineEdit>(u"backup-password"_s)->isVisible()); }();
        QTest::keyClicks(child<QLineEdit>(u"backup-password"_s), u"       "_s);
        QTest::keyClicks(child<QLineEdit>(u"backup-password-again"_s), u"       "_s);
        click(u"backup-ok"_s);
        QCOMPARE(child<QLabel>(u"backup-password-error"_s)->text(), u"Ο κωδικός δεν μπορεί να είναι μόνο κενά."_s);
        click(u"backup-cancel"_s);
        QVERIFY(m_desktop->saved.isEmpty());

        // One backup at a time: the buttons wait for the running one.
        auto done = std::make_shared<bool>(false);
        keep([](AppState &state) -> QCoro::Task<> {
            co_await BackupRunner::of(state).create(u"secret1"_s, std::nullopt);
        }(*m_state), done);
        QVERIFY(BackupRunner::of(*m_state).busy());
        QVERIFY(!child<QPushButton>(u"backup-create"_s)->isEnabled());
        QVERIFY(!child<QPushButton>(u"backup-restore"_s)->isEnabled());
        QTRY_VERIFY(*done);
        QVERIFY(child<QPushButton>(u"backup-create"_s)->isEnabled());
    }
};

TESSARO_TEST_MAIN(SettingsPageTest)
#include "test_settings_page.moc"
