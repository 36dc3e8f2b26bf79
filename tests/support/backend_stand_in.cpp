#include "tests/support/backend_stand_in.h"

#include "platform/crypto/totp.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace test_support {
namespace {

using Reply = HttpStandIn::Reply;
using Request = HttpStandIn::Request;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString randomHex(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(random.toHex());
}

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QJsonObject objectOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

Reply json(int status, const QJsonValue &value)
{
    Reply reply;
    reply.status = status;
    reply.body = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
               : value.isArray()  ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return reply;
}

// The error bodies of the REST interface and of the authentication service.
Reply restError(int status, const QString &code, const QString &message, const QString &details = {})
{
    return json(status, QJsonObject{{u"code"_s, code},
                                    {u"details"_s, details.isEmpty() ? QJsonValue() : QJsonValue(details)},
                                    {u"hint"_s, QJsonValue()},
                                    {u"message"_s, message}});
}

Reply authError(int status, const QString &code, const QString &message)
{
    return json(status, QJsonObject{{u"code"_s, status}, {u"error_code"_s, code}, {u"msg"_s, message}});
}

// A value of the query as the REST interface reads it: "+" is a blank, then
// percent-decoding.
QString decodedQueryPart(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

QList<std::pair<QString, QString>> queryOf(const Request &request)
{
    QList<std::pair<QString, QString>> items;
    const qsizetype start = request.target.indexOf('?');
    if (start < 0)
        return items;
    for (const QByteArray &item : request.target.mid(start + 1).split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        items.append({decodedQueryPart(item.left(equals)),
                      equals < 0 ? QString() : decodedQueryPart(item.mid(equals + 1))});
    }
    return items;
}

// The members of an "in" list: "(a,"b,c",...)" with quotes and backslash escapes.
std::optional<QStringList> listMembers(const QString &text)
{
    if (!text.startsWith(u'(') || !text.endsWith(u')'))
        return std::nullopt;
    QStringList members;
    const QStringView inner = QStringView(text).mid(1, text.size() - 2);
    QString member;
    bool quoted = false;
    bool escaped = false;
    bool wasQuoted = false;
    for (const QChar c : inner) {
        if (escaped) {
            member += c;
            escaped = false;
        } else if (quoted && c == u'\\') {
            escaped = true;
        } else if (c == u'"') {
            quoted = !quoted;
            wasQuoted = true;
        } else if (c == u',' && !quoted) {
            members.append(member);
            member.clear();
            wasQuoted = false;
        } else {
            member += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (!member.isEmpty() || wasQuoted || !members.isEmpty())
        members.append(member);
    return members;
}

// The text of a column value as a filter compares it; nothing for null.
std::optional<QString> filterText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    }
}

int compareValues(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    return filterText(a).value_or(QString()).compare(filterText(b).value_or(QString()));
}

bool isNull(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// A parsed "select": plain columns ("*" for all) and embeds with their own columns.
struct Selection
{
    QStringList columns;
    QList<std::pair<QString, Selection>> embeds;
};

std::optional<Selection> parseSelection(QStringView text)
{
    Selection selection;
    int depth = 0;
    qsizetype start = 0;
    const auto item = [&selection](QStringView part) -> bool {
        if (part.isEmpty() || part.contains(u' '))
            return false;
        const qsizetype open = part.indexOf(u'(');
        if (open < 0) {
            selection.columns.append(part.toString());
            return true;
        }
        if (!part.endsWith(u')'))
            return false;
        const auto inner = parseSelection(part.mid(open + 1, part.size() - open - 2));
        if (!inner)
            return false;
        selection.embeds.append({part.left(open).toString(), *inner});
        return true;
    };
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (text[i] == u',' && depth == 0)) {
            if (!item(text.mid(start, i - start)))
                return std::nullopt;
            start = i + 1;
        } else if (text[i] == u'(') {
            ++depth;
        } else if (text[i] == u')') {
            --depth;
        }
    }
    return selection;
}

struct Filter
{
    QString column;
    QString op;
    QString value;
    QStringList members;
};

struct Order
{
    QString column;
    bool ascending = true;
    bool nullsLast = true;
};

// The terms of an "order" parameter ("name.desc.nullslast,id"), or none when one has no column.
std::optional<QList<Order>> ordersOf(const QString &value)
{
    QList<Order> orders;
    for (const QString &term : value.split(u',')) {
        const QStringList parts = term.split(u'.');
        Order order{parts.value(0)};
        order.ascending = parts.value(1) != u"desc";
        order.nullsLast = parts.size() > 2 ? parts[2] == u"nullslast" : order.ascending;
        if (order.column.isEmpty())
            return std::nullopt;
        orders.append(order);
    }
    return orders;
}

template<typename Rows>
void sortRows(Rows &rows, const QList<Order> &orders)
{
    const auto value = [](const auto &row, const QString &column) { return QJsonValue(row).toObject().value(column); };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
        for (const Order &order : orders) {
            const QJsonValue x = value(a, order.column);
            const QJsonValue y = value(b, order.column);
            if (isNull(x) != isNull(y))
                return isNull(x) != order.nullsLast;
            const int compared = compareValues(x, y);
            if (compared != 0)
                return order.ascending ? compared < 0 : compared > 0;
        }
        return false;
    });
}

// What a REST request asks for, read from its query.
struct Query
{
    QList<Filter> filters;
    QList<Order> orders;
    std::optional<Selection> selection;
    std::optional<int> limit;
    int offset = 0;
    QString onConflict;
};

struct Join
{
    QString topic;
    QString joinRef;
    QString table;
    QString schema;
    QString event;
    QString filter;
    QString userId;
    int id = 0;
};

