#pragma once

#include "platform/backend/backend_session.h"
#include "platform/backend/backend_transport.h"
#include "platform/backend/session_store.h"
#include "platform/json/ordered_json.h"
#include "platform/storage/secret_store.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

enum class AuthEvent {
    InitialSession,       // the stored session was taken up at start (or there was none)
    SignedIn,             // a new session: password, code, browser sign-in or sign-up
    SignedOut,            // signed out, or the session could no longer be refreshed
    TokenRefreshed,       // a new access token for the same user
    UserUpdated,          // the user's record changed (a new password)
    MfaChallengeVerified, // a second factor raised the session's level
};

// The type of a one-time e-mail code.
enum class OtpType {
    Signup, // the confirmation of a new account
    Email,  // a one-time sign-in code
};

struct SignUpResult
{
    std::optional<BackendSession> session; // none while the address awaits its confirmation
    BackendUser user;
};

struct TotpEnrollment
{
    QString factorId;
    QString secret; // base32, typed into the authenticator app
    QString qrCode;
    QString uri;
};

// The authentication of the hosted backend and the one session of its
// client: sign-in and sign-up, e-mail codes, the browser sign-in with PKCE,
// second factors and sign-out. The session is kept only in the session store
// and refreshed before its access token expires. Every operation that talks to
// the server throws AuthError when it refuses and BackendUnreachable when no
// answer came; store failures pass through.
class BackendAuth : public QObject
{
    Q_OBJECT

public:
    BackendAuth(const BackendTransport &transport, std::shared_ptr<SessionStore> sessions,
                std::shared_ptr<SecretStore> pkce, std::chrono::seconds refreshMargin);
    ~BackendAuth() override;

    // Initialises the store and takes up the stored session, refreshing it when
    // it has expired. Announces InitialSession.
    QCoro::Task<> start();

    const std::optional<BackendSession> &session() const { return m_session; }
    // The id of the signed-in user, or nothing.
    std::optional<QString> userId() const;

    QCoro::Task<> signInWithPassword(QString email, QString password);
    // The user data (for example "full_name") is stored with the new user.
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QJsonObject data = {});
    QCoro::Task<> resendSignUpCode(QString email);
    // Sends a one-time sign-in code to an existing account.
    QCoro::Task<> sendEmailCode(QString email);
    QCoro::Task<> verifyEmailCode(QString email, QString code, OtpType type);
    QCoro::Task<> updatePassword(QString password);
    // Ends the session here whatever the server answers.
    QCoro::Task<> signOut();

    // The browser sign-in: the provider's authorisation address with a new
    // PKCE challenge (its verifier kept in the PKCE store), then the exchange
    // of the returned code for a session.
    QCoro::Task<QUrl> authorizationUrl(QString provider, QString redirectTo);
    QCoro::Task<> exchangeCodeForSession(QString code);

    // A new access token now. Announces TokenRefreshed; a refused refresh token
    // ends the session (SignedOut).
    QCoro::Task<> refreshSession();

    // Second factors: the user's factors as the server has them now, a new TOTP
    // factor, and the challenge and verification of a code.
    QCoro::Task<QList<BackendFactor>> listFactors();
    QCoro::Task<TotpEnrollment> enrollTotp(QString friendlyName, QString issuer);
    QCoro::Task<> challengeAndVerify(QString factorId, QString code);

    // The access token for a request, refreshed first when it is about to
    // expire; the public key when no one is signed in.
    QCoro::Task<QString> bearer();

Q_SIGNALS:
    void authStateChanged(platform::AuthEvent event);
    // Whenever the session or its access token changes (also on sign-out).
    void accessTokenChanged();
    // Internal: a refresh ended; requests that waited for it go on.
    void refreshEnded();

private:
    QCoro::Task<QJsonValue> call(QByteArray method, QString path, QueryItems query, OrderedMembers body,
                                 std::optional<QString> bearer = std::nullopt);
    QCoro::Task<> adopt(const QJsonValue &answer, AuthEvent event);
    QCoro::Task<> setSession(BackendSession session, AuthEvent event);
    QCoro::Task<> dropSession();
    QCoro::Task<> refreshNow();
    QCoro::Task<QString> userBearer();
    std::chrono::seconds margin() const;
    void scheduleRefresh();
    void refreshInBackground();

    const BackendTransport &m_transport;
    std::shared_ptr<SessionStore> m_sessions;
    std::shared_ptr<SecretStore> m_pkce;
    std::chrono::seconds m_refreshMargin;
    std::optional<BackendSession> m_session;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
};

} // namespace platform
