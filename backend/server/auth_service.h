#pragma once

#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/server_config.h"
#include "backend/server/token_signer.h"

#include <QJsonObject>

#include <optional>

namespace backend {

// The authentication service under /auth/v1, its state in the auth schema:
// password, refresh (each refresh token used once), sign-up with an e-mail
// code, one-time sign-in codes, the browser sign-in with PKCE through a local
// page that plays the provider, the user's record and password, sign-out and
// TOTP factors. E-mail codes are never sent: they go to the log and the codes
// file.
class AuthService
{
public:
    AuthService(PgLink &database, const TokenSigner &signer, const ServerConfig &config);

    // Creates the service's tables where they are missing. Throws PgError.
    void prepare();

    // path: below /auth/v1 ("/token", "/factors/<id>/verify").
    HttpResponse handle(const HttpRequest &request, const QString &path);

private:
    struct Bearer
    {
        QString userId;
        QString sessionId;
        QJsonObject claims;
    };

    HttpResponse token(const HttpRequest &request);
    HttpResponse passwordGrant(const QJsonObject &body);
    HttpResponse refreshGrant(const QJsonObject &body);
    HttpResponse pkceGrant(const QJsonObject &body);
    HttpResponse signUp(const QJsonObject &body);
    HttpResponse resend(const QJsonObject &body);
    HttpResponse sendCode(const QJsonObject &body);
    HttpResponse verify(const QJsonObject &body);
    HttpResponse user(const Bearer &bearer);
    HttpResponse updateUser(const Bearer &bearer, const QJsonObject &body);
    HttpResponse logout(const Bearer &bearer);
    HttpResponse authorize(const HttpRequest &request);
    HttpResponse consent(const HttpRequest &request);
    HttpResponse enrollFactor(const Bearer &bearer, const QJsonObject &body);
    HttpResponse challengeFactor(const Bearer &bearer, const QString &factorId);
    HttpResponse verifyFactor(const Bearer &bearer, const QString &factorId, const QJsonObject &body);

    std::optional<Bearer> bearerOf(const HttpRequest &request, HttpResponse &refusal);
    QJsonObject userJson(const QString &userId);
    // A new session (sessionId empty) or the next token pair of one.
    QJsonObject issueSession(const QString &userId, const QString &aal, const QString &amr, QString sessionId = {});
    void writeCode(const QString &email, const QString &kind);
    std::optional<HttpResponse> weakPassword(const QString &password) const;

    PgLink &m_database;
    const TokenSigner &m_signer;
    const ServerConfig &m_config;
};

} // namespace backend