struct RealtimeSocket
{
    QPointer<QWebSocket> socket;
    QList<Join> joins;
};

} // namespace

BackendStandIn::RpcReply BackendStandIn::RpcReply::error(int status, const QString &code, const QString &message)
{
    RpcReply reply;
    reply.status = status;
    reply.code = code;
    reply.message = message;
    return reply;
}

class BackendStandIn::Backend
{
public:
    struct Caller
    {
        const User *user = nullptr;
        QString role = u"anon"_s;
        QString aal;
        QString sessionId;
    };

    struct Table
    {
        TableOptions options;
        QList<QJsonObject> rows;
        QHash<QString, QString> embeds; // embedded table -> column of this table
    };

    struct RefreshToken
    {
        QString userId;
        QString aal;
        QJsonArray amr;
        QString sessionId;
    };

    struct AuthorizationCode
    {
        QString userId;
        QString challenge;
    };

    Backend();
    // The open sockets go first, without reporting to the members they use.
    ~Backend()
    {
        for (const RealtimeSocket &open : realtime) {
            QObject::disconnect(open.socket, nullptr, nullptr, nullptr);
            delete open.socket;
        }
    }

    void route(const QByteArray &method, const QByteArray &path, std::function<Reply(const Request &)> handler);

    // Accounts and tokens.
    User *userById(const QString &id);
    User *userByEmail(const QString &email);
    QJsonObject userJson(const User &user) const;
    QJsonObject session(const User &user, const QString &aal, const QJsonArray &amr, const QString &sessionId);
    QString sign(const QJsonObject &claims) const;
    // The claims of a token this server signed, or the reply that refuses it.
    std::optional<QJsonObject> verify(const QString &token, Reply &refusal, bool rest) const;
    std::optional<Reply> callerOf(const Request &request, Caller &caller, bool rest) const;
    std::optional<Reply> issueCode(const QString &email);
    std::optional<Reply> weakPassword(const QString &password) const;
    void addAuthRoutes();
    void addFactorRoutes(const QString &factorId);
    Reply token(const Request &request);

    // Tables.
    bool visible(const Table &table, const QJsonObject &row, const Caller &caller) const;
    std::optional<Reply> parseQuery(const Request &request, Query &query) const;
    bool matches(const QJsonObject &row, const QList<Filter> &filters) const;
    QJsonObject project(const QString &tableName, const QJsonObject &row, const Selection &selection,
                        const Caller &caller) const;
    Reply rest(const Request &request, const QString &tableName);
    Reply answerRows(const Request &request, const QString &tableName, QList<QJsonObject> rows, const Query &query,
                     const Caller &caller, int status) const;
    Reply rpc(const Request &request, const QString &name);

    // Realtime.
    void accept();
    void received(QWebSocket *socket, const QString &text);
    void send(QWebSocket *socket, const QJsonObject &message) const;
    void notify(const QString &table, const QString &type, const QJsonObject &record, const QJsonObject &old);

    HttpStandIn http;
    QWebSocketServer sockets{u"backend stand-in"_s, QWebSocketServer::NonSecureMode};
    QString anonKey;
    QByteArray secret;
    int tokenLifetime = 3600;
    int minimumPasswordLength = 12;
    bool signUpConfirmation = true;
    int codeCooldown = 0;
    std::vector<std::unique_ptr<User>> users;
    QHash<QString, QString> codes; // e-mail (lower case) -> last code
    QHash<QString, qint64> codeTimes;
    QHash<QString, RefreshToken> refreshTokens;
    QHash<QString, AuthorizationCode> authorizationCodes;
    QHash<QString, QString> challenges; // challenge id -> factor id
    std::map<QString, Table> tables;
    QHash<QString, RpcHandler> procedures;
    QList<RpcCall> calls;
    std::map<std::pair<QByteArray, QByteArray>, QList<Reply>> onceReplies;
    std::vector<RealtimeSocket> realtime;
    QList<QJsonObject> realtimeLog;
    int realtimeAccepted = 0;
    int nextJoinId = 1;
    bool realtimeDown = false;
    bool heartbeatAnswers = true;
};

BackendStandIn::Backend::Backend()
    : anonKey(QString::fromLatin1(base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.'
                                  + base64Url(R"({"role":"anon","iss":"stand-in"})") + ".anon"))
    , secret(randomHex(32).toLatin1())
{
    addAuthRoutes();
    http.onUpgrade([this](QTcpSocket *socket) {
        if (realtimeDown) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        sockets.handleConnection(socket);
    });
    QObject::connect(&sockets, &QWebSocketServer::newConnection, &sockets, [this] { accept(); });
}

void BackendStandIn::Backend::route(const QByteArray &method, const QByteArray &path,
                                    std::function<Reply(const Request &)> handler)
{
    http.on(method, path, [this, method, path, handler = std::move(handler)](const Request &request) {
        const auto once = onceReplies.find({method, path});
        if (once != onceReplies.end() && !once->second.isEmpty())
            return once->second.takeFirst();
        return handler(request);
    });
}

// Accounts and tokens.

BackendStandIn::User *BackendStandIn::Backend::userById(const QString &id)
{
    const auto found = std::find_if(users.begin(), users.end(), [&id](const auto &user) { return user->id == id; });
    return found == users.end() ? nullptr : found->get();
}

BackendStandIn::User *BackendStandIn::Backend::userByEmail(const QString &email)
{
    const auto found = std::find_if(users.begin(), users.end(), [&email](const auto &user) {
        return user->email.compare(email, Qt::CaseInsensitive) == 0;
    });
    return found == users.end() ? nullptr : found->get();
}

