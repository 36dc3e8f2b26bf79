// Backups as the state makes, hands over and restores them.
#include "order_intake/app/backup.h"
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/support/coro_wait.h"
#include "tests/support/openssl_at_exit.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QDateTime>
#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

const QString password = u"κωδικός-1"_s;

QByteArray itemsBook()
{
    return test_support::XlsxBuilder()
        .addSheet(u"Φύλλο1"_s, {{u"Κωδικός"_s, u"Περιγραφή"_s},
                                {u"A1"_s, u"ΝΕΡΟ 500ML"_s},
                                {u"A2"_s, u"ΧΥΜΟΣ ΠΟΡΤΟΚΑΛΙ"_s}})
        .build();
}

QString today()
{
    return QDate::currentDate().toString(u"dd/MM/yyyy"_s);
}

// One account's state on storage of its own, with the recording desktop.
struct Account
{
    explicit Account(const QString &root)
        : secrets(std::make_shared<MemorySecretStore>())
        , desktop(std::make_shared<RecordingDesktop>())
    {
        AppState::Services services;
        services.secrets = secrets;
        services.folders = StorageFolders{root + u"/prefs"_s, root + u"/support"_s};
        services.desktop = desktop;
        state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        syncAwait(state->storage.init());
    }

    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<RecordingDesktop> desktop;
    std::unique_ptr<AppState> state;
};

} // namespace

class StateBackupTest : public QObject
{
    Q_OBJECT

public:
    // Backups encrypt on the thread pool.
    static void initMain() { test_support::keepOpenSslUntilExit(); }

private:
    // An account with settings, a mail password and an items workbook.
    std::unique_ptr<Account> filledAccount(const QString &name)
    {
        auto account = std::make_unique<Account>(m_root->filePath(name));
        QJsonObject settings;
        settings.insert(u"officeEmail"_s, u"office@shop.gr"_s);
        settings.insert(u"days"_s, 7);
        syncAwait(account->state->storage.writeJson(u"settings"_s, settings));
        syncAwait(account->state->storage.setSecret(u"imap_password"_s, u"imap-secret"_s));
        syncAwait(account->state->storage.writeFile(ErpFile::items, itemsBook()));
        return account;
    }

    std::unique_ptr<QTemporaryDir> m_root;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
    }

    void exportSavesIntoTheFolderOrShares_data()
    {
        QTest::addColumn<bool>("withFolder");
        QTest::newRow("into a folder") << true;
        QTest::newRow("shared") << false;
    }

    void exportSavesIntoTheFolderOrShares()
    {
        QFETCH(bool, withFolder);
        const auto account = filledAccount(u"a"_s);
        const QString folder = m_root->filePath(u"Αντίγραφα"_s);
        const QString result = syncAwait(
            account->state->exportBackup(password, withFolder ? std::optional<QString>(folder) : std::nullopt));

        const RecordingDesktop &desktop = *account->desktop;
        const QList<RecordingDesktop::Handed> handed = withFolder ? desktop.saved : desktop.shared;
        QCOMPARE(desktop.saved.size() + desktop.shared.size(), 1);
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed[0].fileName, backupFileName(QDateTime::currentDateTime()));
        if (withFolder) {
            QCOMPARE(result, folder + u'/' + handed[0].fileName);
            QCOMPARE(handed[0].folder, folder);
        } else {
            QCOMPARE(result, u"share"_s);
            QCOMPARE(handed[0].folder, handOffFolder());
            QVERIFY(handed[0].shareOnly);
            QCOMPARE(handed[0].subject, u"Αντίγραφο ασφαλείας Tallibo"_s);
            QCOMPARE(handed[0].body, QString());
            QCOMPARE(handed[0].recipient, QString());
        }
        const QJsonObject content = decryptBackup(handed[0].bytes, password);
        QCOMPARE(content[u"json"_s][u"settings"_s][u"officeEmail"_s].toString(), u"office@shop.gr"_s);
        QCOMPARE(content[u"secrets"_s][u"imap_password"_s].toString(), u"imap-secret"_s);
        QVERIFY(content[u"files"_s].toObject().contains(u"items.xlsx"_s));
    }

    void exportPassesOnAFailedHandOver()
    {
        const auto account = filledAccount(u"a"_s);
        account->desktop->failure = u"Δεν ήταν δυνατή η εγγραφή."_s;
        QCOMPARE(failureOf(account->state->exportBackup(password, m_root->filePath(u"out"_s))),
                 u"Δεν ήταν δυνατή η εγγραφή."_s);
        QCOMPARE(failureOf(account->state->exportBackup(password, std::nullopt)), u"Δεν ήταν δυνατή η εγγραφή."_s);
    }

    void restoreReplacesTheDataAndReloadsTheState()
    {
        const auto source = filledAccount(u"source"_s);
        const QByteArray backup = syncAwait(source->state->makeBackup(password));

        Account target(m_root->filePath(u"target"_s));
        AppState &state = *target.state;
        state.mailCache.insert(u"old"_s, MailRead());
        QSignalSpy changed(&state, &AppState::changed);

        QCOMPARE(syncAwait(state.restoreBackup(backup, password)), today());
        QCOMPARE(state.settings.officeEmail, u"office@shop.gr"_s);
        QCOMPARE(state.settings.days, 7);
        QVERIFY(state.catalog);
        QCOMPARE(state.catalog->items().size(), 2);
        QVERIFY(state.mailCache.isEmpty());
        QCOMPARE(target.secrets->secrets.value(u"imap_password"_s), u"imap-secret"_s);
        QVERIFY(!changed.isEmpty());
    }

    void restoreWithTheWrongPasswordChangesNothing()
    {
        const auto source = filledAccount(u"source"_s);
        const QByteArray backup = syncAwait(source->state->makeBackup(password));

        Account target(m_root->filePath(u"target"_s));
        AppState &state = *target.state;
        QJsonObject settings;
        settings.insert(u"officeEmail"_s, u"kept@shop.gr"_s);
        syncAwait(state.storage.writeJson(u"settings"_s, settings));
        state.settings.officeEmail = u"kept@shop.gr"_s;
        state.mailCache.insert(u"old"_s, MailRead());
        QSignalSpy changed(&state, &AppState::changed);

        QCOMPARE(failureOf(state.restoreBackup(backup, u"λάθος-κωδικός"_s)),
                 u"Λάθος κωδικός (ή το αρχείο έχει αλλοιωθεί)."_s);
        QCOMPARE(state.settings.officeEmail, u"kept@shop.gr"_s);
        QCOMPARE(syncAwait(state.storage.readJson(u"settings"_s)), settings);
        QVERIFY(!syncAwait(state.storage.readFile(ErpFile::items)));
        QVERIFY(target.secrets->secrets.isEmpty());
        QVERIFY(state.mailCache.contains(u"old"_s));
        QVERIFY(changed.isEmpty());
    }
};

TESSARO_TEST_GUILESS_MAIN(StateBackupTest)
#include "test_state_backup.moc"
