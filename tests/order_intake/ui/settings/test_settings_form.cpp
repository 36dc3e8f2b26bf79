// The settings form over a real state: what a save writes and when it
// connects the mail again, where the secrets go, the rules of single fields,
// and each check against its stand-in (Dovecot, the relay, the AI services,
// Pylon and the maker's bridge).

#include "order_intake/app/state.h"
#include "order_intake/ui/settings/pylon_bridge_form.h"
#include "order_intake/ui/settings/settings_form.h"
#include "tests/support/coro_wait.h"
#include "tests/support/file_search.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/test_main.h"
#include "tests/support/test_pki.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace order_intake;
using test_support::HttpStandIn;
using test_support::syncAwait;
using Reply = HttpStandIn::Reply;
using Edit = std::function<void(SettingsDraft &)>;
using Secrets = QHash<QString, QString>;

// Registers the function type with Qt's meta-type system so that the data tables can carry an edit
// as a column and QFETCH can read it back. The macro specialises a Qt template, so it has to stay
// at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Edit)

namespace {

// Servers that refuse at once, so that a reconnect never waits on the network.
const QString closedHost = u"127.0.0.1"_s;
constexpr int closedPort = 1;

} // namespace

class SettingsFormTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the folder is declared before the certificates
    // and the server that work in it and outlives both.
    QTemporaryDir m_serverFolder;
    std::unique_ptr<test_support::TestPki> m_pki;
    std::unique_ptr<test_support::DovecotServer> m_dovecot;
    std::unique_ptr<QTemporaryDir> m_root;
    // Shared with the services of the state, so a test can prepare or inspect secrets directly
    // while the form reads and writes the same store.
    std::shared_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<AppState> m_state;

    // Whether any file the state wrote holds the text.
    bool anyFileHolds(const QString &text) const { return test_support::anyFileHolds(m_root->path(), text); }

    // Saves the edited form; whether the mail was connected again.
    bool saveReconnects(SettingsForm &form)
    {
        // The address is only compared and never followed, since the save may have replaced the
        // object behind it. A refused save also returns false.
        const MailSource *before = m_state->source.get();
        if (!syncAwait(form.save()))
            return false;
        return m_state->source.get() != before;
    }