QJsonObject BackendStandIn::Backend::userJson(const User &user) const
{
    QJsonArray factors;
    for (const Factor &factor : user.factors) {
        factors.append(QJsonObject{{u"id"_s, factor.id},
                                   {u"friendly_name"_s, factor.friendlyName},
                                   {u"factor_type"_s, u"totp"_s},
                                   {u"status"_s, factor.verified ? u"verified"_s : u"unverified"_s}});
    }
    QJsonObject json{{u"id"_s, user.id},
                     {u"aud"_s, u"authenticated"_s},
                     {u"role"_s, user.role},
                     {u"email"_s, user.email},
                     {u"user_metadata"_s, user.metadata},
                     {u"identities"_s, QJsonArray{QJsonObject{{u"id"_s, user.id}, {u"provider"_s, u"email"_s}}}}};
    if (!factors.isEmpty())
        json.insert(u"factors"_s, factors);
    return json;
}

QString BackendStandIn::Backend::sign(const QJsonObject &claims) const
{
    const QByteArray signingInput = base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.'
                                  + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signature = QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

QJsonObject BackendStandIn::Backend::session(const User &user, const QString &aal, const QJsonArray &amr,
                                             const QString &sessionId)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 expiresAt = now + tokenLifetime;
    const QString accessToken = sign(QJsonObject{{u"sub"_s, user.id},
                                                 {u"email"_s, user.email},
                                                 {u"role"_s, user.role},
                                                 {u"aal"_s, aal},
                                                 {u"amr"_s, amr},
                                                 {u"session_id"_s, sessionId},
                                                 {u"iat"_s, now},
                                                 {u"exp"_s, expiresAt}});
    const QString refreshToken = randomHex(16);
    refreshTokens.insert(refreshToken, {user.id, aal, amr, sessionId});
    return QJsonObject{{u"access_token"_s, accessToken},
                       {u"token_type"_s, u"bearer"_s},
                       {u"expires_in"_s, tokenLifetime},
                       {u"expires_at"_s, expiresAt},
                       {u"refresh_token"_s, refreshToken},
                       {u"user"_s, userJson(user)}};
}

std::optional<QJsonObject> BackendStandIn::Backend::verify(const QString &token, Reply &refusal, bool rest) const
{
    const QStringList parts = token.split(u'.');
    const QByteArray signature
        = parts.size() == 3 ? QMessageAuthenticationCode::hash((parts[0] + u'.' + parts[1]).toLatin1(), secret,
                                                               QCryptographicHash::Sha256)
                            : QByteArray();
    if (parts.size() != 3 || base64Url(signature) != parts[2].toLatin1()) {
        refusal = rest ? restError(401, u"PGRST301"_s, u"JWT invalid"_s)
                       : authError(403, u"bad_jwt"_s, u"invalid JWT: unable to parse or verify signature"_s);
        return std::nullopt;
    }
    const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(
                                                           parts[1].toLatin1(), QByteArray::Base64UrlEncoding))
                                   .object();
    if (claims.value("exp"_L1).toInteger() <= QDateTime::currentSecsSinceEpoch()) {
        refusal = rest ? restError(401, u"PGRST303"_s, u"JWT expired"_s)
                       : authError(403, u"bad_jwt"_s, u"invalid JWT: token is expired"_s);
        return std::nullopt;
    }
    return claims;
}

std::optional<Reply> BackendStandIn::Backend::callerOf(const Request &request, Caller &caller, bool rest) const
{
    if (request.header("apikey") != anonKey.toLatin1())
        return json(401, QJsonObject{{u"message"_s, u"Invalid API key"_s}});
    const QByteArray authorization = request.header("authorization");
    const QString bearer = QString::fromLatin1(authorization.startsWith("Bearer ") ? authorization.mid(7) : "");
    if (bearer.isEmpty() || bearer == anonKey)
        return std::nullopt;
    Reply refusal;
    const auto claims = verify(bearer, refusal, rest);
    if (!claims)
        return refusal;
    BackendStandIn::Backend &self = const_cast<Backend &>(*this);
    caller.user = self.userById(claims->value("sub"_L1).toString());
    if (!caller.user)
        return rest ? restError(401, u"PGRST301"_s, u"JWT invalid"_s)
                    : authError(403, u"user_not_found"_s, u"User from sub claim in JWT does not exist"_s);
    caller.role = claims->value("role"_L1).toString();
    caller.aal = claims->value("aal"_L1).toString();
    caller.sessionId = claims->value("session_id"_L1).toString();
    return std::nullopt;
}

std::optional<Reply> BackendStandIn::Backend::issueCode(const QString &email)
{
    const QString key = email.toLower();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (codeCooldown > 0 && codeTimes.contains(key) && now - codeTimes.value(key) < codeCooldown) {
        return authError(429, u"over_email_send_rate_limit"_s,
                         u"For security purposes, you can only request this after "_s
                             + QString::number(codeCooldown) + u" seconds."_s);
    }
    codes.insert(key, QString::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, u'0'));
    codeTimes.insert(key, now);
    return std::nullopt;
}

std::optional<Reply> BackendStandIn::Backend::weakPassword(const QString &password) const
{
    if (password.size() >= minimumPasswordLength)
        return std::nullopt;
    return authError(422, u"weak_password"_s,
                     u"Password should be at least "_s + QString::number(minimumPasswordLength) + u" characters."_s);
}

