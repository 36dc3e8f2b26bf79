#include "order_intake/app/account_client.h"
#include "order_intake/app/state.h"
#include "order_intake/mail/service_call.h"
#include "platform/auth/pkce.h"
#include "tests/order_intake/app/account_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::HttpStandIn;
using test_support::syncAwait;

namespace {

const QString wrongLogin = u"Λάθος email ή κωδικός."_s;
const QString retryLater = u"Η σύνδεση δεν ολοκληρώθηκε. Δοκιμάστε ξανά αργότερα."_s;
const QString noAccount = u"Δεν βρέθηκε λογαριασμός με αυτό το email."_s;
const QString badCode = u"Ο κωδικός δεν είναι σωστός ή έχει λήξει. Ζητήστε νέο κωδικό."_s;
const QString shortPassword = u"Ο κωδικός πρέπει να έχει τουλάχιστον 12 χαρακτήρες."_s;
const QString googleTimedOut = u"Έληξε ο χρόνος αναμονής για τη σύνδεση με Google."_s;
const QString googleCancelled = u"Η σύνδεση με Google ακυρώθηκε."_s;
const QString invalidSession = u"Ο server δεν επέστρεψε έγκυρη σύνδεση."_s;

QJsonObject tokenReply(const QString &access = u"acc-9"_s)
{
    return {{u"access_token"_s, access},
            {u"refresh_token"_s, u"ref-9"_s},
            {u"expires_in"_s, 3600},
            {u"user"_s, QJsonObject{{u"email"_s, u"owner@company.gr"_s}}}};
}

HttpStandIn::Reply statusReply(int status)
{
    return status == 200 ? HttpStandIn::Reply::json(QJsonDocument(tokenReply()))
                         : HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"msg"_s, u"refused"_s}}), status);
}

// Plays the browser of a Google sign-in: once the authorize address is
// launched, it sends each raw request target to the loopback listener named by
// the address's "redirect_to", one connection after the other, without waiting
// for answers. "{state}" in a target stands for the state of the redirect.
class CallbackBrowser : public QObject
{
public:
    explicit CallbackBrowser(QStringList targets)
        : m_targets(std::move(targets))
    {
    }

    UrlLauncher launcher()
    {
        return [this](const QUrl &address) {
            authorize = address;
            QTimer::singleShot(0, this, [this] { send(0); });
            return true;
        };
    }

    QString parameter(const QString &name) const
    {
        return QUrlQuery(authorize).queryItemValue(name, QUrl::FullyDecoded);
    }

    QUrl redirect() const { return QUrl(parameter(u"redirect_to"_s)); }

    QUrl authorize;
    QByteArray lastAnswer; // everything the listener sent on the last connection

private:
    void send(qsizetype index)
    {
        if (index >= m_targets.size())
            return;
        QString target = m_targets[index];
        target.replace(u"{state}"_s, QUrlQuery(redirect()).queryItemValue(u"state"_s));
        auto *socket = new QTcpSocket(this);
        const bool last = index == m_targets.size() - 1;
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, target] {
            socket->write("GET " + target.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, index] { send(index + 1); },
                         Qt::SingleShotConnection);
        if (last)
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { lastAnswer += socket->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, quint16(redirect().port()));
    }

    QStringList m_targets;
};

} // namespace

class AccountClientTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<HttpStandIn> m_server;

    CorvanaAccountClient client() const { return CorvanaAccountClient(standInService(*m_server)); }

    // A Google sign-in through the browser on a free port; `front` counts the returns to the application.
    GoogleSignInOptions googleOptions(CallbackBrowser &browser, std::shared_ptr<int> front) const
    {
        GoogleSignInOptions options;
        options.port = test_support::freeTcpPort();
        options.openUrl = browser.launcher();
        options.bringToFront = [front] { ++*front; };
        return options;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_server = std::make_unique<HttpStandIn>();
    }

    void cleanup() { m_server.reset(); }

    void sessionsOfTokenReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("email");
        QTest::addColumn<qint64>("lifetime");
        QTest::newRow("full reply") << tokenReply() << u"owner@company.gr"_s << qint64(3600);
        QJsonObject noExpiry = tokenReply();
        noExpiry.remove(u"expires_in"_s);
        noExpiry.remove(u"user"_s);
        QTest::newRow("no expiry, no user") << noExpiry << QString() << qint64(3600);
        QJsonObject fractional = tokenReply();
        fractional.insert(u"expires_in"_s, 7200.9);
        QTest::newRow("fractional expiry") << fractional << u"owner@company.gr"_s << qint64(7200);
        QJsonObject textExpiry = tokenReply();
        textExpiry.insert(u"expires_in"_s, u"60"_s);
        textExpiry.insert(u"user"_s, QJsonObject{{u"email"_s, 42}});
        QTest::newRow("text expiry, numeric e-mail") << textExpiry << u"42"_s << qint64(3600);
    }

    void sessionsOfTokenReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, email);
        QFETCH(qint64, lifetime);
        const QDateTime now(QDate(2026, 5, 4), QTime(9, 30));
        const AccountSession session = AccountSession::fromAuthResponse(reply, now);
        QCOMPARE(session.email, email);
        QCOMPARE(session.accessToken, u"acc-9"_s);
        QCOMPARE(session.refreshToken, u"ref-9"_s);
        QCOMPARE(session.expires, now.addSecs(lifetime));
    }

    void tokenRepliesWithoutBothTokensAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QJsonObject emptyRefresh = tokenReply();
        emptyRefresh.insert(u"refresh_token"_s, QString());
        QTest::newRow("empty refresh token") << emptyRefresh;
        QJsonObject noAccess = tokenReply();
        noAccess.remove(u"access_token"_s);
        QTest::newRow("no access token") << noAccess;
        QJsonObject numericAccess = tokenReply();
        numericAccess.insert(u"access_token"_s, 5);
        QTest::newRow("numeric access token") << numericAccess;
    }

    void tokenRepliesWithoutBothTokensAreRefused()
    {
        QFETCH(QJsonObject, reply);
        try {
            AccountSession::fromAuthResponse(reply, QDateTime::currentDateTime());
            QFAIL("a session was made");
        } catch (const AccountError &error) {
            QCOMPARE(error.message(), invalidSession);
        }
    }

    void sessionJsonKeepsItsKeyOrderAndUtcExpiry()
    {
        const AccountSession session{u"a@b.gr"_s, u"tok"_s, QString(),
                                     QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 60), QTimeZone::utc())};
        QCOMPARE(session.toJson(),
                 QByteArray(R"({"email":"a@b.gr","access":"tok","refresh":"","expires":"2026-01-02T03:04:05.060Z"})"));
        const AccountSession athens{u"a@b.gr"_s, u"tok"_s, u"r"_s,
                                    QDateTime(QDate(2026, 7, 1), QTime(15, 0), QTimeZone("Europe/Athens"))};
        QVERIFY(athens.toJson().endsWith(R"("expires":"2026-07-01T12:00:00.000Z"})"));
    }

    void googleAuthorizeAddress()
    {
        const QUrl url = client().googleAuthorizeUrl(u"chal-lenge_1"_s, u"st4te"_s);
        QCOMPARE(url.path(), u"/auth/v1/authorize"_s);
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(u"provider"_s), u"google"_s);
        QCOMPARE(query.queryItemValue(u"redirect_to"_s, QUrl::FullyDecoded),
                 u"http://127.0.0.1:3457/auth/callback?state=st4te"_s);
        QCOMPARE(query.queryItemValue(u"code_challenge"_s), u"chal-lenge_1"_s);
        QCOMPARE(query.queryItemValue(u"code_challenge_method"_s), u"s256"_s);
    }

    void repliesByStatus_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::newRow("signIn 200") << u"signIn"_s << 200 << QString();
        QTest::newRow("signIn 400") << u"signIn"_s << 400 << wrongLogin;
        QTest::newRow("signIn 401") << u"signIn"_s << 401 << wrongLogin;
        QTest::newRow("signIn 500") << u"signIn"_s << 500 << retryLater;
        QTest::newRow("sendLoginCode 200") << u"sendLoginCode"_s << 200 << QString();
        QTest::newRow("sendLoginCode 400") << u"sendLoginCode"_s << 400 << noAccount;
        QTest::newRow("sendLoginCode 422") << u"sendLoginCode"_s << 422 << noAccount;
        QTest::newRow("sendLoginCode 429") << u"sendLoginCode"_s << 429 << u"Περιμένετε λίγο πριν ζητήσετε νέο κωδικό."_s;
        QTest::newRow("sendLoginCode 503") << u"sendLoginCode"_s << 503
                                           << u"Ο κωδικός δεν στάλθηκε. Δοκιμάστε ξανά αργότερα."_s;
        QTest::newRow("verifyLoginCode 200") << u"verifyLoginCode"_s << 200 << QString();
        QTest::newRow("verifyLoginCode 400") << u"verifyLoginCode"_s << 400 << badCode;
        QTest::newRow("verifyLoginCode 401") << u"verifyLoginCode"_s << 401 << badCode;
        QTest::newRow("verifyLoginCode 403") << u"verifyLoginCode"_s << 403 << badCode;
        QTest::newRow("verifyLoginCode 502") << u"verifyLoginCode"_s << 502 << retryLater;
        QTest::newRow("setPassword 200") << u"setPassword"_s << 200 << QString();
        QTest::newRow("setPassword 422") << u"setPassword"_s << 422 << shortPassword;
        QTest::newRow("setPassword 401") << u"setPassword"_s << 401
                                         << u"Ο νέος κωδικός δεν αποθηκεύτηκε. Δοκιμάστε ξανά."_s;
        QTest::newRow("exchangeCode 200") << u"exchangeCode"_s << 200 << QString();
        QTest::newRow("exchangeCode 400") << u"exchangeCode"_s << 400
                                          << u"Η σύνδεση με Google δεν ολοκληρώθηκε. Δοκιμάστε ξανά."_s;
        QTest::newRow("deleteAccount 200") << u"deleteAccount"_s << 200 << QString();
        QTest::newRow("deleteAccount 204") << u"deleteAccount"_s << 204 << QString();
        QTest::newRow("deleteAccount 401") << u"deleteAccount"_s << 401 << u"Η σύνδεση έληξε. Συνδεθείτε ξανά."_s;
        QTest::newRow("deleteAccount 403") << u"deleteAccount"_s << 403 << u"Η σύνδεση έληξε. Συνδεθείτε ξανά."_s;
        QTest::newRow("deleteAccount 500") << u"deleteAccount"_s << 500
                                           << u"Η διαγραφή δεν ολοκληρώθηκε. Επικοινωνήστε στο help@corvana.example."_s;
        QTest::newRow("signOut 500") << u"signOut"_s << 500 << QString();
    }

    void repliesByStatus()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, message);
        const HttpStandIn::Reply reply = statusReply(status);
        m_server->on("POST", "/auth/v1/token", reply);
        m_server->on("POST", "/auth/v1/otp", reply);
        m_server->on("POST", "/auth/v1/verify", reply);
        m_server->on("PUT", "/auth/v1/user", reply);
        m_server->on("POST", "/auth/v1/logout", reply);
        m_server->on("POST", "/rest/v1/rpc/delete_my_account", reply);

        const CorvanaAccountClient account = client();
        const std::map<QString, std::function<QCoro::Task<>()>> operations = {
            {u"signIn"_s, [&]() -> QCoro::Task<> { co_await account.signIn(u" owner@company.gr "_s, u" pass "_s); }},
            {u"sendLoginCode"_s, [&]() -> QCoro::Task<> { co_await account.sendLoginCode(u"owner@company.gr"_s); }},
            {u"verifyLoginCode"_s,
             [&]() -> QCoro::Task<> { co_await account.verifyLoginCode(u"owner@company.gr"_s, u"123456"_s); }},
            {u"setPassword"_s, [&]() -> QCoro::Task<> { co_await account.setPassword(testSession(), u"long enough pw"_s); }},
            {u"exchangeCode"_s, [&]() -> QCoro::Task<> { co_await account.exchangeCode(u"code"_s, u"verifier"_s); }},
            {u"deleteAccount"_s, [&]() -> QCoro::Task<> { co_await account.deleteAccount(testSession()); }},
            {u"signOut"_s, [&]() -> QCoro::Task<> { co_await account.signOut(testSession()); }},
        };
        const QString outcome = failureOf(operations.at(operation)());
        QCOMPARE(outcome, message.isEmpty() ? u"(no failure)"_s : message);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests()[0].header("apikey"), QByteArray("anon-key"));
        QCOMPARE(m_server->requests()[0].header("content-type"), QByteArray("application/json"));
    }

    void requestBodies()
    {
        m_server->on("POST", "/auth/v1/token", statusReply(200));
        m_server->on("POST", "/auth/v1/otp", statusReply(200));
        m_server->on("POST", "/auth/v1/verify", statusReply(200));
        m_server->on("PUT", "/auth/v1/user", statusReply(200));
        m_server->on("POST", "/auth/v1/logout", statusReply(200));
        m_server->on("POST", "/rest/v1/rpc/delete_my_account", statusReply(204));
        const CorvanaAccountClient account = client();

        const QDateTime before = QDateTime::currentDateTime();
        const AccountSession session = syncAwait(account.signIn(u"  owner@company.gr\n"_s, u" pass word "_s));
        QVERIFY(session.expires >= before.addSecs(3600) && session.expires <= QDateTime::currentDateTime().addSecs(3600));
        QCOMPARE(session.email, u"owner@company.gr"_s);
        syncAwait(account.sendLoginCode(u" owner@company.gr "_s));
        syncAwait(account.verifyLoginCode(u" owner@company.gr "_s, u" 123456 "_s));
        syncAwait(account.setPassword(testSession(), u" new password "_s));
        syncAwait(account.exchangeCode(u"auth"_s, u"verif"_s));
        syncAwait(account.signOut(testSession()));
        syncAwait(account.deleteAccount(testSession()));

        const QList<HttpStandIn::Request> &requests = m_server->requests();
        QCOMPARE(requests.size(), 7);
        const QList<QByteArray> targets = {"/auth/v1/token?grant_type=password", "/auth/v1/otp", "/auth/v1/verify",
                                           "/auth/v1/user", "/auth/v1/token?grant_type=pkce", "/auth/v1/logout",
                                           "/rest/v1/rpc/delete_my_account"};
        const QList<QByteArray> bodies = {
            R"({"email":"owner@company.gr","password":" pass word "})",
            R"({"email":"owner@company.gr","create_user":false})",
            R"({"type":"email","email":"owner@company.gr","token":"123456"})",
            R"({"password":" new password "})",
            R"({"auth_code":"auth","code_verifier":"verif"})",
            "{}",
            R"({"p_confirmation":"DELETE"})",
        };
        for (qsizetype i = 0; i < requests.size(); ++i) {
            QCOMPARE(requests[i].target, targets[i]);
            QCOMPARE(requests[i].body, bodies[i]);
            const bool authorised = i >= 3 && i != 4;
            QCOMPARE(requests[i].header("authorization"), authorised ? QByteArray("Bearer access-1") : QByteArray());
        }
    }

    void configurationProcedures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("config");   // compact JSON of the record, "-" for nothing, or the failure
        QTest::addColumn<QString>("revision"); // the number, "-" for nothing, or the failure
        QTest::newRow("record") << 200 << QByteArray(R"({"revision":4,"payload":{"c":"A"},"extra":1})")
                                << QString::fromUtf8(R"({"extra":1,"payload":{"c":"A"},"revision":4})") << u"-"_s;
        QTest::newRow("null") << 200 << QByteArray("null") << u"-"_s << u"-"_s;
        QTest::newRow("number") << 200 << QByteArray("17") << u"Μη έγκυρες ρυθμίσεις από τον server."_s << u"17"_s;
        QTest::newRow("text revision") << 200 << QByteArray(R"({"revision":"4","payload":{}})")
                                       << u"Μη έγκυρες ρυθμίσεις από τον server."_s << u"-"_s;
        QTest::newRow("payload not an object") << 200 << QByteArray(R"({"revision":4,"payload":[]})")
                                               << u"Μη έγκυρες ρυθμίσεις από τον server."_s << u"-"_s;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << u"Μη έγκυρες ρυθμίσεις από τον server."_s
                                  << u"-"_s;
        QTest::newRow("refused") << 404 << QByteArray() << u"config 404"_s << u"config revision 404"_s;
    }

    void configurationProcedures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, config);
        QFETCH(QString, revision);
        HttpStandIn::Reply reply;
        reply.status = status;
        reply.body = body;
        m_server->on("POST", "/rest/v1/rpc/corvana_current_config", reply);
        m_server->on("POST", "/rest/v1/rpc/corvana_current_config_revision", reply);
        const CorvanaAccountClient account = client();

        QString configOutcome;
        try {
            const std::optional<QJsonObject> record = syncAwait(account.currentConfig(testSession()));
            configOutcome = record ? QString::fromUtf8(QJsonDocument(*record).toJson(QJsonDocument::Compact)) : u"-"_s;
        } catch (const platform::AppError &error) {
            configOutcome = error.message();
        }
        QCOMPARE(configOutcome, config);

        QString revisionOutcome;
        try {
            const std::optional<qint64> number = syncAwait(account.currentConfigRevision(testSession()));
            revisionOutcome = number ? QString::number(*number) : u"-"_s;
        } catch (const platform::AppError &error) {
            revisionOutcome = error.message();
        }
        QCOMPARE(revisionOutcome, revision);

        for (const HttpStandIn::Request &request : m_server->requests()) {
            QCOMPARE(request.body, QByteArray(R"({"p_product":"tessaro"})"));
            QCOMPARE(request.header("authorization"), QByteArray("Bearer access-1"));
        }
    }

    void timeOutsAndUnreachableServersAreTheHttpLayersErrors()
    {
        m_server->on("POST", "/auth/v1/token", HttpStandIn::Reply::silence());
        m_server->on("POST", "/auth/v1/logout", HttpStandIn::Reply::silence());
        AccountService service = standInService(*m_server);
        service.timeout = std::chrono::milliseconds(200);
        const CorvanaAccountClient impatient(service);
        QVERIFY_THROWS_EXCEPTION(TimedOutError,
                                 syncAwait(impatient.signIn(u"a@b.gr"_s, u"x"_s), test_support::timeOutEndsWithin));
        syncAwait(impatient.signOut(testSession()), test_support::timeOutEndsWithin); // never fails
        // The whole answer counts, not the wait for each byte of it.
        m_server->on("POST", "/auth/v1/token",
                     HttpStandIn::Reply::trickle(QJsonDocument(tokenReply()).toJson(QJsonDocument::Compact), 50));
        try {
            syncAwait(impatient.signIn(u"a@b.gr"_s, u"x"_s));
            QFAIL("signed in");
        } catch (const TimedOutError &error) {
            QCOMPARE(error.message(), accountServiceTimedOut());
        }

        service.server = QUrl(u"http://127.0.0.1:"_s + QString::number(test_support::freeTcpPort()));
        const CorvanaAccountClient nobody(service);
        QVERIFY_THROWS_EXCEPTION(NoAnswerError, syncAwait(nobody.sendLoginCode(u"a@b.gr"_s)));
        syncAwait(nobody.signOut(testSession()));
    }

    void googleSignInThroughTheBrowser()
    {
        m_server->on("POST", "/auth/v1/token", statusReply(200));
        CallbackBrowser browser({u"/favicon.ico"_s, u"/auth/callback?state={state}&code=g-code%2B1"_s});
        auto front = std::make_shared<int>(0);
        GoogleSignInOptions options = googleOptions(browser, front);
        const quint16 port = options.port;

        const AccountSession session = syncAwait(signInWithGoogle(client(), options));
        QCOMPARE(session.accessToken, u"acc-9"_s);
        QCOMPARE(*front, 1);
        QCOMPARE(browser.redirect().port(), port);
        QCOMPARE(browser.redirect().path(), u"/auth/callback"_s);
        QTRY_VERIFY(browser.lastAnswer.endsWith("</html>"));
        QVERIFY(browser.lastAnswer.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(browser.lastAnswer.contains("Content-Type: text/html; charset=utf-8"));
        QVERIFY(QString::fromUtf8(browser.lastAnswer)
                    .contains(u"Η σύνδεση ολοκληρώθηκε. Το Tallibo άνοιξε· μπορείτε να κλείσετε αυτή την καρτέλα."_s));

        const QList<HttpStandIn::Request> exchanges = m_server->requestsTo("POST", "/auth/v1/token");
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges[0].target, QByteArray("/auth/v1/token?grant_type=pkce"));
        const QJsonObject body = QJsonDocument::fromJson(exchanges[0].body).object();
        QCOMPARE(body.value(u"auth_code"_s).toString(), u"g-code+1"_s);
        const QString verifier = body.value(u"code_verifier"_s).toString();
        QCOMPARE(verifier.size(), 64);
        QCOMPARE(browser.parameter(u"code_challenge"_s), platform::codeChallenge(verifier));

        // The listener is closed afterwards: the port can be bound again.
        QTcpServer again;
        QVERIFY(again.listen(QHostAddress::LocalHost, port));
    }

    void googleSignInFailures_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("fronts");
        QTest::newRow("no code") << QStringList{u"/auth/callback?state={state}&error=access_denied"_s}
                                 << googleCancelled << 1;
        QTest::newRow("empty code") << QStringList{u"/auth/callback?state={state}&code="_s} << googleCancelled << 1;
        QTest::newRow("foreign state") << QStringList{u"/auth/callback?state=forged&code=abc"_s} << googleCancelled << 1;
        QTest::newRow("no callback") << QStringList{u"/favicon.ico"_s, u"/robots.txt"_s} << googleTimedOut << 0;
    }

    void googleSignInFailures()
    {
        QFETCH(QStringList, targets);
        QFETCH(QString, message);
        QFETCH(int, fronts);
        m_server->on("POST", "/auth/v1/token", statusReply(200));
        CallbackBrowser browser(targets);
        auto front = std::make_shared<int>(0);
        GoogleSignInOptions options = googleOptions(browser, front);
        options.wait = std::chrono::milliseconds(500);
        QCOMPARE(failureOf(signInWithGoogle(client(), options)), message);
        QCOMPARE(*front, fronts);
        QVERIFY(m_server->requests().isEmpty());
        if (fronts > 0)
            QTRY_VERIFY(QString::fromUtf8(browser.lastAnswer).contains(u"Η σύνδεση με Google δεν ολοκληρώθηκε."_s));
    }

    void aSlowCodeExchangeIsAGoogleTimeOut()
    {
        m_server->on("POST", "/auth/v1/token", HttpStandIn::Reply::silence());
        AccountService service = standInService(*m_server);
        service.timeout = std::chrono::milliseconds(200);
        CallbackBrowser browser({u"/auth/callback?state={state}&code=abc"_s});
        auto front = std::make_shared<int>(0);
        QCOMPARE(failureOf(signInWithGoogle(CorvanaAccountClient(service), googleOptions(browser, front)),
                           test_support::timeOutEndsWithin),
                 googleTimedOut);
    }

    void aBusyPortMeansAnotherSignIn()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        CallbackBrowser browser({});
        auto front = std::make_shared<int>(0);
        GoogleSignInOptions options = googleOptions(browser, front);
        options.port = other.serverPort();
        QCOMPARE(failureOf(signInWithGoogle(client(), options)),
                 u"Μια άλλη σύνδεση με Google είναι ήδη σε εξέλιξη (π.χ. στο Prospira). Ολοκληρώστε την και "
                 u"δοκιμάστε ξανά."_s);
        QVERIFY(browser.authorize.isEmpty());
    }

    void stateSignInKeepsTheSessionSecret()
    {
        auto status = std::make_shared<int>(200);
        m_server->on("POST", "/auth/v1/token", [status](const HttpStandIn::Request &) { return statusReply(*status); });
        AccountFixture account(m_root->path(), *m_server);
        syncAwait(account.state->signInAccount(u"owner@company.gr"_s, u"pw"_s));
        const std::optional<QString> secret = account.secrets->secrets.value(u"corvana_session"_s);
        const QJsonObject stored = QJsonDocument::fromJson(secret.value_or(QString()).toUtf8()).object();
        QCOMPARE(stored.value(u"access"_s).toString(), u"acc-9"_s);
        QCOMPARE(stored.value(u"refresh"_s).toString(), u"ref-9"_s);
        QCOMPARE(stored.value(u"email"_s).toString(), u"owner@company.gr"_s);
        // The account refresh afterwards takes the provider's session.
        QCOMPARE(account.state->session, std::optional<AccountSession>(testSession()));

        *status = 401;
        QCOMPARE(failureOf(account.state->signInAccount(u"owner@company.gr"_s, u"bad"_s)), wrongLogin);
        QCOMPARE(account.secrets->secrets.value(u"corvana_session"_s), secret);
    }

    void statePasswordReset()
    {
        m_server->on("POST", "/auth/v1/verify", statusReply(200));
        m_server->on("PUT", "/auth/v1/user", statusReply(422));
        AccountFixture account(m_root->path(), *m_server);
        QCOMPARE(failureOf(account.state->resetPasswordWithCode(u"a@b.gr"_s, u"123456"_s, u"elevenchars"_s)),
                 shortPassword);
        QVERIFY(m_server->requests().isEmpty());

        // The new password is refused after the code signed in: the session is kept.
        QCOMPARE(failureOf(account.state->resetPasswordWithCode(u"a@b.gr"_s, u"123456"_s, u"twelve chars"_s)),
                 shortPassword);
        QVERIFY(account.secrets->secrets.contains(u"corvana_session"_s));
        const QList<HttpStandIn::Request> puts = m_server->requestsTo("PUT", "/auth/v1/user");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].header("authorization"), QByteArray("Bearer acc-9"));
    }

    void stateSignOutAndDeletion()
    {
        m_server->on("POST", "/auth/v1/logout", statusReply(204));
        m_server->on("POST", "/rest/v1/rpc/delete_my_account", statusReply(204));
        AccountFixture account(m_root->path(), *m_server);
        account.secrets->secrets.insert(u"corvana_session"_s, u"{}"_s);
        account.state->session = AccountSession{u"x@y.gr"_s, u"old-token"_s, QString(), QDateTime()};
        syncAwait(account.state->signOutAccount());
        QVERIFY(!account.secrets->secrets.contains(u"corvana_session"_s));
        QCOMPARE(m_server->requestsTo("POST", "/auth/v1/logout").value(0).header("authorization"),
                 QByteArray("Bearer old-token"));

        account.session->reset();
        try {
            syncAwait(account.state->deleteAccount());
            QFAIL("an account was deleted without a session");
        } catch (const AccountError &) {
        }
        QVERIFY(m_server->requestsTo("POST", "/rest/v1/rpc/delete_my_account").isEmpty());

        *account.session = testSession();
        account.secrets->secrets.insert(u"corvana_session"_s, u"{}"_s);
        syncAwait(account.state->deleteAccount());
        QCOMPARE(m_server->requestsTo("POST", "/rest/v1/rpc/delete_my_account").size(), 1);
        QVERIFY(!account.secrets->secrets.contains(u"corvana_session"_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(AccountClientTest)
#include "test_account_client.moc"