private Q_SLOTS:
    // Runs once before all tests. The certificate has to exist before Dovecot is built with it,
    // and the user and folder are added before the server starts.
    void initTestCase()
    {
        // Moves the standard Qt locations to test folders, so that code asking for them does not
        // touch the real settings of whoever runs the tests.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_serverFolder.isValid());
        m_pki = std::make_unique<test_support::TestPki>(m_serverFolder.path());
        const test_support::TlsFiles tls = m_pki->issue(u"localhost"_s, {u"DNS:localhost"_s});
        m_pki->trustForProcess();
        m_dovecot = std::make_unique<test_support::DovecotServer>(m_serverFolder.path(), tls);
        m_dovecot->addUser(u"alice"_s, u"secret"_s);
        // Together with INBOX this makes the two folders that imapTest expects in its status line.
        m_dovecot->addFolder(u"alice"_s, u"Orders"_s);
        m_dovecot->start();
    }

    // Runs before each test function and again before each data row, so no row sees what another
    // one saved. It fills in two mailboxes, a relay and five stored secrets, but leaves mailKind
    // at its default, which the tests expect to be "none".
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_secrets = std::make_shared<MemorySecretStore>();
        m_server = std::make_unique<HttpStandIn>();
        AppState::Services services;
        services.secrets = m_secrets;
        services.folders = StorageFolders{m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s};
        m_state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        syncAwait(m_state->storage.init());
        // The values are set in memory and not saved here. Finding one of them in a file later
        // therefore shows that the form's save wrote it.
        Settings &settings = m_state->settings;
        settings.imapHost = closedHost;
        settings.imapPort = closedPort;
        settings.imapUser = u"orders@example.gr"_s;
        settings.mail2 = true;
        settings.mail2Host = closedHost;
        settings.mail2Port = closedPort;
        settings.mail2User = u"second@example.gr"_s;
        settings.relayUrl = u"http://127.0.0.1:1"_s;
        m_state->aiAddresses.cloud.anthropic = m_server->url();
        m_state->aiAddresses.cloud.openai = m_server->url();
        m_state->aiAddresses.local = m_server->url();
        // The "old-" prefix shows at a glance whether a secret was kept or replaced. There is no
        // ai_key_openai, so saving a key for that provider has to add an entry.
        m_secrets->secrets = {{u"imap_password"_s, u"old-imap"_s},     {u"imap2_password"_s, u"old-imap2"_s},
                              {u"relay_key"_s, u"old-relay"_s},        {u"ai_key_claude"_s, u"old-claude"_s},
                              {u"pylon_password"_s, u"old-pylon"_s}};
    }

    void cleanup() { m_state.reset(); }

    // The rows expecting false change things that the mail connection does not depend on. The rows
    // expecting true change one mail value at a time, so a failure names the value whose change
    // went unnoticed.
    void aSaveConnectsAgainOnlyForTheMail_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("nothing") << Edit([](SettingsDraft &) {}) << false;
        QTest::newRow("the export folder") << Edit([](SettingsDraft &d) { d.exportFolder = u"/srv/orders"_s; }) << false;
        QTest::newRow("days, domains, marking") << Edit([](SettingsDraft &d) {
            d.days = 7;
            d.sharedDomains = u"shop.gr"_s;
            d.markRead = true;
        }) << false;
        QTest::newRow("AI and Pylon") << Edit([](SettingsDraft &d) {
            d.aiOcr = true;
            d.pylon[u"pylon_series"_s] = u"ΤΔΑ"_s;
        }) << false;
        // A password is not part of the settings, so comparing old and new settings cannot reveal
        // this change. The form has to count the typed password itself as a reason to connect
        // again.
        QTest::newRow("the IMAP password") << Edit([](SettingsDraft &d) { d.imap.password = u"new"_s; }) << true;
        QTest::newRow("the IMAP host") << Edit([](SettingsDraft &d) { d.imap.host = u"localhost"_s; }) << true;
        // The stored port is 1, so "2" is a real change and still a valid port.
        QTest::newRow("the IMAP port") << Edit([](SettingsDraft &d) { d.imap.port = u"2"_s; }) << true;
        QTest::newRow("the second port") << Edit([](SettingsDraft &d) { d.imap2.port = u"2"_s; }) << true;
        QTest::newRow("the second mailbox off") << Edit([](SettingsDraft &d) { d.mail2 = false; }) << true;
        QTest::newRow("the relay address") << Edit([](SettingsDraft &d) { d.relayUrl = QString(); }) << true;
        QTest::newRow("the mailbox kind") << Edit([](SettingsDraft &d) { d.mailKind = u"outlook"_s; }) << true;
    }

    void aSaveConnectsAgainOnlyForTheMail()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, reconnect);
        SettingsForm form(*m_state);
        form.edit(edit);
        QCOMPARE(saveReconnects(form), reconnect);
        // "No mailbox" stays what it is unless it is chosen away.
        QCOMPARE(m_state->settings.mailKind, form.draft().mailKind);
        // The busy mark has to be gone once the save has finished.
        QVERIFY(!form.busy());
    }

    // The second column lists only the differences from the secrets that init() stores. An empty
    // table means that the store must stay exactly as it was, so an empty field never deletes a
    // stored secret.
    void secretsGoOnlyToTheSecureStore_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Secrets>("changed"); // "" for a deleted secret
        QTest::newRow("every field empty") << Edit([](SettingsDraft &) {}) << Secrets();
        // Blanks are part of a mailbox password but not of a key: " imap pass " is stored as
        // typed, while " relay-key " becomes "relay-key".
        QTest::newRow("all typed") << Edit([](SettingsDraft &d) {
            d.imap.password = u" imap pass "_s;
            d.imap2.password = u"imap2-pass"_s;
            d.relayKey = u" relay-key "_s;
            d.aiKey = u" claude-key "_s;
            d.pylonPassword = u"pylon-pass"_s;
        }) << Secrets{{u"imap_password"_s, u" imap pass "_s},
                      {u"imap2_password"_s, u"imap2-pass"_s},
                      {u"relay_key"_s, u"relay-key"_s},
                      {u"ai_key_claude"_s, u"claude-key"_s},
                      {u"pylon_password"_s, u"pylon-pass"_s}};
        // Switching a service off deletes its secret even when a new one was typed in the same
        // edit. An address made only of blanks counts as no address, so the relay key goes too.
        QTest::newRow("second mailbox off, no relay address") << Edit([](SettingsDraft &d) {
            d.mail2 = false;
            d.imap2.password = u"imap2-pass"_s;
            d.relayUrl = u"  "_s;
            d.relayKey = u"relay-key"_s;
        }) << Secrets{{u"imap2_password"_s, QString()}, {u"relay_key"_s, QString()}};
        // The key is stored under the provider chosen in the draft, and the old claude key stays
        // for a later switch back.
        QTest::newRow("a key for another provider") << Edit([](SettingsDraft &d) {
            d.cloudProvider = u"openai"_s;
            d.aiKey = u"openai-key"_s;
        }) << Secrets{{u"ai_key_openai"_s, u"openai-key"_s}};
        QTest::newRow("local AI keeps the key field out") << Edit([](SettingsDraft &d) {
            d.localAi = true;
            d.aiKey = u"claude-key"_s;
        }) << Secrets();
    }

    void secretsGoOnlyToTheSecureStore()
    {
        QFETCH(Edit, edit);
        QFETCH(Secrets, changed);
        // Copied before the save. The loop then applies the expected differences, so the full
        // comparison below also catches a secret that was changed or added by mistake.
        Secrets expected = m_secrets->secrets;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            if (it.value().isEmpty())
                expected.remove(it.key());
            else
                expected.insert(it.key(), it.value());
        }
        SettingsForm form(*m_state);
        form.edit(edit);
        QVERIFY(syncAwait(form.save()));
        QCOMPARE(m_secrets->secrets, expected);
        // Searches for the trimmed text, so that a secret is found in a file whether it was
        // written with its outer blanks or without them.
        for (const QString &secret : m_secrets->secrets)
            QVERIFY2(!anyFileHolds(secret.trimmed()), qPrintable(secret));
        // Shows that the search does find saved text; otherwise the absences checked above would
        // also pass with nothing on disk.
        QVERIFY(anyFileHolds(u"orders@example.gr"_s)); // the settings were written
    }

    // Zero can stand for a refusal because it lies outside the accepted range of 1 to 65535. An
    // empty field is no error but means 993.
    void portRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // 0: refused
        QTest::newRow("empty") << QString() << 993;
        QTest::newRow("blanks around") << u" 143 "_s << 143;
        QTest::newRow("lowest") << u"1"_s << 1;
        QTest::newRow("highest") << u"65535"_s << 65535;
        QTest::newRow("zero") << u"0"_s << 0;
        QTest::newRow("above the range") << u"65536"_s << 0;
        QTest::newRow("negative") << u"-993"_s << 0;
        QTest::newRow("not a number") << u"99x"_s << 0;
    }

    void portRule()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        // A refused text gives an empty optional, which value_or turns into the 0 of the table.
        QCOMPARE(imapPort(text).value_or(0), port);
        // A port the rule refuses keeps the mailbox in use from being saved or tested.
        SettingsForm form(*m_state);
        // The first mailbox has to be the kind in use, or its port would not hold back the save.
        // The password is typed as well, to show below that a refusal does not store it.
        form.edit([&text](SettingsDraft &d) {
            d.mailKind = u"imap"_s;
            d.imap.port = text;
            d.imap.password = u"secret"_s;
        });
        // Connected before the save, because a spy records only the signals sent after it was
        // made.
        QSignalSpy messages(&form, &SettingsForm::message);
        const Settings before = m_state->settings;
        QCOMPARE(syncAwait(form.save()), port != 0);
        // Accepted ports end here; what follows describes a refusal.
        if (port != 0)
            return;
        // A refusal must come before anything is written: neither the settings nor the typed
        // password may change, and the user gets exactly one message.
        QCOMPARE(m_state->settings, before);
        QCOMPARE(m_secrets->secrets.value(u"imap_password"_s), u"old-imap"_s);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().first().toString().contains(u"1 έως 65535"_s));
        // The argument picks the mailbox, false for the first and true for the second. The test
        // applies the same port rule but reports it in the status of the mailbox.
        syncAwait(form.testImap(false));
        QVERIFY(form.draft().imap.status.startsWith(u"✖ Η θύρα"_s));
    }

    // Each row gives an edit, the JSON key it should affect and the value expected there after the
    // save.
    void savedValues_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // The text is split at commas, then blanks, capitals and a leading @ are removed and empty
        // pieces dropped. Here " Shop.GR " becomes "shop.gr", " @Warehouse.gr" becomes
        // "warehouse.gr", and the two empty pieces vanish.
        QTest::newRow("shared domains") << Edit([](SettingsDraft &d) { d.sharedDomains = u" Shop.GR ,, @Warehouse.gr,"_s; })
                                        << u"sharedDomains"_s << QJsonValue(QJsonArray{u"shop.gr"_s, u"warehouse.gr"_s});
        // Only blanks are added to the folder the draft already shows. After trimming it is still
        // the default, which is saved as an empty text and not as a fixed path.
        QTest::newRow("export folder at the default") << Edit([](SettingsDraft &d) { d.exportFolder += u"  "_s; })
                                                      << u"outDir"_s << QJsonValue(u""_s);
        QTest::newRow("export folder chosen") << Edit([](SettingsDraft &d) { d.exportFolder = u" /srv/out "_s; })
                                              << u"outDir"_s << QJsonValue(u"/srv/out"_s);
        QTest::newRow("local AI") << Edit([](SettingsDraft &d) { d.localAi = true; }) << u"aiProvider"_s
                                  << QJsonValue(u"local"_s);
        // The second mailbox is on in init(), but a user name of blanks counts as none, so the
        // save turns it off.
        QTest::newRow("second mailbox without user") << Edit([](SettingsDraft &d) { d.imap2.user = u" "_s; })
                                                     << u"mail2"_s << QJsonValue(false);
        QTest::newRow("a provider preset") << Edit([](SettingsDraft &d) { d.imap.choose(u"Zoho"_s); })
                                           << u"imapHost"_s << QJsonValue(u"imap.zoho.com"_s);
        // Choosing the entry for a custom server after a preset leaves the host of the preset in
        // place as a starting point for typing.
        QTest::newRow("the typed server keeps its host") << Edit([](SettingsDraft &d) {
            d.imap.choose(u"Zoho"_s);
            d.imap.choose(u"Άλλος (εταιρικό email)"_s);
        }) << u"imapHost"_s << QJsonValue(u"imap.zoho.com"_s);
        // The draft holds only the id of the chosen folder. The save looks up its name in the
        // loaded list, so "id-2" gives "Inbox/Orders".
        QTest::newRow("Microsoft folder from the list") << Edit([](SettingsDraft &d) {
            d.msFolders = {{u"id-1"_s, u"Inbox"_s}, {u"id-2"_s, u"Inbox/Orders"_s}};
            d.msFoldersLoaded = true;
            d.msFolderId = u"id-2"_s;
        }) << u"msFolderName"_s << QJsonValue(u"Inbox/Orders"_s);
    }

    void savedValues()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        SettingsForm form(*m_state);
        form.edit(edit);
        QVERIFY(syncAwait(form.save()));
        QCOMPARE(m_state->settings.toJson().value(key), value);
    }

    void pylonValues()
    {
        // Set before the form is built, because the form fills its draft from the settings at that
        // moment. Only two keys are given, so the others show how defaults are filled in.
        m_state->settings.pylon = {{u"pylon_url"_s, u"https://erp.example"_s}, {u"pylon_qty"_s, u"boxes"_s}};
        SettingsForm form(*m_state);
        // A missing key shows its default.
        QCOMPARE(form.draft().pylon.value(u"pylon_branch"_s), u"Έδρα"_s);
        QVERIFY(form.draft().boxesFirst);
        QVERIFY(form.pylonWarning().isEmpty());
        // A plain http address would call for a warning, but bridge mode is switched on in the
        // same edit.
        form.edit([](SettingsDraft &d) {
            d.pylon[u"pylon_user"_s] = u"  api  "_s;
            d.pylon[u"pylon_url"_s] = u"http://192.168.1.20:7024"_s;
            d.bridgeMode = true;
            d.boxesFirst = false;
        });
        QVERIFY(form.pylonWarning().isEmpty()); // the bridge sends no password
        // With the bridge off the password would travel over plain http, so the same address now
        // brings the warning.
        form.edit([](SettingsDraft &d) { d.bridgeMode = false; });
        QVERIFY(form.pylonWarning().contains(u"http"_s));
        QVERIFY(syncAwait(form.save()));
        const PylonSettings &saved = m_state->settings.pylon;
        // The save writes the full set of 14 keys, although the settings started with two, and so
        // stores the defaults that were shown. The two switches are saved as words: boxesFirst
        // false becomes "pieces" and bridgeMode false becomes "api".
        QCOMPARE(saved.size(), 14);
        QCOMPARE(saved.value(u"pylon_user"_s), u"api"_s);
        QCOMPARE(saved.value(u"pylon_branch"_s), u"Έδρα"_s);
        QCOMPARE(saved.value(u"pylon_qty"_s), u"pieces"_s);
        QCOMPARE(saved.value(u"pylon_mode"_s), u"api"_s);
    }

    // The Microsoft kind needs a signed-in account. Without one the save is refused with a hint to
    // sign in, and the kind in use stays "none".
    void microsoftWithoutAnAccountIsNotSaved()
    {
        SettingsForm form(*m_state);
        form.edit([](SettingsDraft &d) { d.mailKind = u"microsoft"_s; });
        QSignalSpy messages(&form, &SettingsForm::message);
        QVERIFY(!syncAwait(form.save()));
        QCOMPARE(messages.first().first().toString(), u"Πατήστε πρώτα «Σύνδεση με Microsoft»."_s);
        QCOMPARE(m_state->settings.mailKind, u"none"_s);
    }

    void imapTest_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("listed folder kept") << u"secret"_s << u"Orders"_s << u"✔ Η σύνδεση πέτυχε: 2 φάκελοι."_s
                                            << u"Orders"_s;
        // A folder that the server does not list cannot stay chosen, so a successful test falls
        // back to INBOX.
        QTest::newRow("unlisted folder") << u"secret"_s << u"Gone"_s << u"✔ Η σύνδεση πέτυχε: 2 φάκελοι."_s
                                         << u"INBOX"_s;
        // The test wants a typed password and does not fall back to the stored one, although
        // init() stores one for this mailbox. As no list was fetched, the chosen folder stays.
        QTest::newRow("no password typed") << QString() << u"Gone"_s << u"✖ Γράψτε τον κωδικό για τον έλεγχο."_s
                                           << u"Gone"_s;
    }

    void imapTest()
    {
        QFETCH(QString, password);
        QFETCH(QString, folder);
        QFETCH(QString, status);
        QFETCH(QString, chosen);
        SettingsForm form(*m_state);
        const QString port = QString::number(m_dovecot->imapsPort());
        form.edit([&](SettingsDraft &d) {
            d.imap2.choose(u"Άλλος (εταιρικό email)"_s);
            // The blanks show that the host is trimmed before connecting. The trimmed name is the
            // one in the certificate.
            d.imap2.host = u" localhost "_s;
            d.imap2.port = port;
            d.imap2.user = u"alice"_s;
            d.imap2.password = password;
            d.imap2.folder = folder;
        });
        syncAwait(form.testImap(true));
        QCOMPARE(form.draft().imap2.status, status);
        QCOMPARE(form.draft().imap2.folder, chosen);
        // Only the second mailbox was tested, so the status of the first stays empty.
        QCOMPARE(form.draft().imap.status, QString());
        QCOMPARE(m_secrets->secrets.value(u"imap2_password"_s), u"old-imap2"_s); // a test stores nothing
    }

    // The last column is the key that should reach the relay, empty when no request may go out. A
    // typed key wins over the stored one and is trimmed first.
    void relayCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sent");
        QTest::newRow("the stored key") << u"old-relay"_s << QString() << u"✔ Η υπηρεσία απαντά. Πατήστε «Αποθήκευση»."_s
                                        << u"old-relay"_s;
        QTest::newRow("the typed key") << u"old-relay"_s << u" new-relay "_s
                                       << u"✔ Η υπηρεσία απαντά. Πατήστε «Αποθήκευση»."_s << u"new-relay"_s;
        QTest::newRow("no key") << QString() << QString() << u"✖ Γράψτε το κλειδί."_s << QString();
    }

    void relayCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, status);
        QFETCH(QString, sent);
        // init() has already stored a relay key, so the row without one has to remove it.
        if (stored.isEmpty())
            m_secrets->secrets.remove(u"relay_key"_s);
        m_server->on("GET", "/poll", Reply::json(QJsonDocument(QJsonObject{{u"messages"_s, QJsonArray{}}})));
        SettingsForm form(*m_state);
        form.edit([&](SettingsDraft &d) {
            // The trailing blank shows that a pasted address still works.
            d.relayUrl = m_server->url().toString() + u" "_s;
            d.relayKey = typed;
        });
        syncAwait(form.checkRelay());
        QCOMPARE(form.line(SettingsForm::Line::relay), status);
        const QList<HttpStandIn::Request> polls = m_server->requestsTo("GET", "/poll");
        // The key travels as a query item of the poll. With no poll recorded the comparison uses
        // an empty text, which is what the row without a key expects.
        QCOMPARE(polls.isEmpty() ? QString() : polls.first().query.queryItemValue(u"key"_s), sent);
        QCOMPARE(m_secrets->secrets.value(u"relay_key"_s), stored); // a check stores nothing
    }

    // The third column is only the start of the line, since the model name or the reason for the
    // refusal follows it. Unlike the relay check, a successful check here stores the typed key at
    // once; a refused key leaves the old one in the store.
    void cloudKeyCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("the stored key") << QString() << 200 << u"✔ Σωστό κλειδί. Μοντέλο: "_s << u"old-claude"_s;
        QTest::newRow("a typed key is stored") << u" new-claude "_s << 200 << u"✔ Σωστό κλειδί. Μοντέλο: "_s
                                               << u"new-claude"_s;
        QTest::newRow("a refused key") << u"bad"_s << 401 << u"✖ "_s << u"old-claude"_s;
    }

    void cloudKeyCheck()
    {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QString, storedKey);
        m_server->on("GET", "/v1/models",
                     status == 200 ? Reply::json(QJsonDocument(QJsonObject{{u"data"_s, QJsonArray{}}}))
                                   : Reply::text(status, R"({"error":{"message":"invalid x-api-key"}})"));
        SettingsForm form(*m_state);
        // Switching to local AI and back makes the form look up again whether a key is stored.
        // While local AI is chosen, the stored cloud key must not count.
        form.setLocalAi(true);
        QVERIFY(!form.draft().aiKeyStored);
        form.setCloudProvider(u"claude"_s);
        form.setLocalAi(false);
        // The lookup finishes after setLocalAi has returned, so the test has to keep the event
        // loop running until the flag is set.
        QTRY_VERIFY(form.draft().aiKeyStored);
        form.edit([&typed](SettingsDraft &d) { d.aiKey = typed; });
        syncAwait(form.checkAi());
        QVERIFY2(form.line(SettingsForm::Line::ai).startsWith(line), qPrintable(form.line(SettingsForm::Line::ai)));
        QCOMPARE(m_secrets->secrets.value(u"ai_key_claude"_s), storedKey);
        // An accepted key leaves the field because it is now in the store. A refused one stays
        // there to be corrected.
        QCOMPARE(form.draft().aiKey, status == 200 ? QString() : typed);
        // A model is remembered for the provider only after its key was accepted.
        QCOMPARE(m_state->settings.aiModels.contains(u"claude"_s), status == 200);
        // Another choice clears the line.
        form.setLocalAi(true);
        QCOMPARE(form.line(SettingsForm::Line::ai), QString());
    }

    // Both models are needed, one for photos and one for the assistant. When one is absent, the
    // line names only that one, with the command that fetches it.
    void localModelCheck_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("line");
        QTest::newRow("ready") << QStringList{u"qwen3:8b"_s, u"qwen2.5vl:7b"_s}
                               << u"✔ Το τοπικό AI είναι έτοιμο: qwen2.5vl:7b για φωτογραφίες, qwen3:8b για τον βοηθό."_s;
        QTest::newRow("missing") << QStringList{u"qwen2.5vl:7b"_s}
                                 << u"✖ Λείπουν μοντέλα: qwen3:8b (ollama pull qwen3:8b)"_s;
    }

    void localModelCheck()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, line);
        QJsonArray models;
        for (const QString &name : installed)
            models.append(QJsonObject{{u"name"_s, name}});
        m_server->on("GET", "/api/tags", Reply::json(QJsonDocument(QJsonObject{{u"models"_s, models}})));
        SettingsForm form(*m_state);
        form.setLocalAi(true);
        syncAwait(form.checkAi());
        QCOMPARE(form.line(SettingsForm::Line::ai), line);
        // With local AI chosen, the flag for a stored key tells whether the models are ready, as
        // there is no key to store.
        QCOMPARE(form.draft().aiKeyStored, line.startsWith(u"✔"_s));
        // The text model is the one remembered under "local"; after a failed check nothing is.
        QCOMPARE(m_state->settings.aiModels.value(u"local"_s), line.startsWith(u"✔"_s) ? u"qwen3:8b"_s : QString());
    }

    void pylonActions()
    {
        m_server->on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        SettingsForm form(*m_state);
        form.edit([this](SettingsDraft &d) {
            d.pylon[u"pylon_url"_s] = m_server->url().toString();
            d.pylon[u"pylon_apicode"_s] = u"code"_s;
            d.pylon[u"pylon_user"_s] = u"api"_s;
            d.pylon[u"pylon_db"_s] = u"DB"_s;
        });
        // The check logs in with the stored password and stores nothing.
        syncAwait(form.checkPylon());
        QCOMPARE(form.line(SettingsForm::Line::pylon), u"✔ Η σύνδεση με το Pylon πέτυχε."_s);
        // The password is looked for anywhere in the login body, so the test does not depend on
        // the name of its field.
        const QJsonObject login =
            QJsonDocument::fromJson(m_server->requestsTo("POST", "/exesjson/elogin").first().body).object();
        QVERIFY(QJsonDocument(login).toJson().contains("old-pylon"));
        QVERIFY(m_state->settings.pylon.isEmpty());

        // The download saves the Pylon values first, and they stay when it fails.
        form.edit([](SettingsDraft &d) {
            // The empty user makes the download stop for lack of login data. The edit also changes
            // the password and the days, which shows how much was saved before it stopped.
            d.pylon[u"pylon_user"_s] = QString();
            d.pylonPassword = u"new-pylon"_s;
            d.days = 14;
        });
        syncAwait(form.downloadPylon());
        QCOMPARE(form.line(SettingsForm::Line::pylon), u"✖ Συμπληρώστε πρώτα τη σύνδεση με το Pylon και αποθηκεύστε."_s);
        QCOMPARE(m_state->settings.pylon.value(u"pylon_apicode"_s), u"code"_s);
        QCOMPARE(m_secrets->secrets.value(u"pylon_password"_s), u"new-pylon"_s);
        // The draft says 14, but the settings keep their 3: the download saves its own part of the
        // form and leaves the other edits waiting for a full save.
        QCOMPARE(m_state->settings.days, 3); // only the Pylon values
        QVERIFY(anyFileHolds(u"pylon_apicode"_s));
    }

    // Walks one form through the whole life of a bridge connection: fetching the values,
    // registering an address, a refused address and a managed connection. The steps build on each
    // other, so their order matters.
    void bridgeSetUp()
    {
        AccountService service;
        service.server = m_server->url();
        m_state->accountClient = CorvanaAccountClient(service);
        // The bridge form takes this key from the store and sends it with its request, as the
        // check of the first body shows.
        m_secrets->secrets.insert(u"pylon_bridge_key"_s, u"license-1"_s);
        const QJsonObject values{{u"ok"_s, true},           {u"host"_s, u"db.example"_s}, {u"port"_s, 3306},
                                 {u"database"_s, u"c_17"_s}, {u"user"_s, u"u17"_s},       {u"password"_s, u"pw-1"_s}};
        // The handler holds the shared reply and copies it on each request, so assigning through
        // the pointer changes the next answer without registering the handler again.
        const auto reply = std::make_shared<Reply>(Reply::json(QJsonDocument(values)));
        m_server->on("POST", "/licensing/v1/pylon/setup", [reply](const HttpStandIn::Request &) { return *reply; });
        PylonBridgeForm form(*m_state);
        QCOMPARE(form.view(), PylonBridgeForm::View::activate);
        // Without an address the run only asks for the connection values.
        syncAwait(form.run(std::nullopt, false));
        QCOMPARE(form.view(), PylonBridgeForm::View::values);
        QVERIFY(form.hasPassword());
        // The lines keep a fixed order: the host is at 0, the port at 1 and the password at 4.
        QCOMPARE(form.lines().at(1).second, u"3306"_s);
        QCOMPARE(form.lines().at(4).second, u"pw-1"_s);
        QCOMPARE(form.message(), QString());

        // The password is shown once; the address given is kept.
        *reply = Reply::json(QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"ip"_s, u"85.74.120.18"_s}}));
        syncAwait(form.run(u"85.74.120.18"_s, false));
        QVERIFY(!form.hasPassword());
        QCOMPARE(form.lines().first().second, u"db.example"_s);
        QCOMPARE(form.ip(), u"85.74.120.18"_s);
        QCOMPARE(form.message(), u"✔ Η IP αποθηκεύτηκε: η σύνδεση επιτρέπεται μόνο από αυτήν."_s);

        // A failure keeps the values.
        *reply = Reply::json(QJsonDocument(QJsonObject{{u"ok"_s, false}, {u"error"_s, u"private_ip"_s}}), 400);
        syncAwait(form.run(u"192.168.1.2"_s, false));
        QVERIFY(form.message().startsWith(u"✖ "_s));
        QCOMPARE(form.view(), PylonBridgeForm::View::values);
        QVERIFY(!form.busy());
        const QList<HttpStandIn::Request> requests = m_server->requestsTo("POST", "/licensing/v1/pylon/setup");
        // One request for each run so far; the list was taken before the last run below.
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests.first().body.contains("license-1"));
        // The key belongs in the secret store alone, so it must not turn up in a file after these
        // runs.
        QVERIFY(!anyFileHolds(u"license-1"_s));

        // A connection the maker manages shows no values.
        *reply = Reply::json(QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"managed"_s, true}}));
        syncAwait(form.run(std::nullopt, false));
        QCOMPARE(form.view(), PylonBridgeForm::View::managed);
    }
};

TESSARO_TEST_GUILESS_MAIN(SettingsFormTest)
#include "test_settings_form.moc"