Reply BackendStandIn::Backend::token(const Request &request)
{
    const QString grant = request.query.queryItemValue(u"grant_type"_s);
    const QJsonObject body = objectOf(request.body);
    if (grant == u"password") {
        User *user = userByEmail(body.value("email"_L1).toString());
        if (!user || user->password != body.value("password"_L1).toString())
            return authError(400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
        if (!user->confirmed)
            return authError(400, u"email_not_confirmed"_s, u"Email not confirmed"_s);
        return json(200, session(*user, u"aal1"_s, QJsonArray{u"password"_s}, newId()));
    }
    if (grant == u"refresh_token") {
        const RefreshToken old = refreshTokens.take(body.value("refresh_token"_L1).toString());
        User *user = userById(old.userId);
        if (!user)
            return authError(400, u"refresh_token_not_found"_s, u"Invalid Refresh Token: Refresh Token Not Found"_s);
        return json(200, session(*user, old.aal, old.amr, old.sessionId));
    }
    if (grant == u"pkce") {
        const QString code = body.value("auth_code"_L1).toString();
        if (!authorizationCodes.contains(code))
            return authError(404, u"flow_state_not_found"_s, u"invalid flow state, no valid flow state found"_s);
        const AuthorizationCode flow = authorizationCodes.take(code);
        const QByteArray challenge = base64Url(QCryptographicHash::hash(
            body.value("code_verifier"_L1).toString().toUtf8(), QCryptographicHash::Sha256));
        User *user = userById(flow.userId);
        if (!user || challenge != flow.challenge.toLatin1())
            return authError(400, u"bad_code_verifier"_s,
                             u"code challenge does not match previously saved code verifier"_s);
        return json(200, session(*user, u"aal1"_s, QJsonArray{u"oauth"_s}, newId()));
    }
    return authError(400, u"validation_failed"_s, u"unsupported_grant_type"_s);
}

void BackendStandIn::Backend::addAuthRoutes()
{
    // Every authentication request needs the public key; the user's own ones a valid token.
    const auto withCaller = [this](bool needsUser, auto handler) {
        return [this, needsUser, handler](const Request &request) -> Reply {
            Caller caller;
            if (const auto refusal = callerOf(request, caller, false))
                return *refusal;
            if (needsUser && !caller.user)
                return authError(401, u"no_authorization"_s, u"This endpoint requires a Bearer token"_s);
            return handler(request, caller);
        };
    };
    route("POST", "/auth/v1/token", withCaller(false, [this](const Request &request, const Caller &) {
              return token(request);
          }));
    route("POST", "/auth/v1/signup", withCaller(false, [this](const Request &request, const Caller &) {
              const QJsonObject body = objectOf(request.body);
              const QString email = body.value("email"_L1).toString();
              const QString password = body.value("password"_L1).toString();
              if (const auto weak = weakPassword(password))
                  return *weak;
              if (User *existing = userByEmail(email)) {
                  // The answer for a taken address: a user without identities.
                  QJsonObject user = userJson(*existing);
                  user.insert(u"id"_s, newId());
                  user.insert(u"identities"_s, QJsonArray());
                  return json(200, user);
              }
              auto user = std::make_unique<User>();
              user->id = newId();
              user->email = email;
              user->password = password;
              user->metadata = body.value("data"_L1).toObject();
              user->confirmed = !signUpConfirmation;
              User &added = *users.emplace_back(std::move(user));
              if (!signUpConfirmation)
                  return json(200, session(added, u"aal1"_s, QJsonArray{u"password"_s}, newId()));
              issueCode(email);
              return json(200, userJson(added));
          }));
    route("POST", "/auth/v1/resend", withCaller(false, [this](const Request &request, const Caller &) {
              const QJsonObject body = objectOf(request.body);
              const QString email = body.value("email"_L1).toString();
              if (body.value("type"_L1).toString() != u"signup")
                  return authError(400, u"validation_failed"_s, u"Invalid type"_s);
              const User *user = userByEmail(email);
              if (user && !user->confirmed) {
                  if (const auto limited = issueCode(email))
                      return *limited;
              }
              return json(200, QJsonObject());
          }));
    route("POST", "/auth/v1/otp", withCaller(false, [this](const Request &request, const Caller &) {
              const QJsonObject body = objectOf(request.body);
              const QString email = body.value("email"_L1).toString();
              if (!userByEmail(email) && !body.value("create_user"_L1).toBool(true))
                  return authError(422, u"otp_disabled"_s, u"Signups not allowed for otp"_s);
              if (const auto limited = issueCode(email))
                  return *limited;
              return json(200, QJsonObject());
          }));
    route("POST", "/auth/v1/verify", withCaller(false, [this](const Request &request, const Caller &) {
              const QJsonObject body = objectOf(request.body);
              const QString email = body.value("email"_L1).toString();
              const QString type = body.value("type"_L1).toString();
              User *user = userByEmail(email);
              const QString key = email.toLower();
              if (!user || (type != u"signup" && type != u"email") || codes.value(key).isEmpty()
                  || codes.value(key) != body.value("token"_L1).toString()) {
                  return authError(403, u"otp_expired"_s, u"Token has expired or is invalid"_s);
              }
              codes.remove(key);
              user->confirmed = true;
              user->role = u"authenticated"_s;
              return json(200, session(*user, u"aal1"_s, QJsonArray{u"otp"_s}, newId()));
          }));
    route("GET", "/auth/v1/user", withCaller(true, [this](const Request &, const Caller &caller) {
              return json(200, userJson(*caller.user));
          }));
    route("PUT", "/auth/v1/user", withCaller(true, [this](const Request &request, const Caller &caller) {
              const QJsonObject body = objectOf(request.body);
              User *user = userById(caller.user->id);
              if (body.contains("password"_L1)) {
                  if (const auto weak = weakPassword(body.value("password"_L1).toString()))
                      return *weak;
                  user->password = body.value("password"_L1).toString();
              }
              return json(200, userJson(*user));
          }));
    route("POST", "/auth/v1/logout", withCaller(true, [this](const Request &, const Caller &caller) {
              for (auto it = refreshTokens.begin(); it != refreshTokens.end();) {
                  if (it->sessionId == caller.sessionId)
                      it = refreshTokens.erase(it);
                  else
                      ++it;
              }
              return Reply::text(204, {});
          }));
    route("POST", "/auth/v1/factors", withCaller(true, [this](const Request &request, const Caller &caller) {
              const QJsonObject body = objectOf(request.body);
              User *user = userById(caller.user->id);
              const QString name = body.value("friendly_name"_L1).toString();
              const bool taken = std::any_of(user->factors.cbegin(), user->factors.cend(),
                                             [&name](const Factor &factor) { return factor.friendlyName == name; });
              if (body.value("factor_type"_L1).toString() != u"totp" || taken)
                  return authError(422, u"mfa_factor_name_conflict"_s,
                                   u"A factor with the friendly name already exists"_s);
              Factor factor{newId(), name, QByteArray::fromHex(randomHex(20).toLatin1()), false};
              user->factors.append(factor);
              addFactorRoutes(factor.id);
              const QString secretText = platform::base32(factor.key);
              const QString issuer = body.value("issuer"_L1).toString();
              return json(200, QJsonObject{
                                   {u"id"_s, factor.id},
                                   {u"type"_s, u"totp"_s},
                                   {u"friendly_name"_s, name},
                                   {u"totp"_s,
                                    QJsonObject{{u"qr_code"_s, u"data:image/svg+xml;utf-8,<svg/>"_s},
                                                {u"secret"_s, secretText},
                                                {u"uri"_s, u"otpauth://totp/"_s + issuer + u':' + user->email
                                                               + u"?secret="_s + secretText + u"&issuer="_s
                                                               + issuer}}}});
          }));
}

void BackendStandIn::Backend::addFactorRoutes(const QString &factorId)
{
    const QByteArray base = "/auth/v1/factors/" + factorId.toLatin1();
    const auto findFactor = [this, factorId](const Caller &caller) -> Factor * {
        User *user = caller.user ? userById(caller.user->id) : nullptr;
        if (!user)
            return nullptr;
        for (Factor &factor : user->factors) {
            if (factor.id == factorId)
                return &factor;
        }
        return nullptr;
    };
    route("POST", base + "/challenge", [this, factorId, findFactor](const Request &request) {
        Caller caller;
        if (const auto refusal = callerOf(request, caller, false))
            return *refusal;
        if (!findFactor(caller))
            return authError(404, u"mfa_factor_not_found"_s, u"Factor not found"_s);
        const QString challenge = newId();
        challenges.insert(challenge, factorId);
        return json(200, QJsonObject{{u"id"_s, challenge},
                                     {u"type"_s, u"totp"_s},
                                     {u"expires_at"_s, QDateTime::currentSecsSinceEpoch() + 300}});
    });
    route("POST", base + "/verify", [this, factorId, findFactor](const Request &request) {
        Caller caller;
        if (const auto refusal = callerOf(request, caller, false))
            return *refusal;
        Factor *factor = findFactor(caller);
        const QJsonObject body = objectOf(request.body);
        if (!factor || challenges.take(body.value("challenge_id"_L1).toString()) != factorId)
            return authError(404, u"mfa_challenge_expired"_s, u"Challenge not found"_s);
        const QString code = body.value("code"_L1).toString();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const bool valid = platform::totpCodeIsValid(factor->key, code, now);
        if (!valid)
            return authError(422, u"mfa_verification_failed"_s, u"Invalid TOTP code entered"_s);
        factor->verified = true;
        return json(200, session(*caller.user, u"aal2"_s, QJsonArray{u"password"_s, u"totp"_s}, caller.sessionId));
    });
}

// Tables.

bool BackendStandIn::Backend::visible(const Table &table, const QJsonObject &row, const Caller &caller) const
{
    const TableOptions &options = table.options;
    if (options.teamColumn.isEmpty() && options.userColumn.isEmpty())
        return true;
    if (!caller.user || caller.role != u"authenticated")
        return false;
    if (!options.teamColumn.isEmpty() && !caller.user->teams.contains(row.value(options.teamColumn).toString()))
        return false;
    return options.userColumn.isEmpty() || row.value(options.userColumn).toString() == caller.user->id;
}

std::optional<Reply> BackendStandIn::Backend::parseQuery(const Request &request, Query &query) const
{
    const auto failure = [](const QString &what) { return restError(400, u"PGRST100"_s, u"failed to parse "_s + what); };
    for (const auto &[name, value] : queryOf(request)) {
        if (name == u"select") {
            query.selection = parseSelection(value);
            if (!query.selection)
                return failure(u"select parameter ("_s + value + u')');
        } else if (name == u"order") {
            const auto orders = ordersOf(value);
            if (!orders)
                return failure(u"order ("_s + value + u')');
            query.orders = *orders;
        } else if (name == u"limit") {
            query.limit = value.toInt();
        } else if (name == u"offset") {
            query.offset = value.toInt();
        } else if (name == u"on_conflict") {
            query.onConflict = value;
        } else {
            const qsizetype dot = value.indexOf(u'.');
            Filter filter{name, value.left(dot), value.mid(dot + 1), {}};
            if (filter.op == u"in") {
                const auto members = listMembers(filter.value);
                if (!members)
                    return failure(u"filter ("_s + value + u')');
                filter.members = *members;
            } else if (dot < 0 || (filter.op != u"eq" && filter.op != u"is")) {
                return failure(u"filter ("_s + value + u')');
            }
            query.filters.append(filter);
        }
    }
    return std::nullopt;
}

bool BackendStandIn::Backend::matches(const QJsonObject &row, const QList<Filter> &filters) const
{
    return std::all_of(filters.cbegin(), filters.cend(), [&row](const Filter &filter) {
        const QJsonValue value = row.value(filter.column);
        if (filter.op == u"is")
            return filter.value == u"null" ? isNull(value) : filterText(value) == filter.value;
        const auto text = filterText(value);
        if (!text)
            return false;
        return filter.op == u"eq" ? *text == filter.value : filter.members.contains(*text);
    });
}

QJsonObject BackendStandIn::Backend::project(const QString &tableName, const QJsonObject &row,
                                             const Selection &selection, const Caller &caller) const
{
    QJsonObject projected;
    for (const QString &column : selection.columns) {
        if (column == u"*")
            projected = row;
        else
            projected.insert(column, row.value(column));
    }
    const Table &table = tables.at(tableName);
    for (const auto &[embed, inner] : selection.embeds) {
        const QJsonValue key = row.value(table.embeds.value(embed));
        QJsonValue embedded;
        const auto target = tables.find(embed);
        if (target != tables.end()) {
            for (const QJsonObject &candidate : target->second.rows) {
                if (candidate.value("id"_L1) == key && visible(target->second, candidate, caller))
                    embedded = project(embed, candidate, inner, caller);
            }
        }
        projected.insert(embed, embedded);
    }
    return projected;
}

Reply BackendStandIn::Backend::answerRows(const Request &request, const QString &tableName, QList<QJsonObject> rows,
                                          const Query &query, const Caller &caller, int status) const
{
    if (!query.selection && request.method != "GET")
        return Reply::text(status == 200 ? 204 : status, {});
    QJsonArray answer;
    for (const QJsonObject &row : rows)
        answer.append(query.selection ? project(tableName, row, *query.selection, caller) : row);
    if (request.header("accept").contains("vnd.pgrst.object")) {
        if (answer.size() != 1) {
            return restError(406, u"PGRST116"_s, u"JSON object requested, multiple (or no) rows returned"_s,
                             u"The result contains "_s + QString::number(answer.size()) + u" rows"_s);
        }
        return json(status, answer.first());
    }
    return json(status, answer);
}

Reply BackendStandIn::Backend::rest(const Request &request, const QString &tableName)
{
    Caller caller;
    if (const auto refusal = callerOf(request, caller, true))
        return *refusal;
    Query query;
    if (const auto refusal = parseQuery(request, query))
        return *refusal;
    Table &table = tables.at(tableName);
    const auto denied = [&caller, &tableName] {
        return caller.user ? restError(403, u"42501"_s,
                                       u"new row violates row-level security policy for table \""_s + tableName + u'"')
                           : restError(401, u"42501"_s, u"permission denied for table "_s + tableName);
    };
    if (request.method == "GET") {
        QList<QJsonObject> rows;
        for (const QJsonObject &row : table.rows) {
            if (visible(table, row, caller) && matches(row, query.filters))
                rows.append(row);
        }
        sortRows(rows, query.orders);
        rows = rows.mid(std::min<qsizetype>(query.offset, rows.size()), query.limit.value_or(-1));
        return answerRows(request, tableName, rows, query, caller, 200);
    }
    if (!caller.user || caller.role != u"authenticated")
        return denied();
    QList<QJsonObject> written;
    if (request.method == "POST") {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        const QJsonArray given = document.isArray() ? document.array() : QJsonArray{document.object()};
        const bool merge = request.header("prefer").contains("resolution=merge-duplicates");
        const QStringList conflict = query.onConflict.isEmpty() ? table.options.key : query.onConflict.split(u',');
        for (const QJsonValue &value : given) {
            QJsonObject row = value.toObject();
            if (table.options.key == QStringList{u"id"_s} && !row.contains("id"_L1))
                row.insert(u"id"_s, newId());
            if (!visible(table, row, caller))
                return denied();
            const auto existing = std::find_if(table.rows.begin(), table.rows.end(), [&](const QJsonObject &other) {
                return std::all_of(conflict.cbegin(), conflict.cend(), [&](const QString &column) {
                    return other.value(column) == row.value(column);
                });
            });
            if (existing == table.rows.end()) {
                table.rows.append(row);
                notify(tableName, u"INSERT"_s, row, {});
            } else if (merge && visible(table, *existing, caller)) {
                const QJsonObject old = *existing;
                for (auto it = row.begin(); it != row.end(); ++it)
                    existing->insert(it.key(), it.value());
                row = *existing;
                notify(tableName, u"UPDATE"_s, row, old);
            } else {
                return restError(409, u"23505"_s, u"duplicate key value violates unique constraint"_s);
            }
            written.append(row);
        }
        return answerRows(request, tableName, written, query, caller, 201);
    }
    const QJsonObject changes = objectOf(request.body);
    for (qsizetype i = 0; i < table.rows.size();) {
        QJsonObject &row = table.rows[i];
        if (!visible(table, row, caller) || !matches(row, query.filters)) {
            ++i;
            continue;
        }
        const QJsonObject old = row;
        if (request.method == "DELETE") {
            table.rows.removeAt(i);
            written.append(old);
            notify(tableName, u"DELETE"_s, {}, old);
            continue;
        }
        QJsonObject changed = row;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            changed.insert(it.key(), it.value());
        if (!visible(table, changed, caller))
            return denied();
        row = changed;
        written.append(changed);
        notify(tableName, u"UPDATE"_s, changed, old);
        ++i;
    }
    return answerRows(request, tableName, written, query, caller, 200);
}

Reply BackendStandIn::Backend::rpc(const Request &request, const QString &name)
{
    Caller caller;
    if (const auto refusal = callerOf(request, caller, true))
        return *refusal;
    RpcCall call{name, request.body, objectOf(request.body), caller.user ? caller.user->id : QString(),
                 request.query};
    calls.append(call);
    const RpcReply reply = procedures.value(name)(call);
    if (reply.status >= 400)
        return restError(reply.status, reply.code, reply.message);
    if (!reply.value.isArray() || !reply.paged
        || !(request.query.hasQueryItem(u"offset"_s) || request.query.hasQueryItem(u"limit"_s)))
        return json(reply.status, reply.value);
    QList<QJsonValue> rows;
    for (const QJsonValue &row : reply.value.toArray())
        rows.append(row);
    if (request.query.hasQueryItem(u"order"_s)) {
        const auto orders = ordersOf(request.query.queryItemValue(u"order"_s));
        if (!orders)
            return restError(400, u"PGRST100"_s, u"failed to parse order"_s);
        sortRows(rows, *orders);
    }
    const qsizetype offset = request.query.queryItemValue(u"offset"_s).toInt();
    const qsizetype limit = request.query.hasQueryItem(u"limit"_s) ? request.query.queryItemValue(u"limit"_s).toInt()
                                                                    : rows.size();
    QJsonArray page;
    for (qsizetype i = offset; i < std::min(rows.size(), offset + limit); ++i)
        page.append(rows[i]);
    return json(reply.status, page);
}

// Realtime.

void BackendStandIn::Backend::accept()
{
    while (QWebSocket *socket = sockets.nextPendingConnection()) {
        ++realtimeAccepted;
        realtime.push_back({socket, {}});
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [this, socket](const QString &text) { received(socket, text); });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
            realtime.erase(std::remove_if(realtime.begin(), realtime.end(),
                                          [socket](const RealtimeSocket &open) { return open.socket == socket; }),
                           realtime.end());
            socket->deleteLater();
        });
    }
}

