// The Microsoft sign-in on a loopback redirect against a stand-in identity
// platform and a test browser: the authorize address, PKCE, the state check,
// refused consent, the wait's time-out; and the token refresh.
#include "order_intake/mail/ms_loopback.h"
#include "tests/order_intake/mail/test_browser.h"
#include "tests/support/coro_wait.h"
#include "platform/errors/app_error.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

const QByteArray tokenPath = "/common/oauth2/v2.0/token";
const QString notCompleted = u"Η σύνδεση με τη Microsoft δεν ολοκληρώθηκε (έκλεισε η σελίδα ή άργησε)."_s;
const QString closingLine = u"Μπορείτε να κλείσετε αυτή τη σελίδα και να γυρίσετε στο Tallibo."_s;

HttpStandIn::Reply tokens(const QJsonObject &members, int status = 200)
{
    return HttpStandIn::Reply::json(QJsonDocument(members), status);
}


bool portIsClosed(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return !probe.waitForConnected(2000);
}

QString queryValue(const QByteArray &form, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(form)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

Q_DECLARE_METATYPE(HttpStandIn::Reply)

class MsLoopbackTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HttpStandIn> m_identity;

    MicrosoftService service(TestBrowser &browser) const
    {
        MicrosoftService service;
        service.identity = m_identity->url();
        service.graph = m_identity->url(u"/v1.0"_s);
        service.requestTimeout = std::chrono::milliseconds(300);
        service.openUrl = browser.launcher();
        return service;
    }

private Q_SLOTS:
    void init() { m_identity = std::make_unique<HttpStandIn>(); }

    void signInRedeemsTheCode_data()
    {
        QTest::addColumn<QString>("stray");
        QTest::newRow("page icon") << u"/favicon.ico"_s;
        QTest::newRow("wrong state") << u"/?code=stolen&state=forged"_s;
    }

    void signInRedeemsTheCode()
    {
        QFETCH(QString, stray);
        m_identity->on("POST", tokenPath,
                       tokens({{u"access_token"_s, u"A1"_s},
                               {u"refresh_token"_s, u"R1"_s},
                               {u"expires_in"_s, 3599},
                               {u"token_type"_s, u"Bearer"_s}}));
        TestBrowser browser({stray, u"/?code=C0DE%2B1&state={state}&session_state=x"_s});
        const QDateTime before = QDateTime::currentDateTime();
        const MicrosoftTokens result =
            syncAwait(loopbackSignIn(u"client-1"_s, signInScopes(), service(browser)));
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(result.accessToken, u"A1"_s);
        QCOMPARE(result.refreshToken, std::optional<QString>(u"R1"_s));
        QVERIFY(result.expiry >= before.addSecs(3599) && result.expiry <= after.addSecs(3599));

        // The authorize address, its parameters in order.
        QCOMPARE(browser.authorize.path(), u"/common/oauth2/v2.0/authorize"_s);
        QStringList names;
        for (const auto &[name, value] : QUrlQuery(browser.authorize).queryItems())
            names.append(name);
        QCOMPARE(names, (QStringList{u"client_id"_s, u"response_type"_s, u"redirect_uri"_s, u"scope"_s, u"state"_s,
                                     u"code_challenge"_s, u"code_challenge_method"_s, u"prompt"_s}));
        const quint16 port = browser.listenerPort();
        const QString redirect = u"http://localhost:"_s + QString::number(port);
        QCOMPARE(browser.parameter(u"client_id"_s), u"client-1"_s);
        QCOMPARE(browser.parameter(u"response_type"_s), u"code"_s);
        QCOMPARE(browser.parameter(u"redirect_uri"_s), redirect);
        QCOMPARE(browser.parameter(u"scope"_s), u"openid profile offline_access User.Read Mail.Read Mail.Send"_s);
        QCOMPARE(browser.parameter(u"state"_s).size(), 11);
        QCOMPARE(browser.parameter(u"code_challenge_method"_s), u"S256"_s);
        QCOMPARE(browser.parameter(u"prompt"_s), u"select_account"_s);

        // The code is redeemed with the verifier whose SHA-256 is the challenge.
        const QList<HttpStandIn::Request> redeemed = m_identity->requestsTo("POST", tokenPath);
        QCOMPARE(redeemed.size(), 1);
        QCOMPARE(redeemed[0].header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const QByteArray form = redeemed[0].body;
        QCOMPARE(queryValue(form, u"client_id"_s), u"client-1"_s);
        QCOMPARE(queryValue(form, u"grant_type"_s), u"authorization_code"_s);
        QCOMPARE(queryValue(form, u"code"_s), u"C0DE+1"_s);
        QCOMPARE(queryValue(form, u"redirect_uri"_s), redirect);
        QCOMPARE(queryValue(form, u"scope"_s), browser.parameter(u"scope"_s));
        const QString verifier = queryValue(form, u"code_verifier"_s);
        QCOMPARE(verifier.size(), 43);
        const QByteArray challenge = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QCOMPARE(challenge.size(), 43);
        QCOMPARE(browser.parameter(u"code_challenge"_s), QString::fromLatin1(challenge));

        // The browser saw 404 for the stray request, then the result page.
        QTRY_COMPARE(browser.pages.size(), 2);
        QCOMPARE(browser.pages[0].status, 404);
        QCOMPARE(browser.pages[0].body, QString());
        QCOMPARE(browser.pages[1].status, 200);
        QCOMPARE(browser.pages[1].contentType, QByteArray("text/html; charset=utf-8"));
        QVERIFY(browser.pages[1].body.contains(u"<title>Tallibo</title>"_s));
        QVERIFY(browser.pages[1].body.contains(u"<h2>✔ Συνδεθήκατε</h2>"_s));
        QVERIFY(browser.pages[1].body.contains(closingLine));
        QVERIFY(portIsClosed(port));
    }

    void refusedConsent_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("failure");
        QTest::newRow("with description")
            << u"/?error=access_denied&error_description=The+user+declined%20consent.&state={state}"_s
            << u"Η Microsoft δεν έδωσε σύνδεση: The user declined consent."_s;
        QTest::newRow("error only") << u"/?error=access_denied&state={state}"_s
                                    << u"Η Microsoft δεν έδωσε σύνδεση: access_denied"_s;
        QTest::newRow("nothing") << u"/?state={state}"_s << u"Η Microsoft δεν έδωσε σύνδεση: άγνωστο σφάλμα"_s;
    }

    void refusedConsent()
    {
        QFETCH(QString, target);
        QFETCH(QString, failure);
        TestBrowser browser({target});
        QCOMPARE(failureOf(loopbackSignIn(u"client-1"_s, signInScopes(), service(browser))), failure);
        QTRY_COMPARE(browser.pages.size(), 1);
        QCOMPARE(browser.pages[0].status, 200);
        QVERIFY(browser.pages[0].body.contains(u"<h2>Η σύνδεση δεν έγινε</h2>"_s));
        QVERIFY(m_identity->requests().isEmpty());
        QVERIFY(portIsClosed(browser.listenerPort()));
    }

    void unansweredSignInStops()
    {
        TestBrowser browser({});
        MicrosoftService quick = service(browser);
        quick.signInWait = std::chrono::milliseconds(200);
        QCOMPARE(failureOf(loopbackSignIn(u"client-1"_s, signInScopes(), quick)), notCompleted);
        QVERIFY(portIsClosed(browser.listenerPort()));
    }

    void browserThatCannotOpenStops()
    {
        TestBrowser browser({});
        MicrosoftService service = this->service(browser);
        service.openUrl = [](const QUrl &) { return false; };
        QCOMPARE(failureOf(loopbackSignIn(u"client-1"_s, signInScopes(), service)), notCompleted);
    }

    void refreshSendsTheRefreshToken()
    {
        m_identity->on("POST", tokenPath, tokens({{u"access_token"_s, u"A2"_s}}));
        TestBrowser unused({});
        const QDateTime before = QDateTime::currentDateTime();
        const MicrosoftTokens result =
            syncAwait(loopbackRefresh(u"client-1"_s, u"R 1&x"_s, sendingScopes(), service(unused)));
        QCOMPARE(result.accessToken, u"A2"_s);
        QCOMPARE(result.refreshToken, std::nullopt);
        QVERIFY(result.expiry >= before.addSecs(3600));
        const QByteArray form = m_identity->requestsTo("POST", tokenPath).value(0).body;
        QCOMPARE(queryValue(form, u"client_id"_s), u"client-1"_s);
        QCOMPARE(queryValue(form, u"grant_type"_s), u"refresh_token"_s);
        QCOMPARE(queryValue(form, u"refresh_token"_s), u"R 1&x"_s);
        QCOMPARE(queryValue(form, u"scope"_s), u"Mail.Send"_s);
    }

    void refusedTokenRequests_data()
    {
        QTest::addColumn<HttpStandIn::Reply>("reply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("description")
            << tokens({{u"error"_s, u"invalid_grant"_s}, {u"error_description"_s, u"AADSTS70008: expired"_s}}, 400)
            << u"Microsoft: AADSTS70008: expired"_s;
        QTest::newRow("error only") << tokens({{u"error"_s, u"invalid_client"_s}}, 401)
                                    << u"Microsoft: invalid_client"_s;
        QTest::newRow("not json") << HttpStandIn::Reply::text(502, "<html>bad gateway</html>") << u"Microsoft: 502"_s;
        QTest::newRow("no access token") << tokens({{u"refresh_token"_s, u"R"_s}}) << u"Microsoft: 200"_s;
        QTest::newRow("time-out") << HttpStandIn::Reply::silence() << u"Η Microsoft άργησε πολύ να απαντήσει."_s;
        QTest::newRow("an answer that trickles past the time-out")
            << HttpStandIn::Reply::trickle(QJsonDocument(QJsonObject{{u"access_token"_s, u"A"_s}}).toJson(), 50)
            << u"Η Microsoft άργησε πολύ να απαντήσει."_s;
    }

    void refusedTokenRequests()
    {
        QFETCH(HttpStandIn::Reply, reply);
        QFETCH(QString, failure);
        m_identity->on("POST", tokenPath, reply);
        TestBrowser unused({});
        QCOMPARE(failureOf(loopbackRefresh(u"client-1"_s, u"R"_s, readingScopes(), service(unused)),
                           test_support::timeOutEndsWithin),
                 failure);
    }
};

TESSARO_TEST_GUILESS_MAIN(MsLoopbackTest)
#include "test_ms_loopback.moc"
