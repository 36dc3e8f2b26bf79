#include "platform/backend/backend_client.h"
#include "platform/storage/keychain_secret_store.h"
#include "prospecting/core/app_config.h"
#include "prospecting/core/secure_session_store.h"
#include "tests/support/backend_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using test_support::syncAwait;

// The backend client's session against a real gnome-keyring: its CTest
// command starts a private D-Bus session with an unlocked keyring in a
// temporary home.
class SessionKeyringTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test_support::BackendStandIn> m_backend;
    std::shared_ptr<prospecting::SecureAuthStorage> m_sessions;
    std::shared_ptr<prospecting::SecurePkceStorage> m_pkce;

    std::unique_ptr<platform::BackendClient> startClient()
    {
        platform::BackendConfig config;
        config.url = m_backend->url();
        config.anonKey = m_backend->anonKey();
        config.sessions = m_sessions;
        config.pkce = m_pkce;
        auto client = std::make_unique<platform::BackendClient>(config);
        syncAwait(client->start());
        return client;
    }

    // Whether any file of the home folder holds the text.
    static bool foundOnDisk(const QString &text)
    {
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.fileName().contains(u"/keyrings/"_s))
                continue;
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "run through ctest: it starts the D-Bus session and the keyring");
        m_backend = std::make_unique<test_support::BackendStandIn>();
        m_backend->addUser(u"ana@example.com"_s, u"correct horse battery"_s);
        const auto secrets = prospecting::prospectingSecretStore();
        m_sessions = std::make_shared<prospecting::SecureAuthStorage>(m_backend->url(), secrets);
        m_pkce = std::make_shared<prospecting::SecurePkceStorage>(prospecting::originOf(m_backend->url()), secrets);
    }

    void sessionLivesOnlyInTheKeyring()
    {
        QString refreshToken;
        {
            auto client = startClient();
            QVERIFY(!client->auth().session());
            syncAwait(client->auth().signInWithPassword(u"ana@example.com"_s, u"correct horse battery"_s));
            refreshToken = client->auth().session()->refreshToken;
            const auto stored = syncAwait(platform::KeychainSecretStore(u"Prospira"_s).read(m_sessions->storeKey()));
            QVERIFY(stored && stored->contains(refreshToken));
        }
        QVERIFY(!foundOnDisk(refreshToken));

        // The next start takes the session up from the keyring.
        auto client = startClient();
        QVERIFY(client->auth().session());
        QCOMPARE(client->auth().session()->refreshToken, refreshToken);

        syncAwait(client->auth().signOut());
        QCOMPARE(syncAwait(m_sessions->accessToken()), std::nullopt);
    }

    void browserSignInKeepsItsVerifierInTheKeyring()
    {
        auto client = startClient();
        const QUrl address = syncAwait(client->auth().authorizationUrl(u"google"_s, u"http://127.0.0.1:3459/auth/callback"_s));
        const auto verifier = syncAwait(m_pkce->read({}));
        QVERIFY(verifier);
        QVERIFY(!foundOnDisk(*verifier));
        syncAwait(client->auth().exchangeCodeForSession(m_backend->approveAuthorization(address, u"g@example.com"_s)));
        QCOMPARE(client->auth().session()->user.email, u"g@example.com"_s);
        QCOMPARE(syncAwait(m_pkce->read({})), std::nullopt);
        syncAwait(client->auth().signOut());
    }
};

TESSARO_TEST_GUILESS_MAIN(SessionKeyringTest)
#include "test_session_keyring.moc"
