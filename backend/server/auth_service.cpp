/*
 * Answers authentication requests by turning each into SQL on the auth schema and a JSON, HTML,
 * empty or redirect answer. Control enters at handle, which parses the body, serves the open
 * routes first and demands a valid bearer token for the rest. The sign-in paths end in
 * issueSession, which stores a hashed refresh token and signs the matching access token. Flows of
 * several steps keep their state in database rows between requests: a code, flow or challenge is
 * written by one call and consumed by a later one. Where a consumed row and a new session belong
 * together, both sit in one transaction.
 */
#include "backend/server/auth_service.h"

#include "platform/crypto/totp.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

Q_LOGGING_CATEGORY(authLog, "tessaro.backend.auth")

HttpResponse authError(int status, const QString &code, const QString &message)
{
    // The status goes out twice, as the HTTP status and as "code" in the body, while the text code
    // that tells errors of one status apart is "error_code".
    const QJsonObject body{{u"code"_s, status}, {u"error_code"_s, code}, {u"msg"_s, message}};
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResponse jsonAnswer(const QJsonObject &body, int status = 200)
{
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Fills the array from the operating system's generator, which is fit for secrets; the ordinary
// seeded generators are not. Each byte takes the low eight bits of one generated number.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// 24 bytes are 192 random bits and encode to exactly 32 characters. The URL alphabet lets the
// token stand in a query string unescaped, as the code in consent's redirect does.
QByteArray randomToken()
{
    return randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Gives 64 lower-case hex digits. Refresh tokens and e-mail codes are stored and looked up in this
// form, so writing and checking must both go through it.
QByteArray sha256Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

QByteArray normalEmail(const QJsonObject &body)
{
    return body.value("email"_L1).toString().trimmed().toLower().toUtf8();
}

// Rewrites the database's time in ISO form with whole seconds, dropping any fraction. Empty input
// stays empty instead of being parsed.
QString timestamp(const QString &databaseTime)
{
    return databaseTime.isEmpty() ? QString() : QDateTime::fromString(databaseTime, Qt::ISODate).toString(Qt::ISODate);
}

// Only the loopback interface may receive a browser sign-in's code.
bool isLocalRedirect(const QUrl &url)
{
    // The scheme must be plain http, and a user part is refused. QUrl gives an IPv6 host without
    // its brackets, hence "::1". Port and path are free, so a program can listen on whichever port
    // it got.
    return url.isValid() && url.scheme() == u"http" && url.userInfo().isEmpty()
           && (url.host() == u"127.0.0.1" || url.host() == u"localhost" || url.host() == u"::1");
}

// One answer for a wrong, expired, already used or ownerless code, so the caller cannot tell these
// cases apart.
HttpResponse invalidCode()
{
    return authError(403, u"otp_expired"_s, u"Token has expired or is invalid"_s);
}

} // namespace

AuthService::AuthService(PgLink &database, const TokenSigner &signer, const ServerConfig &config)
    : m_database(database)
    , m_signer(signer)
    , m_config(config)
{
}

// Runs the schema text from the program's Qt resources. It must succeed before any request is
// handled, since the other methods expect the tables. A resource that cannot be opened is thrown
// as PgError too, so callers have one exception type to handle.
void AuthService::prepare()
{
    QFile schema(u":/backend/auth_schema.sql"_s);
    if (!schema.open(QIODevice::ReadOnly))
        throw PgError(u"58P01"_s, u"the auth schema is not built into the program"_s);
    m_database.get().run(QString::fromUtf8(schema.readAll()));
}

// The order of the routes matters: what stands above bearerOf is open to callers without a
// session, what stands below gets a checked Bearer. A new route that needs a user must therefore
// go below it. An unknown path without a valid token is answered 403, not 404.
HttpResponse AuthService::handle(const HttpRequest &request, const QString &path)
{
    QJsonObject body;
    // An empty body counts as an empty object, so GET and logout need none. Anything else must be
    // a JSON object; an array or broken JSON is refused before any route is tried.
    if (!request.body.trimmed().isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return authError(400, u"bad_json"_s, u"Could not parse request body as JSON"_s);
        body = document.object();
    }
    try {
        const QByteArray &method = request.method;
        // token takes the whole request because its grant type is in the query string, not in the
        // body.
        if (method == "POST" && path == u"/token")
            return token(request);
        if (method == "POST" && path == u"/signup")
            return signUp(body);
        if (method == "POST" && path == u"/resend")
            return resend(body);
        if (method == "POST" && path == u"/otp")
            return sendCode(body);
        if (method == "POST" && path == u"/verify")
            return verify(body);
        if (method == "GET" && path == u"/authorize")
            return authorize(request);
        if (method == "GET" && path == u"/authorize/consent")
            return consent(request);
        HttpResponse refusal;
        const std::optional<Bearer> bearer = bearerOf(request, refusal);
        if (!bearer)
            return refusal;
        if (method == "GET" && path == u"/user")
            return user(*bearer);
        if (method == "PUT" && path == u"/user")
            return updateUser(*bearer, body);
        if (method == "POST" && path == u"/logout")
            return logout(*bearer);
        if (method == "POST" && path == u"/factors")
            return enrollFactor(*bearer, body);
        // The leading slash yields an empty first part: "/factors/abc/verify" splits into "",
        // "factors", "abc" and "verify". That is why four parts are required and the id is at
        // index 2.
        const QStringList parts = path.split(u'/');
        if (method == "POST" && parts.size() == 4 && parts[1] == u"factors" && parts[3] == u"challenge")
            return challengeFactor(*bearer, parts[2]);
        if (method == "POST" && parts.size() == 4 && parts[1] == u"factors" && parts[3] == u"verify")
            return verifyFactor(*bearer, parts[2], body);
        return authError(404, u"not_found"_s, u"Not found"_s);
    } catch (const PgError &error) {
        // A malformed id reads as no such row.
        if (error.sqlState() == u"22P02")
            return authError(404, u"not_found"_s, u"Not found"_s);
        qCWarning(authLog).noquote() << request.method << path << "failed:" << error.sqlState() << error.message();
        return authError(500, u"unexpected_failure"_s, u"Unexpected failure"_s);
    }
}

// Returns the caller's identity, or nothing with refusal filled in. The signature is checked first
// and the user looked up afterwards, so a validly signed token of a deleted user is refused as
// well.
std::optional<AuthService::Bearer> AuthService::bearerOf(const HttpRequest &request, HttpResponse &refusal)
{
    const QByteArray authorization = request.header("authorization");
    // Stays None when the header lacks the "Bearer " prefix, since verify is then not called; such
    // a request gets the general message below, not the one for an expired token.
    TokenSigner::Refusal why = TokenSigner::Refusal::None;
    const std::optional<QJsonObject> claims
        = authorization.startsWith("Bearer ") ? m_signer.verify(QString::fromLatin1(authorization.mid(7)), &why)
                                              : std::nullopt;
    if (!claims) {
        refusal = authError(403, u"bad_jwt"_s,
                            why == TokenSigner::Refusal::Expired
                                ? u"invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"_s
                                : u"invalid JWT: unable to parse or verify signature"_s);
        return std::nullopt;
    }
    const QString userId = claims->value("sub"_L1).toString();
    // The id is compared as text, so a sub claim that is no UUID simply finds no row. A cast of
    // the claim to uuid would raise an error, which handle reports as 404 instead of this 403.
    if (userId.isEmpty() || m_database.get().exec(u"select 1 from auth.users where id::text = $1"_s, {userId.toUtf8()}).rows() == 0) {
        refusal = authError(403, u"user_not_found"_s, u"User from sub claim in JWT does not exist"_s);
        return std::nullopt;
    }
    return Bearer{userId, claims->value("session_id"_L1).toString(), *claims};
}

// Builds the user object shared by the session answers and the user routes. An unknown id gives an
// empty object; an id that is no UUID makes the cast throw.
QJsonObject AuthService::userJson(const QString &userId)
{
    PgConnection &db = m_database.get();
    const PgResult found = db.exec(
        u"select id, email, raw_user_meta_data::text, email_confirmed_at, created_at, last_sign_in_at "
        "from auth.users where id = $1::uuid"_s,
        {userId.toUtf8()});
    if (found.rows() == 0)
        return {};
    QJsonArray factors;
    const PgResult rows = db.exec(u"select id, friendly_name, status, created_at from auth.local_factors "
                                  "where user_id = $1::uuid order by created_at"_s,
                                  {userId.toUtf8()});
    for (int i = 0; i < rows.rows(); ++i) {
        factors.append(QJsonObject{{u"id"_s, rows.text(i, 0)},
                                   {u"friendly_name"_s, rows.text(i, 1)},
                                   {u"factor_type"_s, u"totp"_s},
                                   {u"status"_s, rows.text(i, 2)},
                                   {u"created_at"_s, timestamp(rows.text(i, 3))}});
    }
    // A confirmation or sign-in time that is null in the database becomes a JSON null, so the key
    // is present either way.
    QJsonObject user{{u"id"_s, found.text(0, 0)},
                     {u"aud"_s, u"authenticated"_s},
                     {u"role"_s, u"authenticated"_s},
                     {u"email"_s, found.text(0, 1)},
                     {u"email_confirmed_at"_s, found.isNull(0, 3) ? QJsonValue() : QJsonValue(timestamp(found.text(0, 3)))},
                     {u"user_metadata"_s, QJsonDocument::fromJson(found.value(0, 2)).object()},
                     {u"app_metadata"_s, QJsonObject{{u"provider"_s, u"email"_s}}},
                     {u"identities"_s, QJsonArray()},
                     {u"created_at"_s, timestamp(found.text(0, 4))},
                     {u"last_sign_in_at"_s, found.isNull(0, 5) ? QJsonValue() : QJsonValue(timestamp(found.text(0, 5)))}};
    // The key is left out altogether for a user without factors, unlike identities, which is sent
    // as an empty array.
    if (!factors.isEmpty())
        user.insert(u"factors"_s, factors);
    return user;
}

// Does not open a transaction itself. Callers that consume a token, code or challenge first hold
// one open around this call, so a failure here also undoes the consumption.
QJsonObject AuthService::issueSession(const QString &userId, const QString &aal, const QString &amr, QString sessionId)
{
    PgConnection &db = m_database.get();
    if (sessionId.isEmpty())
        sessionId = QString::fromLatin1(db.exec(u"select gen_random_uuid()"_s).value(0, 0));
    // The plain token exists only in the answer; the table gets its hash. It therefore cannot be
    // read back later and must reach the client in this response.
    const QByteArray refreshToken = randomToken();
    // aal and amr are stored with the token because refreshGrant has nothing else to rebuild the
    // next session's claims from.
    db.exec(u"insert into auth.local_refresh_tokens (token_hash, user_id, session_id, aal, amr) "
            "values ($1, $2::uuid, $3::uuid, $4, $5)"_s,
            {sha256Hex(refreshToken), userId.toUtf8(), sessionId.toUtf8(), aal.toUtf8(), amr.toUtf8()});
    // Must come before userJson, so the returned user already shows this sign-in. It runs for a
    // refresh as well.
    db.exec(u"update auth.users set last_sign_in_at = now() where id = $1::uuid"_s, {userId.toUtf8()});
    const QJsonObject user = userJson(userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Seconds since the epoch. With a lifetime of 3600 and a clock at 1000000, exp and expires_at
    // are both 1003600, while expires_in stays 3600.
    const qint64 expiresAt = now + m_config.tokenLifetime;
    QJsonArray methods;
    // amr is a comma-separated list: "password,totp" becomes two entries, both stamped with the
    // present time, not with the time each method was used. A method name must not contain a
    // comma.
    for (const QString &method : amr.split(u',', Qt::SkipEmptyParts))
        methods.append(QJsonObject{{u"method"_s, method}, {u"timestamp"_s, now}});
    const QJsonObject claims{{u"aud"_s, u"authenticated"_s},
                             {u"iss"_s, u"tessaro-backend"_s},
                             {u"sub"_s, userId},
                             {u"email"_s, user.value("email"_L1)},
                             {u"role"_s, u"authenticated"_s},
                             {u"aal"_s, aal},
                             {u"amr"_s, methods},
                             {u"session_id"_s, sessionId},
                             {u"user_metadata"_s, user.value("user_metadata"_L1)},
                             {u"iat"_s, now},
                             {u"exp"_s, expiresAt}};
    return QJsonObject{{u"access_token"_s, m_signer.sign(claims)},
                       {u"token_type"_s, u"bearer"_s},
                       {u"expires_in"_s, m_config.tokenLifetime},
                       {u"expires_at"_s, expiresAt},
                       {u"refresh_token"_s, QString::fromLatin1(refreshToken)},
                       {u"user"_s, user}};
}

// Keeps one live code for each address and kind. A second request overwrites hash and expiry, so
// the earlier code stops working at once, while a "signup" and an "email" code can exist side by
// side.
void AuthService::writeCode(const QString &email, const QString &kind)
{
    // bounded gives 0 to 999999, and the padding keeps six digits: 42 becomes "000042". The hash
    // is taken over the padded text, so the client must send the leading zeros too.
    const QString code = QString::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, u'0');
    m_database.get().exec(u"insert into auth.local_email_codes (email, kind, code_hash, expires_at) "
                          "values ($1, $2, $3, now() + interval '1 hour') on conflict (email, kind) do update "
                          "set code_hash = excluded.code_hash, expires_at = excluded.expires_at, created_at = now()"_s,
                          {email.toUtf8(), kind.toUtf8(), sha256Hex(code.toUtf8())});
    // Never sent: the run's log and its codes file are the mailbox.
    qCInfo(authLog).noquote() << "e-mail code for" << email << u'(' + kind + u')' << code;
    if (m_config.codesFile.isEmpty())
        return;
    QFile file(m_config.codesFile);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((email + u' ' + kind + u' ' + code + u'\n').toUtf8());
    else
        qCWarning(authLog).noquote() << "cannot write the codes file:" << file.errorString();
}

// Returns the finished refusal, or nothing when the password is long enough. A length equal to the
// minimum passes. QString counts UTF-16 units, so a character outside the basic plane counts as
// two.
std::optional<HttpResponse> AuthService::weakPassword(const QString &password) const
{
    if (password.size() >= m_config.minimumPasswordLength)
        return std::nullopt;
    return authError(422, u"weak_password"_s,
                     u"Password should be at least "_s + QString::number(m_config.minimumPasswordLength)
                         + u" characters."_s);
}

HttpResponse AuthService::token(const HttpRequest &request)
{
    // Parses the body again because only the request is passed in. handle has already refused a
    // non-empty body that is no object, so this gives either that object or an empty one.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString grant = request.queryValue(u"grant_type"_s);
    if (grant == u"password")
        return passwordGrant(body);
    if (grant == u"refresh_token")
        return refreshGrant(body);
    if (grant == u"pkce")
        return pkceGrant(body);
    return authError(400, u"unsupported_grant_type"_s, u"unsupported_grant_type"_s);
}

HttpResponse AuthService::passwordGrant(const QJsonObject &body)
{
    // crypt takes the stored hash as its salt argument and returns the same hash for the right
    // password. The null test makes the column false, not null, for a user without a password,
    // such as one created by consent.
    const PgResult found = m_database.get().exec(
        u"select id, encrypted_password is not null and encrypted_password = extensions.crypt($2, encrypted_password), "
        "email_confirmed_at is not null from auth.users where lower(email) = $1"_s,
        {normalEmail(body), body.value("password"_L1).toString().toUtf8()});
    // PostgreSQL writes a true boolean as "t" in text. An unknown address and a wrong password
    // share one answer.
    if (found.rows() == 0 || found.text(0, 1) != u"t")
        return authError(400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
    // Tested after the password, so only a caller who knows the password learns that the address
    // is unconfirmed.
    if (found.text(0, 2) != u"t")
        return authError(400, u"email_not_confirmed"_s, u"Email not confirmed"_s);
    return jsonAnswer(issueSession(found.text(0, 0), u"aal1"_s, u"password"_s));
}

HttpResponse AuthService::refreshGrant(const QJsonObject &body)
{
    PgConnection &db = m_database.get();
    PgTransaction transaction(db);
    // Test and revocation are one statement, so of two requests with the same token only one gets
    // a row back. The transaction ties the revocation to the new token: if issueSession throws,
    // the old token remains usable.
    const PgResult used = db.exec(u"update auth.local_refresh_tokens set revoked = true "
                                  "where token_hash = $1 and not revoked returning user_id, session_id, aal, amr"_s,
                                  {sha256Hex(body.value("refresh_token"_L1).toString().toUtf8())});
    if (used.rows() == 0)
        return authError(400, u"refresh_token_not_found"_s, u"Invalid Refresh Token: Refresh Token Not Found"_s);
    // The new pair keeps the session id, level and methods of the old one, so a session raised to
    // aal2 stays there across refreshes. Mind that the column order differs from the argument
    // order.
    const QJsonObject session = issueSession(used.text(0, 0), used.text(0, 2), used.text(0, 3), used.text(0, 1));
    transaction.commit();
    return jsonAnswer(session);
}

HttpResponse AuthService::pkceGrant(const QJsonObject &body)
{
    PgConnection &db = m_database.get();
    PgTransaction transaction(db);
    // Deleting the flow is what claims it, so a code cannot be exchanged twice. A flow whose
    // consent page was not submitted has a null auth_code and cannot match.
    const PgResult flow = db.exec(u"delete from auth.local_flows where auth_code = $1 and expires_at > now() "
                                  "returning user_id, code_challenge"_s,
                                  {body.value("auth_code"_L1).toString().toUtf8()});
    if (flow.rows() == 0)
        return authError(404, u"flow_state_not_found"_s, u"invalid flow state, no valid flow state found"_s);
    // The S256 method of PKCE: the verifier's raw 32-byte digest, in URL-safe base64 without
    // padding, is 43 characters. Hex digits or padding would never equal the challenge that
    // authorize stored.
    const QByteArray challenge = QCryptographicHash::hash(body.value("code_verifier"_L1).toString().toUtf8(),
                                                          QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (challenge != flow.value(0, 1)) {
        // Without this commit the delete above would be undone on return and the same code could
        // be tried with another verifier.
        transaction.commit(); // a code serves one try
        return authError(400, u"bad_code_verifier"_s, u"code challenge does not match previously saved code verifier"_s);
    }
    const QJsonObject session = issueSession(flow.text(0, 0), u"aal1"_s, u"oauth"_s);
    transaction.commit();
    return jsonAnswer(session);
}

HttpResponse AuthService::signUp(const QJsonObject &body)
{
    const QByteArray email = normalEmail(body);
    const QString password = body.value("password"_L1).toString();
    if (!email.contains('@'))
        return authError(400, u"validation_failed"_s, u"Unable to validate email address: invalid format"_s);
    if (const auto weak = weakPassword(password))
        return *weak;
    PgConnection &db = m_database.get();
    const PgResult existing
        = db.exec(u"select id, email_confirmed_at is not null from auth.users where lower(email) = $1"_s, {email});
    // Only a confirmed address blocks a new sign-up. An unconfirmed one goes on to the upsert
    // below, which replaces its password and metadata and keeps its id.
    if (existing.rows() > 0 && existing.text(0, 1) == u"t")
        return authError(422, u"user_already_exists"_s, u"User already registered"_s);
    const QByteArray metadata = QJsonDocument(body.value("data"_L1).toObject()).toJson(QJsonDocument::Compact);
    // $4 is the opposite of confirmSignUps: when confirmation is required it is false, the case
    // yields null, and a new user starts unconfirmed. gen_salt('bf') selects a Blowfish hash with
    // a fresh salt. returning gives the id for both an insert and an update.
    const PgResult created = db.exec(
        u"insert into auth.users (email, raw_user_meta_data, encrypted_password, email_confirmed_at) "
        "values ($1, $2::jsonb, extensions.crypt($3, extensions.gen_salt('bf')), case when $4 then now() end) "
        "on conflict (email) do update set raw_user_meta_data = excluded.raw_user_meta_data, "
        "encrypted_password = excluded.encrypted_password returning id"_s,
        {email, metadata, password.toUtf8(), m_config.confirmSignUps ? QByteArray("false") : QByteArray("true")});
    const QString userId = created.text(0, 0);
    // Without confirmation the sign-up is also the first sign-in and returns a session. Otherwise
    // the answer is the bare user object, and the session comes from verify once the code is
    // entered.
    if (!m_config.confirmSignUps)
        return jsonAnswer(issueSession(userId, u"aal1"_s, u"password"_s));
    writeCode(QString::fromUtf8(email), u"signup"_s);
    return jsonAnswer(userJson(userId));
}

HttpResponse AuthService::resend(const QJsonObject &body)
{
    const QByteArray email = normalEmail(body);
    if (body.value("type"_L1).toString() != u"signup")
        return authError(400, u"validation_failed"_s, u"Unsupported type"_s);
    const PgResult waiting = m_database.get().exec(
        u"select 1 from auth.users where lower(email) = $1 and email_confirmed_at is null"_s, {email});
    // A new code is written only for a known, unconfirmed address, but the answer is the same
    // empty object in either case.
    if (waiting.rows() > 0)
        writeCode(QString::fromUtf8(email), u"signup"_s);
    return jsonAnswer({});
}

HttpResponse AuthService::sendCode(const QJsonObject &body)
{
    const QByteArray email = normalEmail(body);
    const PgResult found = m_database.get().exec(u"select 1 from auth.users where lower(email) = $1"_s, {email});
    // A sign-in code does not create an account, so an unknown address is refused here. The
    // address need not be confirmed, since verify confirms it when the code is used.
    if (found.rows() == 0)
        return authError(422, u"otp_disabled"_s, u"Signups not allowed for otp"_s);
    writeCode(QString::fromUtf8(email), u"email"_s);
    return jsonAnswer({});
}

// Finishes both the sign-up and the one-time code sign-in. The type must be one of the kinds that
// signUp, resend and sendCode pass to writeCode, because it is part of the row's key.
HttpResponse AuthService::verify(const QJsonObject &body)
{
    const QByteArray email = normalEmail(body);
    const QString type = body.value("type"_L1).toString();
    if (type != u"signup" && type != u"email")
        return authError(400, u"validation_failed"_s, u"Unsupported type"_s);
    PgConnection &db = m_database.get();
    PgTransaction transaction(db);
    // The delete checks address, kind, hash and expiry in one step and uses the code up, so it
    // works once. A failure further down leaves without a commit and the code stays.
    const PgResult used = db.exec(u"delete from auth.local_email_codes where email = $1 and kind = $2 "
                                  "and code_hash = $3 and expires_at > now() returning 1"_s,
                                  {email, type.toUtf8(), sha256Hex(body.value("token"_L1).toString().toUtf8())});
    if (used.rows() == 0)
        return invalidCode();
    // Entering either kind of code proves the address. coalesce keeps the first confirmation time
    // when there already is one.
    const PgResult user = db.exec(u"update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) "
                                  "where lower(email) = $1 returning id"_s,
                                  {email});
    if (user.rows() == 0)
        return invalidCode();
    const QJsonObject session = issueSession(user.text(0, 0), u"aal1"_s, u"otp"_s);
    transaction.commit();
    return jsonAnswer(session);
}

HttpResponse AuthService::user(const Bearer &bearer)
{
    return jsonAnswer(userJson(bearer.userId));
}

// Password and data are independent, and either may be missing; with neither, the user is returned
// unchanged. The length check comes before both updates, so a refused password leaves the metadata
// untouched too.
HttpResponse AuthService::updateUser(const Bearer &bearer, const QJsonObject &body)
{
    if (body.contains("password"_L1)) {
        const QString password = body.value("password"_L1).toString();
        if (const auto weak = weakPassword(password))
            return *weak;
        m_database.get().exec(u"update auth.users set encrypted_password = extensions.crypt($2, extensions.gen_salt('bf')) "
                              "where id = $1::uuid"_s,
                              {bearer.userId.toUtf8(), password.toUtf8()});
    }
    if (body.value("data"_L1).isObject()) {
        // The || operator merges top-level keys: {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3}. A
        // nested object is replaced whole, and a key that is not sent stays.
        m_database.get().exec(u"update auth.users set raw_user_meta_data = raw_user_meta_data || $2::jsonb "
                              "where id = $1::uuid"_s,
                              {bearer.userId.toUtf8(),
                               QJsonDocument(body.value("data"_L1).toObject()).toJson(QJsonDocument::Compact)});
    }
    return jsonAnswer(userJson(bearer.userId));
}

HttpResponse AuthService::logout(const Bearer &bearer)
{
    // Revokes the refresh tokens of this session only, so the user's other sessions go on.
    // Comparing as text lets a token without a session id match nothing instead of failing the
    // cast.
    m_database.get().exec(u"update auth.local_refresh_tokens set revoked = true where session_id::text = $1"_s,
                          {bearer.sessionId.toUtf8()});
    return {204, "application/json", {}, {}};
}

// First step of the browser sign-in: checks the request, stores the challenge and return address
// as a flow, and shows a form that carries only the flow's id. consent continues from there.
HttpResponse AuthService::authorize(const HttpRequest &request)
{
    const QUrl redirect(request.queryValue(u"redirect_to"_s), QUrl::StrictMode);
    if (request.queryValue(u"provider"_s) != u"google")
        return authError(400, u"validation_failed"_s, u"Unsupported provider: provider is not enabled"_s);
    if (request.queryValue(u"flow_type"_s) != u"pkce" || request.queryValue(u"code_challenge_method"_s).toLower() != u"s256"
        || request.queryValue(u"code_challenge"_s).isEmpty())
        return authError(400, u"validation_failed"_s, u"PKCE flow with an S256 code challenge required"_s);
    if (!isLocalRedirect(redirect))
        return authError(400, u"validation_failed"_s, u"redirect_to is not an allowed address"_s);
    // The checked address is stored here and later read back from the row, so consent does not
    // have to accept one from the browser.
    const PgResult flow = m_database.get().exec(
        u"insert into auth.local_flows (code_challenge, redirect_to) values ($1, $2) returning id"_s,
        {request.queryValue(u"code_challenge"_s).toUtf8(), redirect.toString(QUrl::FullyEncoded).toUtf8()});
    const QString flowId = flow.text(0, 0);
    const QString page = u"<!doctype html><html lang=\"el\"><head><meta charset=\"utf-8\">"
                         "<title>Σύνδεση με Google (τοπική)</title></head><body style=\"font-family:sans-serif;"
                         "max-width:28em;margin:4em auto\"><h1>Σύνδεση με Google</h1>"
                         "<p>Τοπικός διακομιστής ανάπτυξης: η σελίδα αυτή παίζει τον πάροχο.</p>"
                         "<form method=\"get\" action=\"/auth/v1/authorize/consent\">"
                         "<input type=\"hidden\" name=\"flow\" value=\""_s
                         + flowId.toHtmlEscaped()
                         + u"\"><label>E-mail <input type=\"email\" name=\"email\" required autofocus></label> "
                           "<button type=\"submit\">Συνέχεια</button></form></body></html>"_s;
    return {200, "text/html; charset=utf-8", page.toUtf8(), {}};
}

// Second step: ties a user to the flow and sends the browser back with a one-time code, which
// pkceGrant exchanges for a session.
HttpResponse AuthService::consent(const HttpRequest &request)
{
    const QByteArray email = request.queryValue(u"email"_s).trimmed().toLower().toUtf8();
    if (!email.contains('@'))
        return authError(400, u"validation_failed"_s, u"Unable to validate email address: invalid format"_s);
    PgConnection &db = m_database.get();
    PgTransaction transaction(db);
    const QByteArray code = randomToken();
    // The null test on auth_code lets a flow be consented to once; submitting the form again finds
    // no row and gets 404. Comparing the id as text gives a malformed one the same answer.
    const PgResult flow = db.exec(u"update auth.local_flows set auth_code = $2 where id::text = $1 "
                                  "and auth_code is null and expires_at > now() returning redirect_to"_s,
                                  {request.queryValue(u"flow"_s).toUtf8(), code});
    if (flow.rows() == 0)
        return authError(404, u"flow_state_not_found"_s, u"invalid flow state, no valid flow state found"_s);
    const PgResult user = db.exec(
        u"insert into auth.users (email, email_confirmed_at, raw_user_meta_data) "
        "values ($1, now(), jsonb_build_object('full_name', split_part($1, '@', 1))) "
        "on conflict (email) do update set email_confirmed_at = coalesce(auth.users.email_confirmed_at, now()) "
        "returning id"_s,
        {email});
    // The user's id is known only after the upsert, so it is added in a second update. The shared
    // transaction keeps pkceGrant from seeing a code that has no user yet.
    db.exec(u"update auth.local_flows set user_id = $2::uuid where auth_code = $1"_s, {code, user.value(0, 0)});
    transaction.commit();
    QUrl redirect(flow.text(0, 0));
    // Starting from the address's own query keeps its parameters: "/cb?state=1" becomes
    // "/cb?state=1&code=...".
    QUrlQuery query(redirect);
    query.addQueryItem(u"code"_s, QString::fromLatin1(code));
    redirect.setQuery(query);
    return HttpResponse::redirect(redirect.toString(QUrl::FullyEncoded).toUtf8());
}

HttpResponse AuthService::enrollFactor(const Bearer &bearer, const QJsonObject &body)
{
    if (body.value("factor_type"_L1).toString() != u"totp")
        return authError(422, u"mfa_factor_type_not_supported"_s, u"Factor type not supported"_s);
    // 20 bytes are 160 bits, which base32 writes as 32 characters without padding. The same key
    // goes into the row, the answer and the URI, so the client's codes match those verifyFactor
    // checks.
    const QByteArray key = randomBytes(20);
    const QString friendlyName = body.value("friendly_name"_L1).toString();
    const PgResult factor = m_database.get().exec(
        u"insert into auth.local_factors (user_id, friendly_name, secret) values ($1::uuid, $2, $3) returning id"_s,
        {bearer.userId.toUtf8(), friendlyName.toUtf8(), platform::base32(key).toUtf8()});
    const QString email = bearer.claims.value("email"_L1).toString();
    const QString issuer = body.value("issuer"_L1).toString();
    QUrl uri;
    uri.setScheme(u"otpauth"_s);
    uri.setHost(u"totp"_s);
    uri.setPath(u'/' + issuer + u':' + email);
    uri.setQuery(QUrlQuery{{u"secret"_s, platform::base32(key)}, {u"issuer"_s, issuer}});
    return jsonAnswer(QJsonObject{{u"id"_s, factor.text(0, 0)},
                                  {u"type"_s, u"totp"_s},
                                  {u"friendly_name"_s, friendlyName},
                                  {u"totp"_s, QJsonObject{{u"secret"_s, platform::base32(key)},
                                                          {u"uri"_s, uri.toString(QUrl::FullyEncoded)},
                                                          {u"qr_code"_s, QString()}}}});
}

HttpResponse AuthService::challengeFactor(const Bearer &bearer, const QString &factorId)
{
    // Inserting from a select makes ownership part of the statement: a factor that is missing or
    // belongs to another user selects nothing, so no challenge is created. The expiry is returned
    // as epoch seconds.
    const PgResult challenge = m_database.get().exec(
        u"insert into auth.local_challenges (factor_id) select id from auth.local_factors "
        "where id = $1::uuid and user_id = $2::uuid returning id, extract(epoch from expires_at)::bigint"_s,
        {factorId.toUtf8(), bearer.userId.toUtf8()});
    if (challenge.rows() == 0)
        return authError(404, u"mfa_factor_not_found"_s, u"Factor not found"_s);
    return jsonAnswer(QJsonObject{{u"id"_s, challenge.text(0, 0)},
                                  {u"type"_s, u"totp"_s},
                                  {u"expires_at"_s, challenge.text(0, 1).toLongLong()}});
}

HttpResponse AuthService::verifyFactor(const Bearer &bearer, const QString &factorId, const QJsonObject &body)
{
    PgConnection &db = m_database.get();
    PgTransaction transaction(db);
    // The join requires that the challenge is unexpired, belongs to the factor in the path and
    // that this factor is the caller's. The delete uses the challenge up and hands back the secret
    // in one step.
    const PgResult found = db.exec(
        u"delete from auth.local_challenges c using auth.local_factors f where c.id::text = $1 "
        "and c.factor_id = f.id and f.id::text = $2 and f.user_id = $3::uuid and c.expires_at > now() "
        "returning f.secret"_s,
        {body.value("challenge_id"_L1).toString().toUtf8(), factorId.toUtf8(), bearer.userId.toUtf8()});
    if (found.rows() == 0)
        return authError(404, u"mfa_challenge_expired"_s, u"Challenge not found or expired"_s);
    if (!platform::totpCodeIsValid(platform::fromBase32(found.text(0, 0)), body.value("code"_L1).toString(),
                                   QDateTime::currentSecsSinceEpoch())) {
        // Committed although the answer is an error, because leaving without it would restore the
        // deleted challenge. After a wrong code the client must ask for a new one.
        transaction.commit(); // a challenge serves one try
        return authError(422, u"mfa_verification_failed"_s, u"Invalid TOTP code entered"_s);
    }
    db.exec(u"update auth.local_factors set status = 'verified' where id::text = $1"_s, {factorId.toUtf8()});
    // The session goes on at the higher level; its earlier tokens end.
    if (!bearer.sessionId.isEmpty())
        db.exec(u"update auth.local_refresh_tokens set revoked = true where session_id::text = $1"_s,
                {bearer.sessionId.toUtf8()});
    QStringList methods;
    // Carries over the methods already proven: a session opened by password has "password" in its
    // claims and ends with "password,totp". An empty session id makes issueSession start a new
    // session.
    for (const QJsonValue &method : bearer.claims.value("amr"_L1).toArray())
        methods.append(method.toObject().value("method"_L1).toString());
    methods.append(u"totp"_s);
    const QJsonObject session = issueSession(bearer.userId, u"aal2"_s, methods.join(u','), bearer.sessionId);
    transaction.commit();
    return jsonAnswer(session);
}

} // namespace backend
