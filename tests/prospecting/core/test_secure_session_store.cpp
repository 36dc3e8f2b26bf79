#include "platform/backend/backend_client.h"
#include "prospecting/core/app_config.h"
#include "prospecting/core/preferences.h"
#include "prospecting/core/secure_session_store.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/backend_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using prospecting::SecureAuthStorage;
using prospecting::SecurePkceStorage;
using test_support::syncAwait;

namespace {

const QString currentOrigin = u"https://api.maker.example"_s;
const QString previousOrigin = u"https://old.maker.example"_s;

} // namespace

// The secure session and PKCE stores over a secure store in memory: their
// keys, the start-up clean-up and the move of a session from the backend's
// previous origin.
class SecureSessionStoreTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemorySecretStore> m_secrets;

    SecureAuthStorage storage(const QString &address = currentOrigin + u"/base"_s)
    {
        return SecureAuthStorage(QUrl(address), m_secrets, {{currentOrigin, previousOrigin}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        m_secrets = std::make_shared<MemorySecretStore>();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/prospira"_s).removeRecursively();
    }

    void keysFollowTheOrigin()
    {
        SecureAuthStorage sessions = storage(u"https://api.maker.example:8443/some/path"_s);
        QCOMPARE(sessions.storeKey(), u"prospira.auth.v2.https://api.maker.example:8443"_s);
        syncAwait(sessions.persistSession(u"{\"access_token\":\"a\"}"_s));
        QCOMPARE(m_secrets->secrets.keys(), QStringList{sessions.storeKey()});
        QCOMPARE(syncAwait(sessions.accessToken()), u"{\"access_token\":\"a\"}"_s);
        syncAwait(sessions.removePersistedSession());
        QVERIFY(m_secrets->secrets.isEmpty());
        QCOMPARE(syncAwait(sessions.accessToken()), std::nullopt);
    }

    void pkceKeepsOneVerifier()
    {
        SecurePkceStorage pkce(prospecting::originOf(QUrl(currentOrigin + u"/base"_s)), m_secrets);
        QCOMPARE(pkce.storeKey(), u"prospira.pkce.v2.https://api.maker.example.code-verifier"_s);
        syncAwait(pkce.write(u"one-key"_s, u"verifier-1"_s));
        syncAwait(pkce.write(u"another-key"_s, u"verifier-2"_s));
        QCOMPARE(m_secrets->secrets.size(), 1);
        QCOMPARE(syncAwait(pkce.read(u"any"_s)), u"verifier-2"_s);
        syncAwait(pkce.remove(u"whatever"_s));
        QCOMPARE(syncAwait(pkce.read(u"any"_s)), std::nullopt);
    }

    void startRemovesThePlainEntry()
    {
        prospecting::Preferences::write(u"sb-api-auth-token"_s, u"{\"access_token\":\"plain\"}"_s);
        prospecting::Preferences::write(u"sb-other-auth-token"_s, u"kept"_s);
        syncAwait(storage().initialize());
        QVERIFY(!prospecting::Preferences::read(u"sb-api-auth-token"_s));
        QVERIFY(prospecting::Preferences::read(u"sb-other-auth-token"_s));
    }

    void sessionMovesFromThePreviousOrigin_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("previousRemoved");
        QTest::newRow("moved") << currentOrigin << QString() << u"old session"_s << true;
        QTest::newRow("current one wins") << currentOrigin << u"new session"_s << u"new session"_s << true;
        QTest::newRow("another address") << u"https://elsewhere.example"_s << QString() << QString() << false;
    }

    void sessionMovesFromThePreviousOrigin()
    {
        QFETCH(QString, address);
        QFETCH(QString, current);
        QFETCH(QString, kept);
        QFETCH(bool, previousRemoved);
        const QString previousKey = u"prospira.auth.v2."_s + previousOrigin;
        m_secrets->secrets.insert(previousKey, u"old session"_s);
        SecureAuthStorage sessions = storage(address);
        if (!current.isEmpty())
            m_secrets->secrets.insert(sessions.storeKey(), current);
        syncAwait(sessions.initialize());
        QCOMPARE(syncAwait(sessions.accessToken()).value_or(QString()), kept);
        QCOMPARE(!m_secrets->secrets.contains(previousKey), previousRemoved);
    }

    void storeFailuresReachTheClient()
    {
        m_secrets->failing = true;
        SecureAuthStorage sessions = storage();
        QVERIFY(test_support::failureOf(sessions.persistSession(u"x"_s)) != u"(no failure)"_s);
        QVERIFY(test_support::failureOf(sessions.initialize()) != u"(no failure)"_s);
    }

    void clientSessionLivesUnderTheKey()
    {
        test_support::BackendStandIn backend;
        backend.addUser(u"ana@example.com"_s, u"correct horse battery"_s);
        auto sessions = std::make_shared<SecureAuthStorage>(backend.url(), m_secrets, prospecting::MovedOrigins());
        auto pkce = std::make_shared<SecurePkceStorage>(prospecting::originOf(backend.url()), m_secrets);
        platform::BackendConfig config;
        config.url = backend.url();
        config.anonKey = backend.anonKey();
        config.sessions = sessions;
        config.pkce = pkce;
        {
            platform::BackendClient client(config);
            syncAwait(client.start());
            syncAwait(client.auth().signInWithPassword(u"ana@example.com"_s, u"correct horse battery"_s));
            QCOMPARE(m_secrets->secrets.keys(), QStringList{sessions->storeKey()});
        }
        platform::BackendClient restarted(config);
        syncAwait(restarted.start());
        QVERIFY(restarted.auth().session());
        QCOMPARE(restarted.auth().session()->user.email, u"ana@example.com"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(SecureSessionStoreTest)
#include "test_secure_session_store.moc"
