#include "platform/backend/backend_client.h"
#include "platform/backend/backend_errors.h"
#include "platform/net/http_client.h"
#include "tests/backend/local_backend.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/test_main.h"
#include "platform/crypto/totp.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;
using platform::AuthError;
using platform::BackendClient;
using test_support::LocalBackend;
using test_support::syncAwait;

namespace {

template<typename T>
AuthError authError(QCoro::Task<T> task)
{
    return test_support::errorOf<AuthError>(std::move(task)).value_or(AuthError(u"(no failure)"_s));
}

struct PageAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// A GET as a browser sends it, redirects not followed.
PageAnswer get(const QUrl &url)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("Location")};
}

} // namespace

// The backend client's authentication against tessaro-backend: every way in,
// the refresh, the second factor, with the accounts kept in the database.
class LocalAuthTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalBackend> m_backend;
    std::shared_ptr<test_support::MemorySessionStore> m_store;
    std::unique_ptr<BackendClient> m_client;

    BackendClient &newClient()
    {
        m_store = std::make_shared<test_support::MemorySessionStore>();
        m_client = std::make_unique<BackendClient>(
            test_support::backendConfig(m_backend->url(), m_backend->anonKey(), m_store));
        syncAwait(m_client->start());
        return *m_client;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<LocalBackend>(qEnvironmentVariable("TESSARO_TEST_PG_DIR"));
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_backend.reset();
    }

    void passwordSignInIssuesATokenTheRestAccepts()
    {
        BackendClient &client = newClient();
        syncAwait(client.auth().signInWithPassword(LocalBackend::email(u"owner_a"_s), LocalBackend::password(u"owner_a"_s)));
        const auto claims = platform::tokenClaims(client.auth().session()->accessToken);
        QVERIFY(claims);
        QCOMPARE(claims->value("sub"_L1).toString(),
                 m_backend->psql(u"select id from tests.people where name = 'owner_a'"_s));
        QCOMPARE(claims->value("role"_L1).toString(), u"authenticated"_s);
        QCOMPARE(claims->value("aal"_L1).toString(), u"aal1"_s);
        QCOMPARE(syncAwait(client.rpc(u"my_day"_s)).toObject().value("display_name"_L1).toString(), u"owner_a"_s);
    }

    void wrongPasswordsAndUnknownAddressesAreRefusedAlike_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << LocalBackend::email(u"owner_a"_s) << u"not-the-password"_s;
        QTest::newRow("unknown address") << u"nobody@test.local"_s << u"whatever-password"_s;
        QTest::newRow("quote in the address") << u"owner_a@test.local' --"_s << u"x"_s;
    }

    void wrongPasswordsAndUnknownAddressesAreRefusedAlike()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        const AuthError refused = authError(newClient().auth().signInWithPassword(email, password));
        QCOMPARE(refused.status(), std::optional<int>(400));
        QCOMPARE(refused.code(), u"invalid_credentials"_s);
    }

    void aRefreshTokenServesOnce()
    {
        BackendClient &client = newClient();
        syncAwait(client.auth().signInWithPassword(LocalBackend::email(u"seller_b"_s), LocalBackend::password(u"seller_b"_s)));
        const QString first = client.auth().session()->refreshToken;
        syncAwait(client.auth().refreshSession());
        QVERIFY(client.auth().session()->refreshToken != first);
        QCOMPARE(syncAwait(client.rpc(u"my_day"_s)).toObject().value("display_name"_L1).toString(), u"seller_b"_s);

        // The used one again (a stolen copy): refused.
        platform::HttpRequest request;
        request.method = "POST";
        request.url = QUrl(m_backend->url().toString() + u"/auth/v1/token?grant_type=refresh_token"_s);
        request.headers = {{"apikey", m_backend->anonKey().toUtf8()}, {"Content-Type", "application/json"}};
        request.body = "{\"refresh_token\":\"" + first.toUtf8() + "\"}";
        const platform::HttpAnswer answer = syncAwait(platform::httpExchange(request));
        QCOMPARE(answer.status, 400);
        QVERIFY(answer.body.contains("refresh_token_not_found"));

        // Signing out ends the session's refresh tokens.
        const QString last = client.auth().session()->refreshToken;
        syncAwait(client.auth().signOut());
        request.body = "{\"refresh_token\":\"" + last.toUtf8() + "\"}";
        QCOMPARE(syncAwait(platform::httpExchange(request)).status, 400);
    }

    void signUpWaitsForTheCodeWrittenToTheCodesFile()
    {
        BackendClient &client = newClient();
        const QString email = u"new.seller@test.local"_s;
        QCOMPARE(authError(client.auth().signUp(email, u"short"_s)).code(), u"weak_password"_s);
        const platform::SignUpResult result
            = syncAwait(client.auth().signUp(email, u"a long enough password"_s, {{u"full_name"_s, u"Νέα Πωλήτρια"_s}}));
        QVERIFY(!result.session);
        QCOMPARE(result.user.email, email);
        QCOMPARE(authError(client.auth().signInWithPassword(email, u"a long enough password"_s)).code(),
                 u"email_not_confirmed"_s);
        const QString code = m_backend->lastCode(email);
        QCOMPARE(code.size(), 6);
        QVERIFY(m_backend->log().contains(code));
        QCOMPARE(m_backend->psql(u"select count(*) from auth.local_email_codes where code_hash = '"_s + code + u'\''),
                 u"0"_s);
        QCOMPARE(authError(client.auth().verifyEmailCode(email, u"000000"_s == code ? u"111111"_s : u"000000"_s,
                                                         platform::OtpType::Signup))
                     .code(),
                 u"otp_expired"_s);
        syncAwait(client.auth().verifyEmailCode(email, code, platform::OtpType::Signup));
        QCOMPARE(client.auth().session()->user.userMetadata.value("full_name"_L1).toString(), u"Νέα Πωλήτρια"_s);
        // A code serves once.
        QCOMPARE(authError(newClient().auth().verifyEmailCode(email, code, platform::OtpType::Signup)).code(),
                 u"otp_expired"_s);
        QCOMPARE(authError(newClient().auth().signUp(email, u"a long enough password"_s)).code(),
                 u"user_already_exists"_s);
    }

    void anEmailCodeSignsIn()
    {
        BackendClient &client = newClient();
        QCOMPARE(authError(client.auth().sendEmailCode(u"nobody@test.local"_s)).status(), std::optional<int>(422));
        syncAwait(client.auth().sendEmailCode(LocalBackend::email(u"outsider"_s)));
        syncAwait(client.auth().verifyEmailCode(LocalBackend::email(u"outsider"_s),
                                                m_backend->lastCode(LocalBackend::email(u"outsider"_s)),
                                                platform::OtpType::Email));
        QCOMPARE(client.auth().session()->user.email, LocalBackend::email(u"outsider"_s));
    }

    void newPasswordTakesEffect()
    {
        BackendClient &client = newClient();
        syncAwait(client.auth().signInWithPassword(LocalBackend::email(u"seller_a"_s), LocalBackend::password(u"seller_a"_s)));
        syncAwait(client.auth().updatePassword(u"the seller's new password"_s));
        QCOMPARE(authError(newClient().auth().signInWithPassword(LocalBackend::email(u"seller_a"_s),
                                                                 LocalBackend::password(u"seller_a"_s)))
                     .code(),
                 u"invalid_credentials"_s);
        syncAwait(newClient().auth().signInWithPassword(LocalBackend::email(u"seller_a"_s),
                                                        u"the seller's new password"_s));
    }

    void browserSignInThroughTheLocalProviderPage()
    {
        BackendClient &client = newClient();
        const QUrl start = syncAwait(client.auth().authorizationUrl(u"google"_s, u"http://127.0.0.1:3459/auth/callback"_s));
        const PageAnswer page = get(start);
        QCOMPARE(page.status, 200);
        const QRegularExpressionMatch flow
            = QRegularExpression(uR"re(name="flow" value="([0-9a-f-]+)")re"_s).match(QString::fromUtf8(page.body));
        QVERIFY(flow.hasMatch());
        QUrl consent(m_backend->url().toString() + u"/auth/v1/authorize/consent"_s);
        consent.setQuery(QUrlQuery{{u"flow"_s, flow.captured(1)}, {u"email"_s, u"google.user@example.com"_s}});
        const PageAnswer redirect = get(consent);
        QCOMPARE(redirect.status, 302);
        const QUrl back(QString::fromUtf8(redirect.location));
        QCOMPARE(back.toString(QUrl::RemoveQuery), u"http://127.0.0.1:3459/auth/callback"_s);
        const QString code = QUrlQuery(back).queryItemValue(u"code"_s);
        QVERIFY(!code.isEmpty());
        // The consent of one flow gives one code.
        QCOMPARE(get(consent).status, 404);

        // Another client's verifier does not match the challenge.
        auto otherStore = std::make_shared<test_support::MemorySessionStore>();
        BackendClient other(test_support::backendConfig(m_backend->url(), m_backend->anonKey(), otherStore));
        syncAwait(other.start());
        syncAwait(other.auth().authorizationUrl(u"google"_s, u"http://127.0.0.1/cb"_s));
        QCOMPARE(authError(other.auth().exchangeCodeForSession(code)).code(), u"bad_code_verifier"_s);

        QUrl again = start;
        QUrlQuery query(again);
        query.removeAllQueryItems(u"redirect_to"_s);
        query.addQueryItem(u"redirect_to"_s, u"https://evil.example/steal"_s);
        again.setQuery(query);
        QCOMPARE(get(again).status, 400);

        // A refused try used the code up; a new flow signs in.
        const QUrl second = syncAwait(client.auth().authorizationUrl(u"google"_s, u"http://127.0.0.1:3459/cb"_s));
        const QString secondFlow = QRegularExpression(uR"re(name="flow" value="([0-9a-f-]+)")re"_s)
                                       .match(QString::fromUtf8(get(second).body))
                                       .captured(1);
        consent.setQuery(QUrlQuery{{u"flow"_s, secondFlow}, {u"email"_s, u"google.user@example.com"_s}});
        const QUrl secondBack(QString::fromUtf8(get(consent).location));
        syncAwait(client.auth().exchangeCodeForSession(QUrlQuery(secondBack).queryItemValue(u"code"_s)));
        QCOMPARE(client.auth().session()->user.email, u"google.user@example.com"_s);
    }

    void aTotpFactorRaisesTheSessionToAal2()
    {
        BackendClient &client = newClient();
        syncAwait(client.auth().signInWithPassword(LocalBackend::email(u"admin_mfa"_s), LocalBackend::password(u"admin_mfa"_s)));
        const platform::TotpEnrollment enrolled = syncAwait(client.auth().enrollTotp(u"Τηλέφωνο"_s, u"Tessaro"_s));
        QVERIFY(enrolled.uri.startsWith(u"otpauth://totp/"_s));
        const QByteArray key = platform::fromBase32(enrolled.secret);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString wrong = platform::totpCode(key, now - 3600);
        QCOMPARE(authError(client.auth().challengeAndVerify(enrolled.factorId, wrong)).code(),
                 u"mfa_verification_failed"_s);
        syncAwait(client.auth().challengeAndVerify(enrolled.factorId, platform::totpCode(key, now)));
        QCOMPARE(platform::tokenClaims(client.auth().session()->accessToken)->value("aal"_L1).toString(), u"aal2"_s);
        const QList<platform::BackendFactor> factors = syncAwait(client.auth().listFactors());
        QCOMPARE(factors.size(), 1);
        QVERIFY(factors.first().verified());
        // Another user cannot challenge the factor.
        BackendClient &stranger = newClient();
        syncAwait(stranger.auth().signInWithPassword(LocalBackend::email(u"outsider"_s), LocalBackend::password(u"outsider"_s)));
        QCOMPARE(authError(stranger.auth().challengeAndVerify(enrolled.factorId, u"123456"_s)).status(),
                 std::optional<int>(404));
    }
};

TESSARO_TEST_MAIN(LocalAuthTest)
#include "test_local_auth.moc"
