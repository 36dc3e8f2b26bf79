#include "platform/storage/keychain_secret_store.h"
#include "order_intake/app/storage.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

// Runs against a real gnome-keyring: its CTest command starts a private D-Bus
// session with an unlocked keyring in a temporary home.
class KeychainSecretStoreTest : public QObject
{
    Q_OBJECT

private:
    const QString m_service = u"tessaro-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "run through ctest: it starts the D-Bus session and the keyring");
    }

    void writeReadAndRemove()
    {
        platform::KeychainSecretStore store(m_service);
        QCOMPARE(syncAwait(store.read(u"imap_password"_s)), std::nullopt);

        const QString secret = u"pässwörd κωδικός 🔑"_s;
        syncAwait(store.write(u"imap_password"_s, secret));
        QCOMPARE(syncAwait(store.read(u"imap_password"_s)), secret);
        // Another client of the store sees it: it lives in the keyring.
        QCOMPARE(syncAwait(platform::KeychainSecretStore(m_service).read(u"imap_password"_s)), secret);
        QCOMPARE(syncAwait(platform::KeychainSecretStore(m_service + u"-other"_s).read(u"imap_password"_s)), std::nullopt);

        syncAwait(store.write(u"imap_password"_s, u"second"_s));
        QCOMPARE(syncAwait(store.read(u"imap_password"_s)), u"second"_s);

        syncAwait(store.remove(u"imap_password"_s));
        QCOMPARE(syncAwait(store.read(u"imap_password"_s)), std::nullopt);
        syncAwait(store.remove(u"imap_password"_s)); // nothing left to remove
    }

    void storageNamespacesInTheKeyring()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const StorageFolders folders{root.path() + u"/prefs"_s, root.path() + u"/support"_s};
        const QString suiteA = u"suite_"_s + QString(64, u'a');
        // The program's own secure store (no store given).
        Storage a(suiteA, {}, folders);
        Storage alone(QString(), {}, folders);
        syncAwait(a.init());
        syncAwait(alone.init());

        syncAwait(a.setSecret(u"relay_key"_s, u"key of A"_s));
        QCOMPARE(syncAwait(a.secret(u"relay_key"_s)), u"key of A"_s);
        QCOMPARE(syncAwait(alone.secret(u"relay_key"_s)), std::nullopt);

        syncAwait(alone.setSecret(u"relay_key"_s, u"key alone"_s));
        QCOMPARE(syncAwait(a.secret(u"relay_key"_s)), u"key of A"_s);

        syncAwait(a.setSecret(u"relay_key"_s, std::nullopt));
        QCOMPARE(syncAwait(a.secret(u"relay_key"_s)), std::nullopt);
        QCOMPARE(syncAwait(alone.secret(u"relay_key"_s)), u"key alone"_s);
        syncAwait(alone.setSecret(u"relay_key"_s, std::nullopt));
    }
};

TESSARO_TEST_GUILESS_MAIN(KeychainSecretStoreTest)
#include "test_keychain_secret_store.moc"
