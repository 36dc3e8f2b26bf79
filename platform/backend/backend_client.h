#pragma once

#include "platform/backend/backend_auth.h"
#include "platform/backend/backend_query.h"
#include "platform/backend/backend_transport.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/session_store.h"
#include "platform/json/ordered_json.h"
#include "platform/storage/secret_store.h"

#include <QJsonValue>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// The client of the hosted backend (a Postgres database behind a REST
// interface, with its authentication and realtime channels).
namespace platform {

struct BackendConfig
{
    QUrl url; // https, or http on the loopback interface; may carry a path
    QString anonKey;
    std::shared_ptr<SessionStore> sessions;
    std::shared_ptr<SecretStore> pkce; // the code verifier of a browser sign-in
    std::chrono::milliseconds timeout{30000};
    // An access token is refreshed this long before it expires (at the latest
    // half-way through its life).
    std::chrono::seconds refreshMargin{60};
    RealtimeTiming realtime;
};

// A part of a procedure's answer: the query parameters "offset" and "limit".
struct RpcPage
{
    int offset = 0;
    int limit = 0;
};

class BackendClient : public QObject
{
    Q_OBJECT

public:
    // Throws BackendError for an address that is neither https nor loopback.
    explicit BackendClient(BackendConfig config, QObject *parent = nullptr);
    ~BackendClient() override;

    // Starts the authentication: takes up the stored session.
    QCoro::Task<> start();

    BackendAuth &auth() { return m_auth; }
    RealtimeClient &realtime() { return m_realtime; }

    TableQuery from(const QString &table);
    // Calls a remote procedure with named parameters, in their order. Throws
    // RestError, BackendUnreachable, AuthError.
    QCoro::Task<QJsonValue> rpc(QString function, OrderedMembers params = {},
                                std::optional<RpcPage> page = std::nullopt);

    // Sends a request of the REST interface with the session's token.
    QCoro::Task<QJsonValue> send(RestRequest request);

private:
    BackendTransport m_transport;
    BackendAuth m_auth;
    RealtimeClient m_realtime;
};

} // namespace platform