void BackendStandIn::Backend::send(QWebSocket *socket, const QJsonObject &message) const
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void BackendStandIn::Backend::received(QWebSocket *socket, const QString &text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    realtimeLog.append(message);
    const auto open = std::find_if(realtime.begin(), realtime.end(),
                                   [socket](const RealtimeSocket &entry) { return entry.socket == socket; });
    if (open == realtime.end())
        return;
    const QString topic = message.value("topic"_L1).toString();
    const QString event = message.value("event"_L1).toString();
    const QJsonValue ref = message.value("ref"_L1);
    const QJsonObject payload = message.value("payload"_L1).toObject();
    const auto replyWith = [&](const QString &status, const QJsonObject &response) {
        send(socket, QJsonObject{{u"topic"_s, topic},
                                 {u"event"_s, u"phx_reply"_s},
                                 {u"payload"_s, QJsonObject{{u"status"_s, status}, {u"response"_s, response}}},
                                 {u"ref"_s, ref},
                                 {u"join_ref"_s, message.value("join_ref"_L1)}});
    };
    if (topic == u"phoenix" && event == u"heartbeat") {
        if (heartbeatAnswers)
            replyWith(u"ok"_s, {});
        return;
    }
    if (event == u"phx_join") {
        QString userId;
        const QString token = payload.value("access_token"_L1).toString();
        if (!token.isEmpty() && token != anonKey) {
            Reply refusal;
            const auto claims = verify(token, refusal, false);
            if (!claims) {
                replyWith(u"error"_s, {{u"reason"_s, u"invalid access token"_s}});
                return;
            }
            userId = claims->value("sub"_L1).toString();
        }
        QJsonArray granted;
        for (const QJsonValue &value : payload.value("config"_L1).toObject().value("postgres_changes"_L1).toArray()) {
            QJsonObject change = value.toObject();
            Join join{topic,
                      message.value("join_ref"_L1).toString(),
                      change.value("table"_L1).toString(),
                      change.value("schema"_L1).toString(),
                      change.value("event"_L1).toString(),
                      change.value("filter"_L1).toString(),
                      userId,
                      nextJoinId++};
            change.insert(u"id"_s, join.id);
            granted.append(change);
            open->joins.append(join);
        }
        replyWith(u"ok"_s, {{u"postgres_changes"_s, granted}});
    } else if (event == u"phx_leave") {
        open->joins.erase(std::remove_if(open->joins.begin(), open->joins.end(),
                                         [&topic](const Join &join) { return join.topic == topic; }),
                          open->joins.end());
        replyWith(u"ok"_s, {});
    }
}

