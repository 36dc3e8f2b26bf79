// The mail connection and inbox of AppState: the source built from the
// settings, the refresh rules (new-mail count, failures, per-account errors,
// overlapping refreshes), isOrder, the read cache, the secrets, the account
// tests against a real Dovecot and a stand-in relay, and the Microsoft
// sign-in against a stand-in identity platform and Graph.
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/order_intake/mail/test_browser.h"
#include "tests/support/coro_wait.h"
#include "tests/support/file_search.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_main.h"
#include "tests/support/test_pki.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPromise>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

using Folders = QList<std::pair<QString, QString>>;

const QString noAccountLabel = u"Χωρίς λογαριασμό email"_s;
const QString relayLabel = u"Viber / WhatsApp"_s;
const QString loginRejected = u"Ο διακομιστής δεν δέχτηκε το email/κωδικό.\nΓια Gmail, Yahoo και iCloud χρειάζεται "
                              u"«κωδικός εφαρμογής», όχι ο κανονικός κωδικός."_s;

MailHeader headerOf(const QString &id, const QString &subject = u"Γεια"_s, const QString &from = u"a@shop.gr"_s,
                    const QDateTime &date = QDateTime(QDate(2025, 6, 2), QTime(9, 0)))
{
    return {id, from, QString(), subject, date, false};
}

QStringList idsOf(const QList<MailHeader> &headers)
{
    QStringList ids;
    for (const MailHeader &header : headers)
        ids.append(header.id);
    return ids;
}

QList<MailHeader> headersOf(const QStringList &ids)
{
    QList<MailHeader> headers;
    for (const QString &id : ids)
        headers.append(headerOf(id));
    return headers;
}

using Listing = QPromise<QList<MailHeader>>;

// A source whose lists answer at once, fail, or wait until the test answers them.
class ScriptedSource final : public MailSource
{
public:
    QList<MailHeader> headers;
    std::optional<QString> failure;
    QStringList accountErrors;
    bool held = false; // each list waits for its promise in `waiting`
    QList<std::shared_ptr<Listing>> waiting;
    QList<int> days;
    QStringList reads;

    QCoro::Task<QList<MailHeader>> list(int listDays) override
    {
        days.append(listDays);
        if (failure)
            throw platform::AppError(*failure);
        if (!held)
            co_return headers;
        auto listing = std::make_shared<Listing>();
        listing->start();
        waiting.append(listing);
        QFuture<QList<MailHeader>> answer = listing->future();
        co_return co_await answer;
    }
    QCoro::Task<MailRead> read(QString id) override
    {
        reads.append(id);
        co_return MailRead{u"a@shop.gr"_s, QString(), u"Παραγγελία"_s, id, {id}, {}};
    }
    QString label() const override { return u"scripted"_s; }
    QStringList errors() const override { return accountErrors; }

    bool closeHeld = false; // each close waits for its promise in `closing`
    QList<std::shared_ptr<QPromise<void>>> closing;
    QCoro::Task<> close() override
    {
        if (!closeHeld)
            co_return;
        auto closed = std::make_shared<QPromise<void>>();
        closed->start();
        closing.append(closed);
        QFuture<void> done = closed->future();
        co_await done;
    }
};

void answer(Listing &listing, const QStringList &ids)
{
    listing.addResult(headersOf(ids));
    listing.finish();
}

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

