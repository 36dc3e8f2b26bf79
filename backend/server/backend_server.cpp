/*
 * Builds the services around one shared database link and token signer, then sends each HTTP
 * request to one of them by its path and hands upgraded sockets to the realtime service.
 */
#include "backend/server/backend_server.h"

#include "backend/server/canned_answers.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace backend {

// Members are initialised in the order the class declares them, and later ones hold references to
// earlier ones, so that order must stay.
BackendServer::BackendServer(const ServerConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_signer(config.jwtSecret)
    , m_database(config.conninfo)
    , m_catalogue(Catalogue::load(m_database.get()))
    , m_rest(m_database, m_catalogue, m_signer)
    , m_auth(m_database, m_signer, m_config)
    , m_realtime(m_database, config.conninfo, m_catalogue, m_signer)
    , m_http([this](const HttpRequest &request) { return route(request); })
{
    m_auth.prepare();
    m_http.onUpgrade([this](QTcpSocket *socket) { m_realtime.accept(socket); });
}

BackendServer::~BackendServer() = default;

bool BackendServer::listen()
{
    return m_http.listen(QHostAddress::LocalHost, m_config.port);
}

quint16 BackendServer::port() const
{
    return m_http.serverPort();
}

QString BackendServer::anonKey() const
{
    return m_signer.sign(QJsonObject{{u"role"_s, u"anon"_s}, {u"iss"_s, u"tessaro-backend"_s}});
}

HttpResponse BackendServer::route(const HttpRequest &request)
{
    // The prefix has nine characters but only eight are cut, which keeps the slash:
    // "/auth/v1/token" reaches its service as "/token".
    if (request.path.startsWith(u"/rest/v1/"_s))
        return m_rest.handle(request, request.path.mid(8));
    if (request.path.startsWith(u"/auth/v1/"_s))
        return m_auth.handle(request, request.path.mid(8));
    if (std::optional<HttpResponse> canned = cannedAnswer(request))
        return *std::move(canned);
    return restErrorResponse(404, u"PGRST125"_s, u"Invalid path specified in request URL"_s);
}

} // namespace backend
