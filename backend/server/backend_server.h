#pragma once

#include "backend/server/auth_service.h"
#include "backend/server/catalogue.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/realtime_service.h"
#include "backend/server/rest_service.h"
#include "backend/server/server_config.h"
#include "backend/server/token_signer.h"

#include <QObject>

#include <memory>

namespace backend {

// The program's one server: routes each request to its service.
class BackendServer : public QObject
{
public:
    // Throws PgError when the database cannot be reached.
    explicit BackendServer(const ServerConfig &config, QObject *parent = nullptr);
    ~BackendServer() override;

    // Listens on 127.0.0.1; false when the port is taken.
    bool listen();
    quint16 port() const;
    // The public key: a token of the role "anon" that never expires.
    QString anonKey() const;

private:
    HttpResponse route(const HttpRequest &request);

    ServerConfig m_config;
    TokenSigner m_signer;
    PgLink m_database;
    Catalogue m_catalogue;
    RestService m_rest;
    AuthService m_auth;
    RealtimeService m_realtime;
    HttpServer m_http;
};

} // namespace backend
