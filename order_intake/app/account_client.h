#pragma once

#include "order_intake/app/account_session.h"
#include "order_intake/mail/ms_loopback.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// The client of the maker's account service (authentication under
// "/auth/v1/", procedures under "/rest/v1/rpc/") and the Google sign-in
// through the browser.
namespace order_intake {

// Where the maker's account service is and what identifies the application to it.
struct AccountService
{
    QUrl server;          // the maker's server, without a final "/"
    QByteArray apiKey;    // the backend's public anonymous key
    QString supportEmail; // named when an account cannot be deleted
    std::chrono::milliseconds timeout{20'000}; // for each whole response

    // The values of this build.
    static AccountService standard();
};

// The message of the HTTP layer's error when the service gives no answer, and
// when its whole answer did not come within the time-out.
QString accountServiceUnreachable();
QString accountServiceTimedOut();

// The account service's requests. Keeps nothing between calls. Refusals throw
// AccountError; transport failures throw NoAnswerError with
// accountServiceUnreachable(), time-outs TimedOutError with
// accountServiceTimedOut().
class CorvanaAccountClient
{
public:
    explicit CorvanaAccountClient(AccountService service = AccountService::standard());

    const AccountService &service() const { return m_service; }

    QCoro::Task<AccountSession> signIn(QString email, QString password) const;
    QCoro::Task<> sendLoginCode(QString email) const;
    QCoro::Task<AccountSession> verifyLoginCode(QString email, QString code) const;
    QCoro::Task<> setPassword(AccountSession session, QString password) const;
    QCoro::Task<AccountSession> exchangeCode(QString authCode, QString codeVerifier) const;
    // Never fails.
    QCoro::Task<> signOut(AccountSession session) const;
    QCoro::Task<> deleteAccount(AccountSession session) const;
    // The company configuration record ({"revision": number, "payload": object,
    // ...}) or nothing. Another status than 200 throws platform::AppError
    // "config <status>".
    QCoro::Task<std::optional<QJsonObject>> currentConfig(AccountSession session) const;
    // Another status than 200 throws platform::AppError "config revision <status>".
    QCoro::Task<std::optional<qint64>> currentConfigRevision(AccountSession session) const;

    // The address that starts the Google sign-in with the challenge; the
    // redirect comes back to the loopback callback with the state in its query.
    QUrl googleAuthorizeUrl(const QString &challenge, const QString &state, quint16 port = googleRedirectPort) const;

    static constexpr quint16 googleRedirectPort = 3457;

private:
    AccountService m_service;
};

// How the Google sign-in reaches the browser and the user.
struct GoogleSignInOptions
{
    quint16 port = CorvanaAccountClient::googleRedirectPort;
    std::chrono::milliseconds wait{300'000}; // for the browser's redirect
    UrlLauncher openUrl = openInBrowser;
    std::function<void()> bringToFront; // empty: bringAppToFront
};

// Signs in with Google through the system browser and a listener on
// 127.0.0.1 that receives the redirect; brings the application back to the
// front afterwards. Throws AccountError.
QCoro::Task<AccountSession> signInWithGoogle(CorvanaAccountClient client, GoogleSignInOptions options = {});

} // namespace order_intake
