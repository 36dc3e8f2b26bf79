#include "platform/backend/backend_client.h"
#include "platform/backend/backend_errors.h"
#include "tests/support/backend_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/network.h"
#include "platform/crypto/totp.h"
#include "tests/support/test_main.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::AuthError;
using platform::AuthEvent;
using platform::BackendClient;
using test_support::BackendStandIn;
using test_support::syncAwait;

Q_DECLARE_METATYPE(platform::AuthEvent)
Q_DECLARE_METATYPE(test_support::HttpStandIn::Reply)

namespace {

const QString email = u"ana@example.com"_s;
const QString password = u"correct horse battery"_s;

template<typename T>
AuthError authErrorOf(QCoro::Task<T> task)
{
    return test_support::errorOf<AuthError>(std::move(task)).value_or(AuthError(u"(no failure)"_s));
}

} // namespace

// Every sign-in path of the backend client against the stand-in backend, the
// session's refresh and its keeping in the session store.
class BackendAuthTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BackendStandIn> m_backend;
    std::shared_ptr<test_support::MemorySessionStore> m_store;
    std::unique_ptr<BackendClient> m_client;
    QList<AuthEvent> m_events;

    // A started client over the store (a fresh one when none is given).
    void startClient(std::shared_ptr<test_support::MemorySessionStore> store = {}, QUrl url = {})
    {
        m_store = store ? std::move(store) : std::make_shared<test_support::MemorySessionStore>();
        m_client = std::make_unique<BackendClient>(
            test_support::backendConfig(url.isEmpty() ? m_backend->url() : url, m_backend->anonKey(), m_store));
        m_events.clear();
        connect(&m_client->auth(), &platform::BackendAuth::authStateChanged, this,
                [this](AuthEvent event) { m_events.append(event); });
        syncAwait(m_client->start());
    }

    const platform::BackendAuth &auth() const { return m_client->auth(); }

    QJsonObject storedSession() const
    {
        return m_store->session ? QJsonDocument::fromJson(m_store->session->toUtf8()).object() : QJsonObject();
    }

    int requestsTo(const QByteArray &target) const
    {
        int count = 0;
        for (const auto &request : m_backend->http().requests())
            count += request.target == target ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<BackendStandIn>();
        m_backend->addUser(email, password, {u"t1"_s});
        m_backend->addTable(u"areas"_s, {}, {{{u"id"_s, u"a1"_s}, {u"name"_s, u"Αθήνα"_s}}});
        startClient();
    }

    void cleanup()
    {
        m_client.reset();
        m_backend.reset();
    }

    void totpFollowsTheReferenceVectors_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        QTest::newRow("59") << qint64(59) << u"94287082"_s;
        QTest::newRow("1111111109") << qint64(1111111109) << u"07081804"_s;
        QTest::newRow("1234567890") << qint64(1234567890) << u"89005924"_s;
        QTest::newRow("20000000000") << qint64(20000000000) << u"65353130"_s;
    }

    void totpFollowsTheReferenceVectors()
    {
        QFETCH(qint64, time);
        QFETCH(QString, code);
        const QByteArray key = "12345678901234567890";
        QCOMPARE(platform::totpCode(key, time, 8), code);
        QCOMPARE(platform::fromBase32(platform::base32(key)), key);
    }

    void startsWithoutSession()
    {
        QCOMPARE(m_store->initialized, 1);
        QVERIFY(!auth().session());
        QCOMPARE(m_events, QList<AuthEvent>{AuthEvent::InitialSession});
    }

    void passwordSignIn()
    {
        syncAwait(m_client->auth().signInWithPassword(email, password));
        QVERIFY(auth().session());
        QCOMPARE(auth().userId(), m_backend->user(email)->id);
        QCOMPARE(m_events.last(), AuthEvent::SignedIn);
        // The session lives in the store, as the server gave it.
        QCOMPARE(storedSession().value("access_token"_L1).toString(), auth().session()->accessToken);
        QCOMPARE(storedSession().value("refresh_token"_L1).toString(), auth().session()->refreshToken);
        const auto levels = platform::assuranceLevels(*auth().session());
        QCOMPARE(levels.current, u"aal1"_s);
        QCOMPARE(levels.next, u"aal1"_s);
        // Requests carry the user's token.
        syncAwait(m_client->from(u"areas"_s).select().run());
        QCOMPARE(m_backend->http().requests().last().header("authorization"),
                 "Bearer " + auth().session()->accessToken.toLatin1());
    }

    void refusedSignIns_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong password") << u"wrong"_s << true << u"Invalid login credentials"_s
                                        << u"invalid_credentials"_s;
        QTest::newRow("unconfirmed") << password << false << u"Email not confirmed"_s << u"email_not_confirmed"_s;
    }

    void refusedSignIns()
    {
        QFETCH(QString, password);
        QFETCH(bool, confirmed);
        QFETCH(QString, message);
        QFETCH(QString, code);
        m_backend->user(email)->confirmed = confirmed;
        const AuthError error = authErrorOf(m_client->auth().signInWithPassword(email, password));
        QCOMPARE(error.message(), message);
        QCOMPARE(error.status(), 400);
        QCOMPARE(error.code(), code);
        QVERIFY(!auth().session());
        QVERIFY(!m_store->session);
    }

    void signUp()
    {
        // A new address waits for its code; the name goes with it.
        const auto waiting = syncAwait(m_client->auth().signUp(u"new@example.com"_s, password,
                                                               {{u"full_name"_s, u"Νέα Χρήστρια"_s}}));
        QVERIFY(!waiting.session);
        QVERIFY(!waiting.user.identities.isEmpty());
        QCOMPARE(waiting.user.userMetadata.value("full_name"_L1).toString(), u"Νέα Χρήστρια"_s);
        QVERIFY(!auth().session());
        QCOMPARE(m_backend->lastCode(u"new@example.com"_s).size(), 6);

        // An address that has an account gets a user without identities; no name sends no data.
        const auto taken = syncAwait(m_client->auth().signUp(email, password));
        QVERIFY(!taken.session);
        QVERIFY(taken.user.identities.isEmpty());
        QVERIFY(!m_backend->http().requests().last().body.contains("\"data\""));

        const AuthError weak = authErrorOf(m_client->auth().signUp(u"short@example.com"_s, u"short"_s));
        QCOMPARE(weak.status(), 422);
        QVERIFY(weak.message().contains(u"Password should be"_s));

        // Without confirmation the answer is a session.
        m_backend->setSignUpConfirmation(false);
        const auto signedUp = syncAwait(m_client->auth().signUp(u"open@example.com"_s, password));
        QVERIFY(signedUp.session);
        QCOMPARE(auth().session()->user.email, u"open@example.com"_s);
        QCOMPARE(m_events.last(), AuthEvent::SignedIn);
    }

    void emailCodes()
    {
        syncAwait(m_client->auth().signUp(u"new@example.com"_s, password));
        syncAwait(m_client->auth().resendSignUpCode(u"new@example.com"_s));
        QCOMPARE(m_backend->http().requests().last().body, QByteArray(R"({"type":"signup","email":"new@example.com"})"));
        const QString second = m_backend->lastCode(u"new@example.com"_s);

        const AuthError wrong = authErrorOf(m_client->auth().verifyEmailCode(
            u"new@example.com"_s, second == u"000000"_s ? u"111111"_s : u"000000"_s, platform::OtpType::Signup));
        QCOMPARE(wrong.status(), 403);
        QVERIFY(!auth().session());

        syncAwait(m_client->auth().verifyEmailCode(u"new@example.com"_s, second, platform::OtpType::Signup));
        QVERIFY(auth().session());
        QCOMPARE(m_events.last(), AuthEvent::SignedIn);
        QCOMPARE(platform::tokenClaims(auth().session()->accessToken)->value("role"_L1).toString(),
                 u"authenticated"_s);
    }

    void passwordResetThroughACode()
    {
        syncAwait(m_client->auth().sendEmailCode(email));
        syncAwait(m_client->auth().verifyEmailCode(email, m_backend->lastCode(email), platform::OtpType::Email));
        syncAwait(m_client->auth().updatePassword(u"a brand new password"_s));
        QCOMPARE(m_events.last(), AuthEvent::UserUpdated);
        syncAwait(m_client->auth().signOut());
        syncAwait(m_client->auth().signInWithPassword(email, u"a brand new password"_s));
        QVERIFY(auth().session());

        // Codes go only to existing accounts; a code too soon is refused.
        QCOMPARE(authErrorOf(m_client->auth().sendEmailCode(u"nobody@example.com"_s)).status(), 422);
        m_backend->setCodeCooldown(60);
        m_backend->addUser(u"busy@example.com"_s, password);
        syncAwait(m_client->auth().sendEmailCode(u"busy@example.com"_s));
        QCOMPARE(authErrorOf(m_client->auth().sendEmailCode(u"busy@example.com"_s)).status(), 429);
    }

    void browserSignInWithPkce()
    {
        const QUrl address = syncAwait(
            m_client->auth().authorizationUrl(u"google"_s, u"http://127.0.0.1:3459/auth/callback"_s));
        const QUrlQuery query(address);
        QCOMPARE(address.path(), u"/auth/v1/authorize"_s);
        QCOMPARE(query.queryItemValue(u"provider"_s), u"google"_s);
        QCOMPARE(query.queryItemValue(u"redirect_to"_s, QUrl::FullyDecoded), u"http://127.0.0.1:3459/auth/callback"_s);
        QCOMPARE(query.queryItemValue(u"flow_type"_s), u"pkce"_s);
        QCOMPARE(query.queryItemValue(u"code_challenge_method"_s), u"s256"_s);
        QCOMPARE(m_store->secrets.size(), 1);

        const QString code = m_backend->approveAuthorization(address, u"google.user@example.com"_s);
        QVERIFY(!code.isEmpty());
        syncAwait(m_client->auth().exchangeCodeForSession(code));
        QCOMPARE(auth().session()->user.email, u"google.user@example.com"_s);
        QCOMPARE(m_events.last(), AuthEvent::SignedIn);
        // A verifier serves one exchange.
        QVERIFY(m_store->secrets.isEmpty());
        const qsizetype sent = m_backend->http().requests().size();
        QVERIFY(!authErrorOf(m_client->auth().exchangeCodeForSession(code)).message().isEmpty());
        QCOMPARE(m_backend->http().requests().size(), sent);

        // A code whose challenge is not the stored verifier's is refused.
        const QUrl first = syncAwait(m_client->auth().authorizationUrl(u"google"_s, u"http://127.0.0.1/cb"_s));
        syncAwait(m_client->auth().authorizationUrl(u"google"_s, u"http://127.0.0.1/cb"_s));
        const AuthError mismatch = authErrorOf(
            m_client->auth().exchangeCodeForSession(m_backend->approveAuthorization(first, u"x@example.com"_s)));
        QCOMPARE(mismatch.status(), 400);
    }

    void expiredStoredSessionIsRefreshedAtStart()
    {
        m_backend->setTokenLifetime(0);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        const QString expired = auth().session()->accessToken;
        m_backend->setTokenLifetime(3600);

        startClient(m_store);
        QVERIFY(auth().session());
        QVERIFY(auth().session()->accessToken != expired);
        QCOMPARE(m_events, (QList<AuthEvent>{AuthEvent::TokenRefreshed, AuthEvent::InitialSession}));
        QCOMPARE(storedSession().value("access_token"_L1).toString(), auth().session()->accessToken);
        QCOMPARE(syncAwait(m_client->from(u"areas"_s).select().run()).toArray().size(), 1);
    }

    void expiredTokenIsRefreshedOnceBeforeRequests()
    {
        m_backend->setTokenLifetime(0);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        m_backend->setTokenLifetime(3600);
        // Two requests at once share one refresh (the refresh token is used up by it).
        auto first = m_client->from(u"areas"_s).select().run();
        auto second = m_client->from(u"areas"_s).select().run();
        QCOMPARE(syncAwait(std::move(first)).toArray().size(), 1);
        QCOMPARE(syncAwait(std::move(second)).toArray().size(), 1);
        QCOMPARE(requestsTo("/auth/v1/token?grant_type=refresh_token"), 1);
        QCOMPARE(m_events.last(), AuthEvent::TokenRefreshed);
    }

    void tokenIsRenewedBeforeItExpires()
    {
        m_backend->setTokenLifetime(2);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        const QString first = auth().session()->accessToken;
        m_backend->setTokenLifetime(3600);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.last(), AuthEvent::TokenRefreshed, 5000);
        QVERIFY(auth().session()->accessToken != first);
    }

    // A short-lived token is renewed half-way through its life, well before its end.
    void tokenIsRenewedWithAMargin()
    {
        m_backend->setTokenLifetime(8);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        QElapsedTimer clock;
        clock.start();
        m_backend->setTokenLifetime(3600);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.last(), AuthEvent::TokenRefreshed, 12000);
        // Due after 4 s; the token ends after 8 s.
        QVERIFY2(clock.elapsed() >= 2000 && clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
    }

    void refreshFailures_data()
    {
        QTest::addColumn<test_support::HttpStandIn::Reply>("reply");
        QTest::addColumn<int>("times"); // the client's network layer tries a dropped request again
        QTest::addColumn<bool>("kept");
        using Reply = test_support::HttpStandIn::Reply;
        QTest::newRow("server fault")
            << Reply::json(QJsonDocument(QJsonObject{{u"code"_s, 500}, {u"msg"_s, u"boom"_s}}), 500) << 1 << true;
        QTest::newRow("unavailable") << Reply::text(503, "upstream down") << 1 << true;
        QTest::newRow("dropped connection") << Reply::drop() << 2 << true;
        QTest::newRow("invalid refresh token")
            << Reply::json(QJsonDocument(QJsonObject{{u"error"_s, u"invalid_grant"_s},
                                                     {u"error_description"_s, u"Invalid Refresh Token"_s}}),
                           400)
            << 1 << false;
    }

    // Only a refused refresh token signs out; a server fault or a lost
    // connection keeps the session, and the next request tries again.
    void refreshFailures()
    {
        QFETCH(test_support::HttpStandIn::Reply, reply);
        QFETCH(int, times);
        QFETCH(bool, kept);
        m_backend->setTokenLifetime(0);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        m_backend->setTokenLifetime(3600);
        for (int i = 0; i < times; ++i)
            m_backend->replyOnce("POST", "/auth/v1/token", reply);
        m_events.clear();
        QVERIFY(test_support::errorOf<platform::BackendError>(m_client->from(u"areas"_s).select().run()));
        if (!kept) {
            QVERIFY(!auth().session());
            QVERIFY(!m_store->session);
            QCOMPARE(m_events, QList<AuthEvent>{AuthEvent::SignedOut});
            return;
        }
        QVERIFY(auth().session());
        QVERIFY(m_store->session);
        QVERIFY(m_events.isEmpty());
        QCOMPARE(syncAwait(m_client->from(u"areas"_s).select().run()).toArray().size(), 1);
        QCOMPARE(m_events, QList<AuthEvent>{AuthEvent::TokenRefreshed});
    }

    void oneRefreshForCallersAtOnce_data()
    {
        QTest::addColumn<bool>("request"); // the second caller is a request, not a refresh
        QTest::newRow("two refreshes") << false;
        QTest::newRow("a refresh and a request") << true;
    }

    void oneRefreshForCallersAtOnce()
    {
        QFETCH(bool, request);
        m_backend->setTokenLifetime(0);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        m_backend->setTokenLifetime(3600);
        const int before = requestsTo("/auth/v1/token?grant_type=refresh_token");
        auto first = m_client->auth().refreshSession();
        if (request) {
            QCOMPARE(syncAwait(m_client->from(u"areas"_s).select().run()).toArray().size(), 1);
        } else {
            syncAwait(m_client->auth().refreshSession());
        }
        syncAwait(std::move(first));
        QCOMPARE(requestsTo("/auth/v1/token?grant_type=refresh_token"), before + 1);
        QVERIFY(auth().session());
        QCOMPARE(m_events.count(AuthEvent::TokenRefreshed), 1);
    }

    // A token issued already expired, or for thirty days: no refresh follows
    // on its own, and the timer takes the wait.
    void oddLifetimesScheduleNoRefresh_data()
    {
        QTest::addColumn<int>("lifetime");
        QTest::newRow("none") << 0;
        QTest::newRow("thirty days") << 30 * 24 * 3600;
    }

    void oddLifetimesScheduleNoRefresh()
    {
        QFETCH(int, lifetime);
        QTest::failOnWarning(QRegularExpression(u"negative interval"_s));
        m_backend->setTokenLifetime(lifetime);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        QTest::qWait(1500);
        QCOMPARE(requestsTo("/auth/v1/token?grant_type=refresh_token"), 0);
    }

    void refusedRefreshEndsTheSession()
    {
        m_backend->setTokenLifetime(0);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        const std::optional<QString> used = m_store->session;
        // The stored refresh token is used up by another refresh.
        syncAwait(m_client->auth().refreshSession());
        m_store->session = used;

        startClient(m_store);
        QVERIFY(!auth().session());
        QVERIFY(!m_store->session);
        QCOMPARE(m_events, (QList<AuthEvent>{AuthEvent::SignedOut, AuthEvent::InitialSession}));
    }

    void sessionIsKeptWhileTheServerIsAway()
    {
        m_backend->setTokenLifetime(0);
        syncAwait(m_client->auth().signInWithPassword(email, password));
        QUrl away(u"http://127.0.0.1"_s);
        away.setPort(test_support::freeTcpPort());
        startClient(m_store, away);
        QVERIFY(auth().session());
        QVERIFY(m_store->session);
        QCOMPARE(m_events, QList<AuthEvent>{AuthEvent::InitialSession});
    }

    void signOut()
    {
        syncAwait(m_client->auth().signInWithPassword(email, password));
        QCOMPARE(m_backend->liveRefreshTokens(), 1);
        syncAwait(m_client->auth().signOut());
        QVERIFY(!auth().session());
        QVERIFY(!m_store->session);
        QCOMPARE(m_events.last(), AuthEvent::SignedOut);
        QCOMPARE(m_backend->liveRefreshTokens(), 0);
        syncAwait(m_client->from(u"areas"_s).select().run());
        QCOMPARE(m_backend->http().requests().last().header("authorization"), "Bearer " + m_backend->anonKey().toLatin1());
    }

    void secondFactor()
    {
        syncAwait(m_client->auth().signInWithPassword(email, password));
        QVERIFY(syncAwait(m_client->auth().listFactors()).isEmpty());
        const auto enrolled = syncAwait(m_client->auth().enrollTotp(u"Prospira 1700000000000"_s, u"Corvana Prospira"_s));
        QVERIFY(!enrolled.secret.isEmpty());
        QVERIFY(enrolled.uri.startsWith(u"otpauth://totp/"_s));
        // An unverified factor raises nothing.
        QCOMPARE(platform::assuranceLevels(*auth().session()).next, u"aal1"_s);

        const QByteArray key = platform::fromBase32(enrolled.secret);
        const QString code = platform::totpCode(key, QDateTime::currentSecsSinceEpoch());
        const QString wrongCode = code == u"000000"_s ? u"111111"_s : u"000000"_s;
        QCOMPARE(authErrorOf(m_client->auth().challengeAndVerify(enrolled.factorId, wrongCode)).status(), 422);
        syncAwait(m_client->auth().challengeAndVerify(enrolled.factorId, code));
        QCOMPARE(m_events.last(), AuthEvent::MfaChallengeVerified);
        auto levels = platform::assuranceLevels(*auth().session());
        QCOMPARE(levels.current, u"aal2"_s);
        QCOMPARE(levels.next, u"aal2"_s);
        const auto factors = syncAwait(m_client->auth().listFactors());
        QCOMPARE(factors.size(), 1);
        QVERIFY(factors.first().verified());

        // The next password sign-in is at aal1 with aal2 to reach.
        syncAwait(m_client->auth().signOut());
        syncAwait(m_client->auth().signInWithPassword(email, password));
        levels = platform::assuranceLevels(*auth().session());
        QCOMPARE(levels.current, u"aal1"_s);
        QCOMPARE(levels.next, u"aal2"_s);
    }

    void storeFailuresFailTheSignIn()
    {
        m_store->failing = true;
        try {
            syncAwait(m_client->auth().signInWithPassword(email, password));
            QFAIL("no failure");
        } catch (const platform::SecretStoreError &) {
        }
        QVERIFY(!auth().session());
        QVERIFY(!m_events.contains(AuthEvent::SignedIn));
    }

    void unreadableTokensHaveNoClaims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("two parts") << u"a.b"_s;
        QTest::newRow("not base64") << u"a.!!!.c"_s;
        QTest::newRow("not an object") << u"a."_s + QString::fromLatin1(QByteArray("[1]").toBase64()) + u".c"_s;
        QTest::newRow("not UTF-8") << u"a."_s + QString::fromLatin1(QByteArray("\xff\xfe").toBase64()) + u".c"_s;
    }

    void unreadableTokensHaveNoClaims()
    {
        QFETCH(QString, token);
        QVERIFY(!platform::tokenClaims(token));
    }
};

TESSARO_TEST_GUILESS_MAIN(BackendAuthTest)
#include "test_backend_auth.moc"