QJsonObject relayMessage(const QString &id, const QString &text, bool media)
{
    return {{u"id"_s, id},
            {u"source"_s, u"viber"_s},
            {u"from"_s, u"+306900000000"_s},
            {u"name"_s, u"Γιώργος"_s},
            {u"text"_s, text},
            {u"date"_s, double(QDateTime::currentMSecsSinceEpoch() - 60'000)},
            {u"media"_s, media},
            {u"file"_s, u"order.csv"_s}};
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class StateMailTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_serverFolder;
    std::unique_ptr<test_support::TestPki> m_pki;
    std::unique_ptr<test_support::DovecotServer> m_dovecot;

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<HttpStandIn> m_relay;
    std::unique_ptr<HttpStandIn> m_ms;
    std::unique_ptr<AppState> m_state;

    MicrosoftService microsoftService(UrlLauncher launcher = {}) const
    {
        MicrosoftService service;
        service.identity = m_ms->url();
        service.graph = m_ms->url(u"/v1.0"_s);
        service.requestTimeout = std::chrono::milliseconds(5000);
        service.signInWait = std::chrono::milliseconds(5000);
        service.openUrl = launcher ? std::move(launcher) : [](const QUrl &) { return false; };
        return service;
    }

    std::unique_ptr<AppState> makeState(UrlLauncher launcher = {})
    {
        AppState::Services services;
        services.secrets = m_secrets;
        services.folders = StorageFolders{m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s};
        auto state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        state->microsoft = microsoftService(std::move(launcher));
        syncAwait(state->storage.init());
        return state;
    }

    std::shared_ptr<ScriptedSource> scripted()
    {
        auto source = std::make_shared<ScriptedSource>();
        m_state->source = source;
        return source;
    }

    std::optional<QString> secret(const QString &key) const
    {
        const auto it = m_secrets->secrets.constFind(key);
        return it == m_secrets->secrets.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    // Whether any file the state wrote holds the text.
    bool anyFileHolds(const QString &text) const { return test_support::anyFileHolds(m_root->path(), text); }

    void useDovecot(const QString &host = u"localhost"_s, int port = 0)
    {
        m_state->settings.mailKind = u"imap"_s;
        m_state->settings.imapHost = host;
        m_state->settings.imapPort = port ? port : m_dovecot->imapsPort();
        m_state->settings.imapUser = u"alice"_s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_serverFolder.isValid());
        m_pki = std::make_unique<test_support::TestPki>(m_serverFolder.path());
        const test_support::TlsFiles tls = m_pki->issue(u"localhost"_s, {u"DNS:localhost"_s});
        m_pki->trustForProcess();
        m_dovecot = std::make_unique<test_support::DovecotServer>(m_serverFolder.path(), tls);
        m_dovecot->addUser(u"alice"_s, u"secret"_s);
        m_dovecot->addFolder(u"alice"_s, u"Orders"_s);
        m_dovecot->addMessage(u"alice"_s, {},
                              crlf("From: Shop <orders@shop.gr>\nSubject: =?UTF-8?B?zqDOsc+BzrHOs86zzrXOu86vzrE=?=\n"
                                   "Date: Mon, 2 Jun 2025 09:15:00 +0300\n\n2 boxes\n"),
                              QDateTime::currentDateTime().addSecs(-3600));
        m_dovecot->start();
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_secrets = std::make_shared<MemorySecretStore>();
        m_relay = std::make_unique<HttpStandIn>();
        m_ms = std::make_unique<HttpStandIn>();
        m_state = makeState();
        msSignInStep().setValue({});
    }

    void cleanup()
    {
        m_state.reset();
        msSignInStep().setValue({});
    }

    void connectBuildsTheSourceOfTheSettings_data()
    {
        QTest::addColumn<QString>("mailKind");
        QTest::addColumn<QString>("mail2User"); // "" with the second mailbox switched on
        QTest::addColumn<std::optional<QString>>("relayKey");
        QTest::addColumn<QString>("label");
        const std::optional<QString> noRelay;
        QTest::newRow("none") << u"none"_s << QString() << noRelay << noAccountLabel;
        QTest::newRow("none and the relay") << u"none"_s << QString() << std::optional<QString>(u"k"_s)
                                            << noAccountLabel + u"  +  "_s + relayLabel;
        QTest::newRow("relay without its key") << u"none"_s << QString() << std::optional<QString>(QString())
                                               << noAccountLabel;
        QTest::newRow("outlook") << u"outlook"_s << QString() << noRelay << u"Outlook · Παραγγελίες"_s;
        QTest::newRow("imap; second mailbox without user") << u"imap"_s << QString() << noRelay
                                                           << u"u@example.gr · INBOX"_s;
        QTest::newRow("imap, second mailbox and relay")
            << u"imap"_s << u"b@example.gr"_s << std::optional<QString>(u"k"_s)
            << u"u@example.gr · INBOX  +  b@example.gr · Orders  +  "_s + relayLabel;
        QTest::newRow("microsoft") << u"microsoft"_s << QString() << noRelay
                                   << u"eleni@contoso.gr · Παραγγελίες"_s;
        QTest::newRow("any other kind is microsoft") << u"exchange"_s << QString() << noRelay
                                                     << u"eleni@contoso.gr · Παραγγελίες"_s;
    }

    void connectBuildsTheSourceOfTheSettings()
    {
        QFETCH(QString, mailKind);
        QFETCH(QString, mail2User);
        QFETCH(std::optional<QString>, relayKey);
        QFETCH(QString, label);
        Settings &settings = m_state->settings;
        settings.mailKind = mailKind;
        settings.outlookFolder = u"Παραγγελίες"_s;
        // Nothing answers there: the list fails at once.
        settings.imapHost = u"127.0.0.1"_s;
        settings.imapPort = test_support::freeTcpPort();
        settings.imapUser = u"u@example.gr"_s;
        settings.mail2 = true;
        settings.mail2User = mail2User;
        settings.mail2Host = u"127.0.0.1"_s;
        settings.mail2Port = settings.imapPort;
        settings.mail2Folder = u"Orders"_s;
        settings.msAccount = u"eleni@contoso.gr"_s;
        settings.msFolderName = u"Παραγγελίες"_s;
        m_relay->on("GET", "/poll", HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"messages"_s, QJsonArray{}}})));
        if (relayKey) {
            settings.relayUrl = m_relay->url().toString();
            syncAwait(m_state->setRelayKey(*relayKey));
        }
        const std::shared_ptr<ScriptedSource> old = scripted();
        syncAwait(m_state->connect());

        QVERIFY(m_state->source != old);
        QCOMPARE(m_state->source->label(), label);
        QVERIFY(!m_state->busy);
        // The relay was asked when it is part of the source.
        QCOMPARE(m_relay->requestsTo("GET", "/poll").size(), label.endsWith(relayLabel) ? 1 : 0);
    }

    void connectInstallsTheTranscriptionHookAndEmptiesTheCache()
    {
        int installs = 0;
        AppState::Services services;
        services.secrets = m_secrets;
        services.folders = StorageFolders{m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s};
        services.hooks.setOcr = [&installs](AppState &) { ++installs; };
        AppState state(AccountProvider(), QString(), std::move(services));
        syncAwait(state.storage.init());
        state.mailCache.insert(u"1"_s, MailRead());

        syncAwait(state.connect());
        QCOMPARE(installs, 1);
        QVERIFY(state.mailCache.isEmpty());
    }

    void relayMessagesAreListedBesideNoMailbox()
    {
        m_relay->on("GET", "/poll",
                    HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                        {u"messages"_s, QJsonArray{relayMessage(u"v1"_s, u"2 κιβ σιρόπι"_s, true)}}})));
        m_relay->on("GET", "/media/v1", HttpStandIn::Reply::text(200, "code;qty\nS100;2\n"));
        m_state->settings.relayUrl = m_relay->url().toString();
        syncAwait(m_state->setRelayKey(u"key-1"_s));
        syncAwait(m_state->connect());

        QCOMPARE(idsOf(m_state->mails), QStringList{u"m:v1"_s});
        QVERIFY(m_state->isOrder(m_state->mails.at(0)));
        QCOMPARE(m_relay->requestsTo("GET", "/poll").at(0).query.queryItemValue(u"key"_s), u"key-1"_s);

        // Read once from the relay, then from the cache until the next connect.
        const MailRead first = syncAwait(m_state->readMail(u"m:v1"_s));
        QCOMPARE(first.content, u"2 κιβ σιρόπι"_s);
        syncAwait(m_state->readMail(u"m:v1"_s));
        QCOMPARE(m_relay->requestsTo("GET", "/media/v1").size(), 1);
        syncAwait(m_state->connect());
        syncAwait(m_state->readMail(u"m:v1"_s));
        QCOMPARE(m_relay->requestsTo("GET", "/media/v1").size(), 2);
    }

    void refreshCountsNewMails()
    {
        const std::shared_ptr<ScriptedSource> source = scripted();
        m_state->settings.days = 5;
        source->headers = headersOf({u"a"_s, u"b"_s});
        QSignalSpy changed(m_state.get(), &AppState::changed);

        syncAwait(m_state->refresh());
        QCOMPARE(idsOf(m_state->mails), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(m_state->newMails, 0); // the first list
        QVERIFY(m_state->lastRefresh && m_state->lastRefresh->isValid());
        QVERIFY(!m_state->busy && !m_state->error && !m_state->readError);
        QCOMPARE(source->days, QList<int>{5});
        QVERIFY(changed.size() >= 2); // busy, then done

        source->headers = headersOf({u"c"_s, u"a"_s, u"d"_s});
        syncAwait(m_state->refresh());
        QCOMPARE(m_state->newMails, 2);
        syncAwait(m_state->refresh());
        QCOMPARE(m_state->newMails, 0);
    }

    void failedListKeepsTheOldOne_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << u"Ο διακομιστής δεν απαντά."_s << u"Ο διακομιστής δεν απαντά."_s;
        QTest::newRow("error type") << u"Exception: boom"_s << u"boom"_s;
        QTest::newRow("bad state") << u"Bad state: closed"_s << u"closed"_s;
        QTest::newRow("type only at the start") << u"x Exception: y"_s << u"x Exception: y"_s;
    }

    void failedListKeepsTheOldOne()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        const std::shared_ptr<ScriptedSource> source = scripted();
        source->headers = headersOf({u"a"_s});
        syncAwait(m_state->refresh());
        const QDateTime listedAt = *m_state->lastRefresh;

        source->failure = failure;
        syncAwait(m_state->refresh());
        QCOMPARE(idsOf(m_state->mails), QStringList{u"a"_s});
        QCOMPARE(m_state->error, u"Δεν ήταν δυνατή η ανάγνωση των email (scripted).\n"_s + shown);
        QCOMPARE(*m_state->lastRefresh, listedAt);
        QVERIFY(!m_state->busy);

        // The next list clears the failure.
        source->failure.reset();
        syncAwait(m_state->refresh());
        QVERIFY(!m_state->error);
    }

    void catalogueFailureOutlivesARefresh()
    {
        syncAwait(m_state->storage.writeFile(ErpFile::items, QByteArray("not a workbook")));
        syncAwait(m_state->loadCatalog());
        const std::optional<QString> catalogueError = m_state->error;
        QVERIFY(catalogueError && catalogueError->startsWith(u"Ο κατάλογος δεν διαβάστηκε: "_s));

        scripted();
        syncAwait(m_state->refresh());
        QCOMPARE(m_state->error, catalogueError);
    }

    void accountFailuresGoToReadError()
    {
        m_relay->on("GET", "/poll", HttpStandIn::Reply::text(500, "down"));
        m_state->settings.relayUrl = m_relay->url().toString();
        syncAwait(m_state->setRelayKey(u"k"_s));
        syncAwait(m_state->connect());
        QCOMPARE(m_state->readError, u"Δεν διαβάστηκε: Viber / WhatsApp: Viber/WhatsApp: σφάλμα 500"_s);
        QVERIFY(!m_state->error);
        QVERIFY(m_state->lastRefresh);

        const std::shared_ptr<ScriptedSource> source = scripted();
        syncAwait(m_state->refresh());
        QVERIFY(!m_state->readError);
    }

    void onlyTheLatestRefreshWritesItsList_data()
    {
        QTest::addColumn<bool>("newerEndsFirst");
        QTest::newRow("newer ends first") << true;
        QTest::newRow("older ends first") << false;
    }

    void onlyTheLatestRefreshWritesItsList()
    {
        QFETCH(bool, newerEndsFirst);
        const std::shared_ptr<ScriptedSource> source = scripted();
        source->held = true;
        QCoro::Task<> older = m_state->refresh();
        QCoro::Task<> newer = m_state->refresh();
        QTRY_COMPARE(source->waiting.size(), 2);
        QVERIFY(m_state->busy);

        if (newerEndsFirst) {
            answer(*source->waiting[1], {u"new"_s});
            syncAwait(std::move(newer));
            QVERIFY(!m_state->busy);
            answer(*source->waiting[0], {u"old"_s});
            syncAwait(std::move(older));
        } else {
            answer(*source->waiting[0], {u"old"_s});
            syncAwait(std::move(older));
            QVERIFY(m_state->busy); // the newer one still lists
            QVERIFY(m_state->mails.isEmpty());
            answer(*source->waiting[1], {u"new"_s});
            syncAwait(std::move(newer));
        }
        QCOMPARE(idsOf(m_state->mails), QStringList{u"new"_s});
        QVERIFY(!m_state->busy);
    }

    void connectDropsTheListOfTheOldSource()
    {
        const std::shared_ptr<ScriptedSource> source = scripted();
        source->held = true;
        QCoro::Task<> running = m_state->refresh();
        QTRY_COMPARE(source->waiting.size(), 1);
        syncAwait(m_state->connect()); // the settings name no mailbox
        answer(*source->waiting[0], {u"old"_s});
        syncAwait(std::move(running));
        QVERIFY(m_state->mails.isEmpty());
        QVERIFY(!m_state->busy);
    }

    void theConnectStartedLastKeepsItsSource()
    {
        const std::shared_ptr<ScriptedSource> source = scripted();
        source->closeHeld = true;
        m_state->settings.mailKind = u"none"_s;
        QCoro::Task<> earlier = m_state->connect();
        QCoro::Task<> later = m_state->connect();
        QTRY_COMPARE(source->closing.size(), 2);

        // The earlier one goes on first, with the settings of its time; then they change.
        source->closing[0]->finish();
        QTest::qWait(50);
        m_state->settings.mailKind = u"outlook"_s;
        m_state->settings.outlookFolder = u"Παραγγελίες"_s;
        source->closing[1]->finish();
        syncAwait(std::move(earlier));
        syncAwait(std::move(later));

        QCOMPARE(m_state->source->label(), u"Outlook · Παραγγελίες"_s);
    }

    void isOrder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("order");
        QTest::newRow("scan") << u"scan:20250602_0915.jpg"_s << QString() << QString() << true;
        QTest::newRow("relay message") << u"m:17"_s << u"Καλημέρα"_s << u"+3069"_s << true;
        QTest::newRow("lower case with accent") << u"1"_s << u"νέα παραγγελία"_s << u"a@shop.gr"_s << true;
        QTest::newRow("english") << u"1"_s << u"Re: new order #12"_s << u"a@shop.gr"_s << true;
        QTest::newRow("supplement") << u"1"_s << u"Συμπληρωματική"_s << u"a@shop.gr"_s << true;
        QTest::newRow("shared domain") << u"1"_s << u"Γεια"_s << u"Someone@Gmail.com"_s << true;
        QTest::newRow("other mail") << u"1"_s << u"Τιμολόγιο"_s << u"a@shop.gr"_s << false;
        QTest::newRow("second mailbox needs its words") << u"2:5"_s << u"Τιμολόγιο"_s << u"a@shop.gr"_s << false;
    }

    void isOrder()
    {
        QFETCH(QString, id);
        QFETCH(QString, subject);
        QFETCH(QString, from);
        QFETCH(bool, order);
        m_state->store.setShared({u"gmail.com"_s});
        QCOMPARE(m_state->isOrder(headerOf(id, subject, from)), order);
    }

    void allMailsPutsTheNewestFirst()
    {
        const QDate day(2025, 6, 2);
        m_state->mails = {headerOf(u"a"_s, {}, {}, QDateTime(day, QTime(9, 0))),
                          headerOf(u"b"_s, {}, {}, QDateTime(day, QTime(11, 0)))};
        m_state->scans = {headerOf(u"scan:x.jpg"_s, {}, {}, QDateTime(day, QTime(10, 0)))};
        QCOMPARE(idsOf(m_state->allMails()), (QStringList{u"b"_s, u"scan:x.jpg"_s, u"a"_s}));
        QCOMPARE(m_state->mails.size(), 2);
    }

    void markOpenedOfAReadIdWritesNothing()
    {
        const std::shared_ptr<ScriptedSource> source = scripted();
        syncAwait(m_state->markOpened(u"a"_s));
        QSignalSpy changed(m_state.get(), &AppState::changed);
        syncAwait(m_state->markOpened(u"a"_s));
        QVERIFY(changed.isEmpty());
        QCOMPARE(m_state->read.ids(), QStringList{u"a"_s});
    }

    void secretsStayInTheSecureStore()
    {
        syncAwait(m_state->setImapPassword(u"imap-pass-1"_s));
        syncAwait(m_state->setImap2Password(u""_s));
        syncAwait(m_state->setRelayKey(u"relay-key-1"_s));
        m_state->settings.mailKind = u"imap"_s;
        m_state->settings.relayUrl = u"https://relay.example"_s;
        syncAwait(m_state->saveSettings());

        QCOMPARE(secret(u"imap_password"_s), u"imap-pass-1"_s);
        QCOMPARE(secret(u"imap2_password"_s), u""_s); // an empty password is kept as empty
        QCOMPARE(secret(u"relay_key"_s), u"relay-key-1"_s);
        QVERIFY(!anyFileHolds(u"imap-pass-1"_s));
        QVERIFY(!anyFileHolds(u"relay-key-1"_s));
        QVERIFY(anyFileHolds(u"https://relay.example"_s)); // the settings were written

        syncAwait(m_state->setImapPassword(std::nullopt));
        syncAwait(m_state->setRelayKey(QString()));
        QVERIFY(!secret(u"imap_password"_s));
        QVERIFY(!secret(u"relay_key"_s));
    }

    void aLockedSecureStoreFailsTheSave()
    {
        m_secrets->failing = true;
        QVERIFY_THROWS_EXCEPTION(platform::SecretStoreError, syncAwait(m_state->setImapPassword(u"p"_s)));
        QVERIFY_THROWS_EXCEPTION(platform::SecretStoreError, syncAwait(m_state->setRelayKey(u"k"_s)));
    }

    void connectLogsInWithTheStoredPassword()
    {
        useDovecot();
        syncAwait(m_state->setImapPassword(u"secret"_s));
        syncAwait(m_state->connect());
        QVERIFY2(!m_state->error, qPrintable(m_state->error.value_or(QString())));
        QCOMPARE(m_state->mails.size(), 1);
        QCOMPARE(m_state->mails.at(0).subject, u"Παραγγελία"_s);
        QVERIFY(m_state->isOrder(m_state->mails.at(0)));
        syncAwait(m_state->source->close());
    }

    void testImapListsTheFolders()
    {
        const Folders folders =
            syncAwait(m_state->testImap(u"localhost"_s, m_dovecot->imapsPort(), u"alice"_s, u"secret"_s));
        QCOMPARE(folders, (Folders{{u"INBOX"_s, u"INBOX"_s}, {u"Orders"_s, u"Orders"_s}}));
        QVERIFY(m_secrets->secrets.isEmpty());
        QCOMPARE(m_state->settings, Settings());
    }

    void testImapPassesARejectedLoginOn()
    {
        // From another address: Dovecot slows down logins after a failed one.
        test_support::TcpRelay relay(QHostAddress(u"127.0.0.2"_s), m_dovecot->imapsPort());
        QCOMPARE(failureOf(m_state->testImap(u"localhost"_s, relay.port(), u"alice"_s, u"wrong"_s)), loginRejected);
        QVERIFY(m_secrets->secrets.isEmpty());
    }

    void testRelay_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("sentKey"); // "" when nothing is sent
        QTest::newRow("no address") << QString() << u"k"_s << QString()
                                    << u"Γράψτε πρώτα τη διεύθυνση της υπηρεσίας."_s << QString();
        QTest::newRow("no key at all") << u"relay"_s << QString() << QString() << u"Γράψτε το κλειδί."_s << QString();
        QTest::newRow("the stored key") << u"relay"_s << QString() << u"stored"_s << u"(no failure)"_s
                                        << u"stored"_s;
        QTest::newRow("the key given") << u"relay"_s << u"given"_s << u"stored"_s << u"(no failure)"_s
                                       << u"given"_s;
        QTest::newRow("a wrong key") << u"relay"_s << u"wrong"_s << QString()
                                     << u"Λάθος κλειδί για την υπηρεσία Viber/WhatsApp (Ρυθμίσεις)."_s
                                     << u"wrong"_s;
    }

    void testRelay()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QFETCH(QString, storedKey);
        QFETCH(QString, failure);
        QFETCH(QString, sentKey);
        m_relay->on("GET", "/poll", [](const HttpStandIn::Request &request) {
            if (request.query.queryItemValue(u"key"_s) == u"wrong"_s)
                return HttpStandIn::Reply::text(403, "forbidden");
            return HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"messages"_s, QJsonArray{}}}));
        });
        if (!storedKey.isEmpty())
            syncAwait(m_state->setRelayKey(storedKey));
        if (address == u"relay"_s)
            address = m_relay->url().toString();

        QCOMPARE(failureOf(m_state->testRelay(address, key)), failure);
        const QList<HttpStandIn::Request> polls = m_relay->requestsTo("GET", "/poll");
        QCOMPARE(polls.size(), sentKey.isEmpty() ? 0 : 1);
        if (!sentKey.isEmpty()) {
            QCOMPARE(polls.at(0).query.queryItemValue(u"key"_s), sentKey);
            // One day back.
            const qint64 since = polls.at(0).query.queryItemValue(u"since"_s).toLongLong();
            QVERIFY(qAbs(QDateTime::currentMSecsSinceEpoch() - 24 * 3600 * 1000 - since) < 3600 * 1000);
        }
        QCOMPARE(secret(u"relay_key"_s).value_or(QString()), storedKey); // nothing stored
    }

    void msClientIdFollowsTheSettings()
    {
        m_state->settings.msClientId = u"11111111-2222-3333-4444-555555555555"_s;
        QCOMPARE(m_state->msClientId(), u"11111111-2222-3333-4444-555555555555"_s);
    }

    void signInMicrosoftKeepsTheAccountAndTheToken()
    {
        m_ms->on("POST", "/common/oauth2/v2.0/token", [](const HttpStandIn::Request &request) {
            QJsonObject tokens{{u"access_token"_s, u"A-1"_s}, {u"expires_in"_s, 3599}};
            const QUrlQuery form(QString::fromLatin1(request.body));
            if (form.queryItemValue(u"grant_type"_s) == u"authorization_code"_s)
                tokens.insert(u"refresh_token"_s, u"R-new"_s);
            return HttpStandIn::Reply::json(QJsonDocument(tokens));
        });
        m_ms->on("GET", "/v1.0/me",
                 HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"mail"_s, u"eleni@contoso.gr"_s}})));
        m_ms->on("GET", "/v1.0/me/mailFolders",
                 HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                     {u"value"_s, QJsonArray{QJsonObject{{u"id"_s, u"in1"_s}, {u"displayName"_s, u"Inbox"_s}},
                                             QJsonObject{{u"id"_s, u"o2"_s}, {u"displayName"_s, u"Orders"_s}}}}})));
        m_ms->on("GET", "/v1.0/me/mailFolders/o2/messages",
                 HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                     {u"value"_s, QJsonArray{QJsonObject{{u"id"_s, u"g1"_s},
                                                         {u"receivedDateTime"_s, u"2025-06-02T09:15:59Z"_s},
                                                         {u"subject"_s, u"Order 5"_s}}}}})));
        TestBrowser browser({u"/?code=abc&state={state}"_s});
        m_state = makeState(browser.launcher());
        m_state->settings.msClientId = u"client-1"_s;

        const Folders folders = syncAwait(m_state->signInMicrosoft());
        QCOMPARE(folders, (Folders{{u"in1"_s, u"Inbox"_s}, {u"o2"_s, u"Orders"_s}}));
        QCOMPARE(browser.parameter(u"client_id"_s), u"client-1"_s);
        QCOMPARE(m_state->settings.msAccount, u"eleni@contoso.gr"_s);
        QCOMPARE(msSignInStep().value(), u"Φάκελοι email…"_s);
        QCOMPARE(secret(u"ms_refresh"_s), u"R-new"_s);
        QVERIFY(anyFileHolds(u"eleni@contoso.gr"_s)); // saved
        QVERIFY(!anyFileHolds(u"R-new"_s));
        QVERIFY(dynamic_cast<NoMailSource *>(m_state->source.get())); // not reconnected

        // The chosen folder, saved with a reconnect, is read with the kept token.
        m_state->settings.mailKind = u"microsoft"_s;
        m_state->settings.msFolderId = u"o2"_s;
        m_state->settings.msFolderName = u"Orders"_s;
        syncAwait(m_state->saveSettings(true));
        QVERIFY2(!m_state->error, qPrintable(m_state->error.value_or(QString())));
        QCOMPARE(idsOf(m_state->mails), QStringList{u"g1"_s});
        const QList<HttpStandIn::Request> tokenRequests = m_ms->requestsTo("POST", "/common/oauth2/v2.0/token");
        QCOMPARE(tokenRequests.size(), 2);
        const QUrlQuery refresh(QString::fromLatin1(tokenRequests.at(1).body));
        QCOMPARE(refresh.queryItemValue(u"refresh_token"_s), u"R-new"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(StateMailTest)
#include "test_state_mail.moc"
