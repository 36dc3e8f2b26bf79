#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The signed-in session of the hosted backend's authentication and what the
// client reads of it.
namespace platform {

struct BackendFactor
{
    QString id;
    QString friendlyName;
    QString factorType; // "totp"
    QString status;     // "verified" or "unverified"

    bool verified() const { return status == u"verified"; }
};

struct BackendUser
{
    QString id;
    QString email;
    QString role;
    QJsonObject userMetadata;
    QJsonArray identities;
    QList<BackendFactor> factors;

    static BackendUser fromJson(const QJsonObject &json);
};

struct BackendSession
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // seconds since the epoch
    qint64 expiresIn = 0; // the token's lifetime in seconds, as issued
    BackendUser user;
    QJsonObject json; // as the server gave it, with "expires_at": the stored form

    // A session from the server's answer or its stored form; nothing when the
    // object carries no access or refresh token.
    static std::optional<BackendSession> fromJson(QJsonObject json);
    QByteArray toText() const;

    // Seconds until the access token expires (negative once it has).
    qint64 secondsLeft() const;
};

// The claims of a token of three base64url parts; nothing when it does not read.
std::optional<QJsonObject> tokenClaims(const QString &token);

// The assurance levels of a session, computed from it without a request: the
// current one is the token's "aal" claim (empty when absent); the next one is
// "aal2" once the user has a verified factor, else the current one.
struct AssuranceLevels
{
    QString current;
    QString next;
};
AssuranceLevels assuranceLevels(const BackendSession &session);

} // namespace platform