void BackendStandIn::Backend::notify(const QString &table, const QString &type, const QJsonObject &record,
                                     const QJsonObject &old)
{
    const Table &data = tables.at(table);
    const QJsonObject &row = type == u"DELETE" ? old : record;
    for (const RealtimeSocket &open : realtime) {
        for (const Join &join : open.joins) {
            if (join.table != table || join.schema != u"public" || (join.event != u"*" && join.event != type))
                continue;
            if (!join.filter.isEmpty()) {
                const qsizetype equals = join.filter.indexOf(u"=eq."_s);
                if (equals < 0 || filterText(row.value(join.filter.left(equals))) != join.filter.mid(equals + 4))
                    continue;
            }
            Caller caller;
            caller.user = userById(join.userId);
            caller.role = caller.user ? u"authenticated"_s : u"anon"_s;
            if (!visible(data, row, caller))
                continue;
            const QJsonObject change{{u"schema"_s, u"public"_s},
                                     {u"table"_s, table},
                                     {u"commit_timestamp"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                     {u"type"_s, type},
                                     {u"record"_s, record},
                                     {u"old_record"_s, old},
                                     {u"columns"_s, QJsonArray()},
                                     {u"errors"_s, QJsonValue()}};
            send(open.socket, QJsonObject{{u"topic"_s, join.topic},
                                          {u"event"_s, u"postgres_changes"_s},
                                          {u"payload"_s, QJsonObject{{u"data"_s, change}, {u"ids"_s, QJsonArray{join.id}}}},
                                          {u"ref"_s, QJsonValue()}});
        }
    }
}

// The public face.

BackendStandIn::BackendStandIn()
    : d(std::make_unique<Backend>())
{
}

BackendStandIn::~BackendStandIn() = default;

QUrl BackendStandIn::url() const
{
    return d->http.url();
}

QString BackendStandIn::anonKey() const
{
    return d->anonKey;
}

HttpStandIn &BackendStandIn::http()
{
    return d->http;
}

void BackendStandIn::replyOnce(const QByteArray &method, const QByteArray &path, const HttpStandIn::Reply &reply)
{
    d->onceReplies[{method, path}].append(reply);
}

BackendStandIn::User &BackendStandIn::addUser(const QString &email, const QString &password, const QStringList &teams)
{
    auto user = std::make_unique<User>();
    user->id = newId();
    user->email = email;
    user->password = password;
    user->teams = teams;
    return *d->users.emplace_back(std::move(user));
}

BackendStandIn::User *BackendStandIn::user(const QString &email)
{
    return d->userByEmail(email);
}

void BackendStandIn::setTokenLifetime(int seconds)
{
    d->tokenLifetime = seconds;
}

void BackendStandIn::setMinimumPasswordLength(int length)
{
    d->minimumPasswordLength = length;
}

void BackendStandIn::setSignUpConfirmation(bool on)
{
    d->signUpConfirmation = on;
}

void BackendStandIn::setCodeCooldown(int seconds)
{
    d->codeCooldown = seconds;
}

QString BackendStandIn::lastCode(const QString &email) const
{
    return d->codes.value(email.toLower());
}

QString BackendStandIn::approveAuthorization(const QUrl &authorizeUrl, const QString &email)
{
    const QUrlQuery query(authorizeUrl);
    if (authorizeUrl.path() != u"/auth/v1/authorize" || query.queryItemValue(u"flow_type"_s) != u"pkce"
        || query.queryItemValue(u"code_challenge_method"_s) != u"s256")
        return {};
    User *account = d->userByEmail(email);
    if (!account)
        account = &addUser(email, randomHex(16));
    const QString code = newId();
    d->authorizationCodes.insert(code, {account->id, query.queryItemValue(u"code_challenge"_s)});
    return code;
}

int BackendStandIn::liveRefreshTokens() const
{
    return int(d->refreshTokens.size());
}

QString BackendStandIn::signedToken(const QJsonObject &claims) const
{
    return d->sign(claims);
}

void BackendStandIn::addTable(const QString &name, const TableOptions &options, const QList<QJsonObject> &rows)
{
    d->tables[name] = Backend::Table{options, rows, {}};
    const QByteArray path = "/rest/v1/" + name.toUtf8();
    for (const QByteArray method : {"GET", "POST", "PATCH", "DELETE"})
        d->route(method, path, [this, name](const Request &request) { return d->rest(request, name); });
}

void BackendStandIn::relate(const QString &table, const QString &embed, const QString &column)
{
    d->tables.at(table).embeds.insert(embed, column);
}

QList<QJsonObject> BackendStandIn::rows(const QString &table) const
{
    return d->tables.at(table).rows;
}

void BackendStandIn::writeRow(const QString &table, const QJsonObject &row)
{
    Backend::Table &data = d->tables.at(table);
    const auto existing = std::find_if(data.rows.begin(), data.rows.end(), [&](const QJsonObject &other) {
        return std::all_of(data.options.key.cbegin(), data.options.key.cend(),
                           [&](const QString &column) { return other.value(column) == row.value(column); });
    });
    if (existing == data.rows.end()) {
        data.rows.append(row);
        d->notify(table, u"INSERT"_s, row, {});
    } else {
        const QJsonObject old = std::exchange(*existing, row);
        d->notify(table, u"UPDATE"_s, row, old);
    }
}

void BackendStandIn::onRpc(const QString &name, RpcHandler handler)
{
    d->procedures.insert(name, std::move(handler));
    d->route("POST", "/rest/v1/rpc/" + name.toUtf8(), [this, name](const Request &request) { return d->rpc(request, name); });
}

QList<BackendStandIn::RpcCall> BackendStandIn::rpcCalls(const QString &name) const
{
    QList<RpcCall> matching;
    for (const RpcCall &call : d->calls) {
        if (call.name == name)
            matching.append(call);
    }
    return matching;
}

void BackendStandIn::dropRealtime()
{
    for (const RealtimeSocket &open : d->realtime) {
        if (open.socket)
            open.socket->abort();
    }
}

void BackendStandIn::setRealtimeDown(bool down)
{
    d->realtimeDown = down;
}

void BackendStandIn::setHeartbeatAnswers(bool on)
{
    d->heartbeatAnswers = on;
}

int BackendStandIn::realtimeConnections() const
{
    return d->realtimeAccepted;
}

int BackendStandIn::openRealtimeSockets() const
{
    return int(d->realtime.size());
}

QStringList BackendStandIn::joinedTopics() const
{
    QStringList topics;
    for (const RealtimeSocket &open : d->realtime) {
        for (const Join &join : open.joins)
            topics.append(join.topic);
    }
    return topics;
}

QList<QJsonObject> BackendStandIn::realtimeLog() const
{
    return d->realtimeLog;
}

} // namespace test_support
