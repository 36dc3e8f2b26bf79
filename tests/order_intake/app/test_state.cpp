#include "order_intake/app/desktop_import.h"
#include "order_intake/app/desktop_services.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/local_server_starter.h"
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

using Log = std::shared_ptr<QStringList>;

const QString suiteA = u"suite_"_s + QString(64, u'a');

QCoro::Task<> record(Log log, QString call)
{
    log->append(call);
    co_return;
}

QCoro::Task<std::optional<AccountSession>> answerAccount(Log log, std::optional<AccountSession> session)
{
    log->append(u"account"_s);
    co_return session;
}

// The older version's import as it ends when it took data over: settings and the marker written.
QCoro::Task<std::optional<DesktopImport>> oldData(Log log)
{
    log->append(u"import"_s);
    DesktopImport record;
    record.config.insert(u"days"_s, 5);
    co_return record;
}

QCoro::Task<std::optional<DesktopImport>> failImport(Log log)
{
    log->append(u"import"_s);
    throw platform::AppError(u"no old data folder"_s);
    co_return std::nullopt;
}

QCoro::Task<> failSync()
{
    throw platform::AppError(u"config 500"_s);
    co_return;
}

class FakeSource final : public MailSource
{
public:
    explicit FakeSource(Log log)
        : m_log(std::move(log))
    {
    }

    QCoro::Task<QList<MailHeader>> list(int) override
    {
        m_log->append(u"source.list"_s);
        co_return QList<MailHeader>();
    }
    QCoro::Task<MailRead> read(QString) override
    {
        throw platform::AppError(u"not in this test"_s);
        co_return MailRead();
    }
    QCoro::Task<> close() override
    {
        m_log->append(u"source.close"_s);
        co_return;
    }
    QString label() const override { return u"fake"_s; }

private:
    Log m_log;
};

class FakeDesktop final : public DesktopServices
{
public:
    FakeDesktop(Log log, std::optional<QString> machineCode)
        : m_log(std::move(log))
        , m_machineCode(std::move(machineCode))
    {
    }

    // Records what start-up has set up by the time it asks.
    std::optional<QString> desktopMachineCode() const override
    {
        m_log->append(u"machineCode language="_s + OrderI18n::language()
                      + (localServerStarter() ? u" starter"_s : QString()));
        return m_machineCode;
    }
    QCoro::Task<bool> startOllama() override
    {
        m_log->append(u"startOllama"_s);
        co_return true;
    }
    QString defaultExportDir() const override { return u"/home/user/Documents/Παραγγελίες Excel"_s; }

private:
    Log m_log;
    std::optional<QString> m_machineCode;
};

AccountSession sessionOf(const QString &email)
{
    return {email, u"access"_s, u"refresh"_s, QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC)};
}

} // namespace

class StateTest : public QObject
{
    Q_OBJECT

private:
    StorageFolders folders() const { return {prefs(), m_root->path() + u"/support"_s}; }
    QString prefs() const { return m_root->path() + u"/prefs"_s; }

    std::unique_ptr<AppState> makeState(const QString &storageNamespace = QString(), AppState::Hooks hooks = {})
    {
        AccountProvider provider = [log = m_log, session = m_session] { return answerAccount(log, session); };
        AppState::Services services{m_secrets, folders(), std::make_shared<FakeDesktop>(m_log, m_machineCode),
                                    std::move(hooks)};
        return std::make_unique<AppState>(std::move(provider), storageNamespace, std::move(services));
    }

    std::unique_ptr<AppState> started(const QString &storageNamespace = QString(), AppState::Hooks hooks = {})
    {
        auto state = makeState(storageNamespace, std::move(hooks));
        syncAwait(state->init());
        return state;
    }

