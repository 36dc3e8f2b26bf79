#pragma once

#include "backend/server/catalogue.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/token_signer.h"

#include <QJsonObject>

#include <optional>

namespace backend {

// The verified caller of a request: its database role and its claims.
struct Caller
{
    QString role;
    QJsonObject claims;

    QString userId() const { return claims.value(QLatin1String("sub")).toString(); }
};

// The caller named by a request's API key and bearer token; a refusal with
// the REST interface's error body when a token is not ours, has expired or
// names a role that requests may not take.
std::optional<Caller> callerOf(const HttpRequest &request, const TokenSigner &signer, HttpResponse &refusal);

// Runs a statement as the caller: one transaction with the caller's role and
// claims set locally.
PgResult runAs(PgConnection &connection, const Caller &caller, const QString &sql, const QList<PgParam> &params);

// The REST interface under /rest/v1: tables and remote procedures of the
// exposed schema, each request in one transaction as its caller.
class RestService
{
public:
    RestService(PgLink &database, const Catalogue &catalogue, const TokenSigner &signer);

    // path: below /rest/v1 ("/businesses", "/rpc/my_day").
    HttpResponse handle(const HttpRequest &request, const QString &path);

private:
    PgLink &m_database;
    const Catalogue &m_catalogue;
    const TokenSigner &m_signer;
};

// The error body of the REST interface.
HttpResponse restErrorResponse(int status, const QString &code, const QString &message, const QString &details = {},
                               const QString &hint = {});
// A refusal of the database as the REST interface answers it.
HttpResponse restErrorResponse(const PgError &error, bool anonymous);

} // namespace backend
