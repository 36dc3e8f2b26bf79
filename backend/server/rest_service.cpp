/*
 * Answers one REST request under the caller's own database role. callerOf() turns the API key and
 * bearer token into a role and claims, restStatement() turns the path, query and body into SQL,
 * and runAs() executes that SQL inside the transaction handle() has opened. The database delivers
 * the finished JSON as one text value, which is passed on unparsed unless a single object was
 * asked for. RestRefusal from building and PgError from the database both end in the same four-key
 * error body.
 */
#include "backend/server/rest_service.h"

#include "backend/server/rest_statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

Q_LOGGING_CATEGORY(restLog, "tessaro.backend.rest")

const QStringList requestRoles{u"anon"_s, u"authenticated"_s, u"service_role"_s};

// Full codes pick out single cases, then the first two characters decide for a whole class. 53300
// gives 503 through its group 53, while 23502 matches nothing and ends at 400.
int statusOf(const QString &state, bool anonymous)
{
    // An anonymous caller may gain the right by signing in, so it gets 401; any other role gets
    // 403.
    if (state == u"42501")
        return anonymous ? 401 : 403;
    if (state == u"23503" || state == u"23505")
        return 409;
    if (state == u"25006")
        return 405;
    if (state == u"42883" || state == u"42P01")
        return 404;
    if (state == u"P0001")
        return 400;
    const QString group = state.left(2);
    if (group == u"08" || group == u"53")
        return 503;
    if (group == u"28" || group == u"0L" || group == u"0P")
        return 403;
    if (group == u"XX" || group == u"57" || group == u"58" || group == u"54" || group == u"55")
        return 500;
    return 400;
}

} // namespace

HttpResponse restErrorResponse(int status, const QString &code, const QString &message, const QString &details,
                               const QString &hint)
{
    // Empty details and hint become JSON null but keep their keys, so clients find the same four
    // keys in each error.
    const QJsonObject body{{u"code"_s, code},
                           {u"details"_s, details.isEmpty() ? QJsonValue() : QJsonValue(details)},
                           {u"hint"_s, hint.isEmpty() ? QJsonValue() : QJsonValue(hint)},
                           {u"message"_s, message}};
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResponse restErrorResponse(const PgError &error, bool anonymous)
{
    return restErrorResponse(statusOf(error.sqlState(), anonymous), error.sqlState(), error.message(), error.detail(),
                             error.hint());
}

// On failure the result is empty and refusal holds the answer to send; on success refusal is left
// untouched.
std::optional<Caller> callerOf(const HttpRequest &request, const TokenSigner &signer, HttpResponse &refusal)
{
    const QString apiKey = QString::fromLatin1(request.header("apikey"));
    const QByteArray authorization = request.header("authorization");
    // Without a bearer token the API key takes its place, so the request runs under the role which
    // the key itself names.
    const QString bearer = authorization.startsWith("Bearer ") ? QString::fromLatin1(authorization.mid(7)) : apiKey;
    if (apiKey.isEmpty() || !signer.verify(apiKey)) {
        refusal = HttpResponse::json(401, R"({"message":"Invalid API key"})");
        return std::nullopt;
    }
    TokenSigner::Refusal why = TokenSigner::Refusal::None;
    const std::optional<QJsonObject> claims = signer.verify(bearer, &why);
    if (!claims) {
        refusal = why == TokenSigner::Refusal::Expired ? restErrorResponse(401, u"PGRST303"_s, u"JWT expired"_s)
                                                       : restErrorResponse(401, u"PGRST301"_s, u"JWT invalid"_s);
        return std::nullopt;
    }
    const QString role = claims->value("role"_L1).toString();
    // A token without a role yields an empty string here and is refused too. Later code hands the
    // role to the database as it stands.
    if (!requestRoles.contains(role)) {
        refusal = restErrorResponse(401, u"PGRST301"_s, u"JWT invalid"_s, u"The role is not one requests may take"_s);
        return std::nullopt;
    }
    return Caller{role, *claims};
}

// Needs an open transaction on the connection: the third argument of set_config makes both
// settings local to it. Outside one they would end with the first exec, and sql would run under
// the connection's own role.
PgResult runAs(PgConnection &connection, const Caller &caller, const QString &sql, const QList<PgParam> &params)
{
    connection.exec(u"select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)"_s,
                    {caller.role.toUtf8(), QJsonDocument(caller.claims).toJson(QJsonDocument::Compact)});
    return connection.exec(sql, params);
}

RestService::RestService(PgLink &database, const Catalogue &catalogue, const TokenSigner &signer)
    : m_database(database)
    , m_catalogue(catalogue)
    , m_signer(signer)
{
}

HttpResponse RestService::handle(const HttpRequest &request, const QString &path)
{
    HttpResponse refusal;
    const std::optional<Caller> caller = callerOf(request, m_signer, refusal);
    if (!caller)
        return refusal;
    RestCall call;
    call.method = request.method;
    call.query = request.query;
    call.body = request.body;
    call.single = request.header("accept").contains("application/vnd.pgrst.object+json");
    for (const QByteArray &item : request.header("prefer").split(','))
        call.prefer.append(item.trimmed());
    call.procedure = path.startsWith(u"/rpc/"_s);
    // "/rpc/my_day" calls the procedure "my_day"; "/businesses" addresses the table "businesses".
    call.target = call.procedure ? path.mid(5) : path.mid(1);
    try {
        // Building comes before the connection is fetched, so a malformed request is refused
        // without using the database.
        const RestStatement statement = restStatement(m_catalogue, call);
        PgConnection &connection = m_database.get();
        PgTransaction transaction(connection);
        const PgResult result = runAs(connection, *caller, statement.sql, statement.params);
        // No row or an SQL null, as from a void procedure, becomes the JSON text null.
        QByteArray body = result.rows() > 0 && !result.isNull(0, 0) ? result.value(0, 0) : QByteArray("null");
        if (call.single && statement.rowList) {
            // Unwraps [{"id":1}] to {"id":1}. Any other row count returns before commit() is
            // reached. Statements with rowList false yield one value and skip this.
            const QJsonArray rows = QJsonDocument::fromJson(body).array();
            if (rows.size() != 1) {
                return restErrorResponse(406, u"PGRST116"_s,
                                         u"JSON object requested, multiple (or no) rows returned"_s,
                                         u"The result contains "_s + QString::number(rows.size()) + u" rows"_s);
            }
            body = QJsonDocument(rows.first().toObject()).toJson(QJsonDocument::Compact);
        }
        // Committing before the response is built keeps success from being reported for work still
        // pending.
        transaction.commit();
        if (!statement.returnsBody)
            return {statement.status, "application/json; charset=utf-8", {}, {}};
        return HttpResponse::json(statement.status, body);
    } catch (const RestRefusal &refused) {
        qCInfo(restLog).noquote() << request.method << path << "refused:" << refused.code() << refused.message();
        return restErrorResponse(refused.status(), refused.code(), refused.message(), refused.details());
    } catch (const PgError &error) {
        qCInfo(restLog).noquote() << request.method << path << "failed:" << error.sqlState() << error.message();
        return restErrorResponse(error, caller->role == u"anon");
    }
}

} // namespace backend