    // The stored data of a namespace, as another Storage over the same stores sees it.
    std::unique_ptr<Storage> stored(const QString &storageNamespace = QString())
    {
        auto storage = std::make_unique<Storage>(storageNamespace, m_secrets, folders());
        syncAwait(storage->init());
        return storage;
    }
    QJsonObject document(const QString &key) { return syncAwait(stored()->readJson(key)); }
    void writeDocument(const QString &key, const QJsonObject &value) { syncAwait(stored()->writeJson(key, value)); }

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<MemorySecretStore> m_secrets;
    Log m_log;
    std::optional<AccountSession> m_session;
    std::optional<QString> m_machineCode;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_secrets = std::make_shared<MemorySecretStore>();
        m_log = std::make_shared<QStringList>();
        m_session.reset();
        m_machineCode.reset();
        OrderI18n::use(u"el");
        setLocalServerStarter({});
    }

    void constructionDoesNothing()
    {
        const auto state = makeState();
        QVERIFY(state->busy);
        QVERIFY(dynamic_cast<NoMailSource *>(state->source.get()));
        QCOMPARE(state->settings, Settings());
        QVERIFY(!state->catalog && !state->customers && !state->session && !state->error);
        QVERIFY(state->deviceId.isEmpty());
        QVERIFY(m_log->isEmpty());
        QVERIFY(!QDir(m_root->path() + u"/prefs"_s).exists());
        QVERIFY_THROWS_EXCEPTION(InvalidStorageNamespace, makeState(u"a:b"_s));
    }

    void startUpRunsItsStepsInOrder()
    {
        m_session = sessionOf(u"clerk@example.com"_s);
        AppState::Hooks hooks;
        hooks.desktopImport = [log = m_log] { return oldData(log); };
        hooks.syncCompanyConfig = [log = m_log](AppState &, AccountSession session) {
            return record(log, u"sync "_s + session.email);
        };
        hooks.importPendingConfig = [log = m_log](AppState &) { return record(log, u"pending"_s); };
        auto state = makeState(QString(), hooks);
        state->source = std::make_shared<FakeSource>(m_log);
        QSignalSpy changed(state.get(), &AppState::changed);

        syncAwait(state->init());

        // The import comes first, the language before the device; the first refresh of
        // the new source asks for the account again.
        QCOMPARE(state->settings.days, 5);
        QCOMPARE(*m_log, (QStringList{u"import"_s, u"machineCode language=el starter"_s, u"account"_s,
                                      u"sync clerk@example.com"_s, u"pending"_s, u"source.close"_s,
                                      u"account"_s, u"sync clerk@example.com"_s}));
        QCOMPARE(state->session, m_session);
        QVERIFY(!state->busy);
        QCOMPARE(state->source->label(), u"Outlook · Εισερχόμενα"_s); // the older version's mail
        QVERIFY(!changed.isEmpty());

        // The local AI's starter slot holds the desktop's starter of the model server.
        QVERIFY(syncAwait(localServerStarter()()));
        QCOMPARE(m_log->last(), u"startOllama"_s);
    }

    void startUpFailsAtTheFirstFailingStep()
    {
        auto state = makeState();
        state->source = std::make_shared<FakeSource>(m_log);
        QFile blocker(prefs());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // the preference folder is a file
        blocker.close();

        // Writing the new device identifier fails: no account, no mail.
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, syncAwait(state->init()));
        QCOMPARE(*m_log, QStringList{u"machineCode language=el starter"_s});
        QVERIFY(state->busy);
    }

    void desktopImportRunsOnFirstStandaloneStart_data()
    {
        QTest::addColumn<QString>("storageNamespace");
        QTest::addColumn<QString>("storedDocument");
        QTest::addColumn<int>("runs");
        QTest::newRow("first stand-alone start") << QString() << QString() << 1;
        QTest::newRow("settings saved before") << QString() << u"settings"_s << 0;
        QTest::newRow("import finished before") << QString() << u"migrated"_s << 0;
        QTest::newRow("suite account") << suiteA << QString() << 0;
    }

    void desktopImportRunsOnFirstStandaloneStart()
    {
        QFETCH(QString, storageNamespace);
        QFETCH(QString, storedDocument);
        QFETCH(int, runs);
        if (!storedDocument.isEmpty())
            syncAwait(stored(storageNamespace)->writeJson(storedDocument, QJsonObject{{u"x"_s, 1}}));
        AppState::Hooks hooks;
        hooks.desktopImport = [log = m_log] { return oldData(log); };

        started(storageNamespace, hooks);
        QCOMPARE(m_log->count(u"import"_s), runs);
    }

    void desktopImportIsTriedUntilItCompletes()
    {
        AppState::Hooks failing;
        failing.desktopImport = [log = m_log] { return failImport(log); };
        const auto first = started(QString(), failing);
        QVERIFY(!first->busy); // start-up went on
        QCOMPARE(m_log->count(u"import"_s), 1);

        AppState::Hooks importing;
        importing.desktopImport = [log = m_log] { return oldData(log); };
        started(QString(), importing);
        started(QString(), importing);
        QCOMPARE(m_log->count(u"import"_s), 2);
    }

    void companySettingsOverrideTheDocument_data()
    {
        QTest::addColumn<QString>("secret"); // null: none stored
        QTest::addColumn<int>("days");
        QTest::addColumn<QJsonObject>("managed");
        QTest::newRow("no secret") << QString() << 3 << QJsonObject();
        QTest::newRow("company value wins") << u"{\"days\": 7}"_s << 7 << QJsonObject{{u"days"_s, 7}};
        QTest::newRow("damaged secret") << u"{\"days\": "_s << 3 << QJsonObject();
        QTest::newRow("not an object") << u"[7]"_s << 3 << QJsonObject();
    }

    void companySettingsOverrideTheDocument()
    {
        QFETCH(QString, secret);
        QFETCH(int, days);
        QFETCH(QJsonObject, managed);
        writeDocument(u"settings"_s, QJsonObject{{u"days"_s, 3}, {u"officeEmail"_s, u"office@example.com"_s}});
        if (!secret.isNull())
            m_secrets->secrets.insert(u"company_settings"_s, secret);

        const auto state = started();
        QCOMPARE(state->settings.days, days);
        QCOMPARE(state->settings.officeEmail, u"office@example.com"_s);
        QCOMPARE(state->companySettings, managed);
    }

    void savingKeepsCompanyKeysInTheSecret()
    {
        writeDocument(u"settings"_s, QJsonObject{{u"days"_s, 3}});
        m_secrets->secrets.insert(u"company_settings"_s, u"{\"days\": 7, \"notASetting\": true}"_s);
        const auto state = started();

        syncAwait(state->saveSettings());
        QVERIFY(!document(u"settings"_s).contains(u"days"_s));
        QCOMPARE(QJsonDocument::fromJson(m_secrets->secrets.value(u"company_settings"_s).toUtf8()).object(),
                 (QJsonObject{{u"days"_s, 7}, {u"notASetting"_s, true}}));

        // The user's change of a company-managed key goes to the secret.
        state->settings.days = 9;
        syncAwait(state->saveSettings());
        QCOMPARE(state->companySettings.value(u"days"_s).toInt(), 9);
        QCOMPARE(QJsonDocument::fromJson(m_secrets->secrets.value(u"company_settings"_s).toUtf8())
                     .object()
                     .value(u"days"_s)
                     .toInt(),
                 9);
        QVERIFY(!document(u"settings"_s).contains(u"days"_s));
        QCOMPARE(started()->settings.days, 9);

        // No company-managed keys left: the secret goes.
        state->companySettings = QJsonObject();
        syncAwait(state->saveSettings());
        QVERIFY(!m_secrets->secrets.contains(u"company_settings"_s));
        QCOMPARE(document(u"settings"_s).value(u"days"_s).toInt(), 9);
    }

    void failedSettingsWriteKeepsTheNewValues()
    {
        m_secrets->secrets.insert(u"company_settings"_s, u"{\"days\": 7}"_s);
        const auto state = started();
        QVERIFY(QDir(prefs()).removeRecursively());
        QFile blocker(prefs());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        state->settings.officeEmail = u"office@example.com"_s;
        state->settings.days = 9;
        QSignalSpy changed(state.get(), &AppState::changed);
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, syncAwait(state->saveSettings()));
        QCOMPARE(state->settings.officeEmail, u"office@example.com"_s);
        QCOMPARE(state->settings.days, 9);
        QCOMPARE(state->companySettings.value(u"days"_s).toInt(), 9);
        QVERIFY(changed.isEmpty());

        // The next save writes what the failed one could not.
        QVERIFY(QFile::remove(prefs()));
        syncAwait(state->saveSettings());
        QCOMPARE(document(u"settings"_s).value(u"officeEmail"_s).toString(), u"office@example.com"_s);
        QCOMPARE(QJsonDocument::fromJson(m_secrets->secrets.value(u"company_settings"_s).toUtf8()).object(),
                 (QJsonObject{{u"days"_s, 9}}));
    }

    void saveSettingsAppliesThemBeforeWriting()
    {
        int ocrInstalls = 0;
        AppState::Hooks hooks;
        hooks.setOcr = [&ocrInstalls](AppState &) { ++ocrInstalls; };
        const auto state = started(QString(), hooks);
        state->source = std::make_shared<FakeSource>(m_log);
        m_log->clear();
        ocrInstalls = 0; // connecting at start-up installed it too

        state->settings.language = u"en"_s;
        state->settings.sharedDomains = {u"shop.gr"_s};
        QSignalSpy changed(state.get(), &AppState::changed);
        syncAwait(state->saveSettings());
        QCOMPARE(OrderI18n::language(), u"en"_s);
        QVERIFY(state->store.isShared(u"orders@shop.gr"));
        QCOMPARE(ocrInstalls, 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_log->isEmpty()); // no reconnect

        syncAwait(state->saveSettings(true));
        QCOMPARE(m_log->first(), u"source.close"_s);
        QVERIFY(dynamic_cast<NoMailSource *>(state->source.get()));
    }

    void setLanguage_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << u"en"_s << u"en"_s;
        QTest::newRow("upper-case EN") << u"EN"_s << u"el"_s;
        QTest::newRow("el") << u"el"_s << u"el"_s;
        QTest::newRow("other") << u"fr"_s << u"el"_s;
    }

    void setLanguage()
    {
        QFETCH(QString, asked);
        QFETCH(QString, language);
        const auto state = started();
        OrderI18n::use(language == u"en" ? u"el" : u"en");
        QSignalSpy changed(state.get(), &AppState::changed);

        syncAwait(state->setLanguage(asked));
        QCOMPARE(state->settings.language, language);
        QCOMPARE(OrderI18n::language(), language);
        QCOMPARE(document(u"settings"_s).value(u"language"_s).toString(), language);
        QCOMPARE(changed.count(), 1);
    }

    void machineIdentifierIsTheDevice()
    {
        m_machineCode = u"machine-1"_s;
        m_secrets->secrets.insert(u"device_code"_s, u"older-device"_s);
        const auto state = started();
        QCOMPARE(state->deviceId, u"machine-1"_s);
        QVERIFY(state->desktop);
        QCOMPARE(m_secrets->secrets.value(u"device_code"_s), u"older-device"_s);
        QVERIFY(document(u"device"_s).isEmpty());

        m_secrets->secrets.clear();
        started();
        QVERIFY(!m_secrets->secrets.contains(u"device_code"_s));
        QVERIFY(document(u"device"_s).isEmpty());
    }

    void deviceIdentifierOutlivesRestarts()
    {
        const auto first = started();
        QVERIFY(!first->desktop);
        const QString id = first->deviceId;
        QCOMPARE(id.size(), 32);
        QCOMPARE(m_secrets->secrets.value(u"device_code"_s), id);
        QCOMPARE(document(u"device"_s).value(u"code"_s).toString(), id);

        QCOMPARE(started()->deviceId, id);

        // A lost secret is found again in the document; a locked store leaves it there too.
        m_secrets->secrets.clear();
        QCOMPARE(started()->deviceId, id);
        m_secrets->failing = true;
        QCOMPARE(started()->deviceId, id);

        // The secret wins over the document.
        m_secrets->failing = false;
        m_secrets->secrets.insert(u"device_code"_s, u"from-secret"_s);
        QCOMPARE(started()->deviceId, u"from-secret"_s);

        // Another installation gets another identifier.
        QVERIFY(started(suiteA)->deviceId != id);
    }

    void sentAndReadKeepTheirOrder()
    {
        writeDocument(u"sent"_s, QJsonObject{{u"ids"_s, QJsonArray{u"c"_s, u"b"_s, u"a"_s}}});
        writeDocument(u"read"_s, QJsonObject{{u"ids"_s, QJsonArray{u"y"_s, u"x"_s}}});
        const auto state = started();
        QCOMPARE(state->sent.ids(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(state->read.ids(), (QStringList{u"x"_s, u"y"_s}));

        QVERIFY(state->sent.add(u"d"_s));
        QVERIFY(!state->sent.add(u"b"_s));
        QCOMPARE(state->sent.document(), (QJsonObject{{u"ids"_s, QJsonArray{u"d"_s, u"c"_s, u"b"_s, u"a"_s}}}));
    }

    void storedIdListKeepsTheMostRecent()
    {
        RecentIds ids = RecentIds::fromDocument(QJsonObject());
        QVERIFY(ids.ids().isEmpty());
        for (int i = 0; i <= RecentIds::storedLimit; ++i)
            ids.add(QString::number(i));
        const QJsonArray stored = ids.document().value(u"ids"_s).toArray();
        QCOMPARE(stored.size(), RecentIds::storedLimit);
        QCOMPARE(stored.first().toString(), QString::number(RecentIds::storedLimit));
        QCOMPARE(stored.last().toString(), u"1"_s);
    }

    void accountRefresh()
    {
        int syncs = 0;
        AppState::Hooks hooks;
        hooks.syncCompanyConfig = [&syncs](AppState &, AccountSession) {
            ++syncs;
            return failSync();
        };
        const auto state = started(QString(), hooks);
        QVERIFY(!state->session);
        QCOMPARE(syncs, 0); // nobody signed in: nothing to synchronise

        m_session = sessionOf(u"a@example.com"_s);
        const auto signedIn = started(QString(), hooks);
        QCOMPARE(signedIn->session, m_session);
        QCOMPARE(syncs, 2); // a failed synchronisation does not stop start-up

        QSignalSpy changed(signedIn.get(), &AppState::changed);
        syncAwait(signedIn->refreshAccount());
        QCOMPARE(changed.count(), 1);
    }

    void defaultMachineCodeKeepsTheMachineIdPrivate()
    {
        QFile file(u"/etc/machine-id"_s);
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("no machine id on this system");
        const QString machineId = QString::fromLatin1(file.readAll().trimmed());
        const std::optional<QString> code = DesktopServices().desktopMachineCode();
        QVERIFY(code);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(*code).hasMatch());
        QVERIFY(!machineId.contains(*code) && !code->contains(machineId));
        QCOMPARE(DesktopServices().desktopMachineCode(), code);
    }

    void outDirFallsBackToTheDesktopDefault()
    {
        const auto state = makeState();
        QCOMPARE(state->outDir(), u"/home/user/Documents/Παραγγελίες Excel"_s);
        state->settings.outDir = u"/srv/orders"_s;
        QCOMPARE(state->outDir(), u"/srv/orders"_s);
    }

    void catalogueFromTheStoredWorkbooks()
    {
        const auto storage = stored();
        const QByteArray items = test_support::XlsxBuilder()
                                     .addSheet(u"Είδη"_s, {{u"Κωδικός"_s, u"Περιγραφή"_s},
                                                           {u"A1"_s, u"ΝΕΡΟ 500ML"_s},
                                                           {u"A2"_s, u"ΧΥΜΟΣ"_s}})
                                     .build();
        const QByteArray boxes = test_support::XlsxBuilder()
                                     .addSheet(u"Κιβώτια"_s, {{u"Κωδικός"_s, u"Τεμ/Κιβώτιο"_s}, {u"A1"_s, 24}})
                                     .build();
        const QByteArray customers = test_support::XlsxBuilder()
                                         .addSheet(u"Πελάτες"_s, {{u"Κωδικός"_s, u"Επωνυμία"_s}, {u"10"_s, u"ΜΑΡΚΕΤ"_s}})
                                         .build();
        syncAwait(storage->writeFile(ErpFile::customers, customers));

        // Customers without items: nothing is loaded.
        auto state = started();
        QVERIFY(!state->catalog && !state->customers);

        syncAwait(storage->writeFile(ErpFile::items, items));
        syncAwait(storage->writeFile(ErpFile::boxes, boxes));
        writeDocument(u"per_box"_s, QJsonObject{{u"A2"_s, 6}});
        state = started();
        QVERIFY(state->catalog && state->customers);
        QCOMPARE(state->catalog->item(u"A1"_s)->perBox, 24.0);
        QCOMPARE(state->catalog->item(u"A2"_s)->perBox, 6.0); // set by hand
        QCOMPARE(state->customers->list().size(), 1);
        QVERIFY(!state->error);

        // Without the items copy the catalogue goes; the customers stay.
        syncAwait(storage->writeFile(ErpFile::items, std::nullopt));
        syncAwait(state->loadCatalog());
        QVERIFY(!state->catalog);
        QVERIFY(state->customers);

        // A damaged document of hand-set values is a failure of the load.
        syncAwait(storage->writeFile(ErpFile::items, items));
        writeDocument(u"per_box"_s, QJsonObject{{u"A2"_s, u"έξι"_s}});
        syncAwait(state->loadCatalog());
        QVERIFY(state->catalog);
        QVERIFY(state->error && state->error->startsWith(u"Ο κατάλογος δεν διαβάστηκε: "_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(StateTest)
#include "test_state.moc"
