#pragma once

#include "tests/support/http_stand_in.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace test_support {

// Which rows of a table a caller sees and writes.
struct StandInTableOptions
{
    QString teamColumn; // a row is seen by members of the team it names
    QString userColumn; // a row is seen by the user it names
    QStringList key{QStringLiteral("id")}; // the conflict target of an upsert without one
};

// A stand-in of the hosted backend on 127.0.0.1 that speaks its wire format:
// a REST subset over in-memory tables whose rows are scoped to the caller's
// teams, scripted remote procedures with a log, the authentication service
// (password, refresh, PKCE code exchange, sign-up, e-mail codes, user update,
// sign-out, TOTP factors) issuing HS256-signed tokens with role and assurance
// level, and realtime channels (Phoenix over WebSocket) fed by every write.
class BackendStandIn
{
public:
    struct Factor
    {
        QString id;
        QString friendlyName;
        QByteArray key; // the TOTP key
        bool verified = false;
    };

    struct User
    {
        QString id;
        QString email;
        QString password;
        QString role = QStringLiteral("authenticated"); // a verified e-mail code makes it "authenticated"
        bool confirmed = true; // false: password sign-in is refused until a sign-up code is verified
        QStringList teams;     // the teams whose rows the user sees
        QJsonObject metadata;
        QList<Factor> factors;
    };

    using TableOptions = StandInTableOptions;

    struct RpcCall
    {
        QString name;
        QByteArray body; // as sent, parameters in their order
        QJsonObject params;
        QString userId; // empty for an anonymous caller
        QUrlQuery query;
    };

    struct RpcReply
    {
        int status = 200;
        QJsonValue value;
        QString code;
        QString message;
        // False: the rows go out as they are, whatever offset and limit ask
        // (a server that ignores them).
        bool paged = true;

        static RpcReply error(int status, const QString &code, const QString &message);
    };
    using RpcHandler = std::function<RpcReply(const RpcCall &)>;

    BackendStandIn();
    ~BackendStandIn();
    BackendStandIn(const BackendStandIn &) = delete;
    BackendStandIn &operator=(const BackendStandIn &) = delete;

    QUrl url() const;
    QString anonKey() const;
    // The HTTP server underneath: its request log.
    HttpStandIn &http();
    // The next request with this method and path gets this answer instead.
    void replyOnce(const QByteArray &method, const QByteArray &path, const HttpStandIn::Reply &reply);

    // Accounts.
    User &addUser(const QString &email, const QString &password, const QStringList &teams = {});
    User *user(const QString &email);
    void setTokenLifetime(int seconds);        // of tokens issued from now on; 3600
    void setMinimumPasswordLength(int length); // 12
    void setSignUpConfirmation(bool on);       // new accounts wait for their code; on
    void setCodeCooldown(int seconds);         // a further code within this time gets 429; 0
    // The last code e-mailed to the address, or empty.
    QString lastCode(const QString &email) const;
    // Plays the provider's consent for an authorisation address the client
    // built: returns the code its redirect would carry (a new account for an
    // unknown address).
    QString approveAuthorization(const QUrl &authorizeUrl, const QString &email);
    // How many refresh tokens are still valid.
    int liveRefreshTokens() const;
    QString signedToken(const QJsonObject &claims) const;

    // Tables.
    void addTable(const QString &name, const TableOptions &options = {}, const QList<QJsonObject> &rows = {});
    // Embeds of `embed` in `table` follow table.column = embed.id.
    void relate(const QString &table, const QString &embed, const QString &column);
    QList<QJsonObject> rows(const QString &table) const;
    // Adds or replaces (by the table's key) a row as another writer would; its
    // change goes to the realtime channels.
    void writeRow(const QString &table, const QJsonObject &row);

    // Remote procedures.
    void onRpc(const QString &name, RpcHandler handler);
    QList<RpcCall> rpcCalls(const QString &name) const;

    // Realtime.
    void dropRealtime();                 // closes every socket without a goodbye
    void setRealtimeDown(bool down);     // refuses new sockets while down
    void setHeartbeatAnswers(bool on);   // on
    int realtimeConnections() const;     // sockets accepted so far
    QStringList joinedTopics() const;    // of the open sockets
    int openRealtimeSockets() const;     // sockets open now
    QList<QJsonObject> realtimeLog() const; // every message received

private:
    class Backend;
    std::unique_ptr<Backend> d;
};

} // namespace test_support
