#include "platform/backend/backend_auth.h"

#include "platform/auth/pkce.h"
#include "platform/backend/backend_errors.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace platform {
namespace {

const QByteArray get = QByteArrayLiteral("GET");
const QByteArray post = QByteArrayLiteral("POST");
const QByteArray put = QByteArrayLiteral("PUT");

// The one key under which the verifier of a pending browser sign-in is kept.
const QString pkceKey = u"code-verifier"_s;
// The wait before another try when a refresh found no server.
constexpr std::chrono::seconds refreshRetry = 10s;
// The longest wait of the refresh timer (its interval is an int of
// milliseconds): a longer-lived token is refreshed after a day all the same.
constexpr std::chrono::seconds longestRefreshWait = 24h;

AuthError refusal(const HttpAnswer &answer)
{
    const QJsonObject body = parseJsonValue(answer.body).value_or(QJsonValue()).toObject();
    QString message;
    for (const auto key : {"msg"_L1, "message"_L1, "error_description"_L1, "error"_L1}) {
        message = body.value(key).toString();
        if (!message.isEmpty())
            break;
    }
    if (message.isEmpty())
        message = u"Ο διακομιστής αρνήθηκε το αίτημα (HTTP "_s + QString::number(answer.status) + u')';
    QString code = body.value("error_code"_L1).toString();
    if (code.isEmpty())
        code = body.value("code"_L1).isString() ? body.value("code"_L1).toString() : body.value("error"_L1).toString();
    return AuthError(message, answer.status, code);
}

QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

BackendAuth::BackendAuth(const BackendTransport &transport, std::shared_ptr<SessionStore> sessions,
                         std::shared_ptr<SecretStore> pkce, std::chrono::seconds refreshMargin)
    : m_transport(transport)
    , m_sessions(std::move(sessions))
    , m_pkce(std::move(pkce))
    , m_refreshMargin(refreshMargin)
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &BackendAuth::refreshInBackground);
}

BackendAuth::~BackendAuth() = default;

std::optional<QString> BackendAuth::userId() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user.id;
}

QCoro::Task<> BackendAuth::start()
{
    co_await m_sessions->initialize();
    const std::optional<QString> text = co_await m_sessions->accessToken();
    std::optional<BackendSession> stored;
    if (text)
        stored = BackendSession::fromJson(QJsonDocument::fromJson(text->toUtf8()).object());
    if (text && !stored)
        co_await m_sessions->removePersistedSession();
    m_session = stored;
    if (m_session && m_session->secondsLeft() <= margin().count()) {
        try {
            co_await refreshNow();
        } catch (const BackendUnreachable &) {
            // Kept: it is refreshed once the server answers again.
            m_refreshTimer.start(refreshRetry);
        } catch (const AuthError &) {
            // Refused: the session has ended.
        }
    } else {
        scheduleRefresh();
    }
    Q_EMIT accessTokenChanged();
    Q_EMIT authStateChanged(AuthEvent::InitialSession);
}

QCoro::Task<QJsonValue> BackendAuth::call(QByteArray method, QString path, QueryItems query, OrderedMembers body,
                                          std::optional<QString> bearer)
{
    const QUrl url = m_transport.url(u"/auth/v1"_s + path, query);
    const QByteArray payload = method == "GET" ? QByteArray() : orderedJson(body);
    const HttpAnswer answer
        = co_await m_transport.send(method, url, bearer.value_or(m_transport.anonKey()), {}, payload);
    if (answer.status >= 400)
        throw refusal(answer);
    const std::optional<QJsonValue> json = answerJson(answer);
    if (!json)
        throw AuthError(u"Η απάντηση του διακομιστή δεν διαβάστηκε"_s, answer.status);
    co_return *json;
}

QCoro::Task<> BackendAuth::adopt(const QJsonValue &answer, AuthEvent event)
{
    std::optional<BackendSession> session = BackendSession::fromJson(answer.toObject());
    if (!session)
        throw AuthError(u"Ο διακομιστής δεν έδωσε συνεδρία"_s);
    co_await setSession(*std::move(session), event);
}

QCoro::Task<> BackendAuth::setSession(BackendSession session, AuthEvent event)
{
    // Only a session that the store holds is used.
    co_await m_sessions->persistSession(QString::fromUtf8(session.toText()));
    m_session = std::move(session);
    scheduleRefresh();
    Q_EMIT accessTokenChanged();
    Q_EMIT authStateChanged(event);
}

QCoro::Task<> BackendAuth::dropSession()
{
    m_refreshTimer.stop();
    m_session.reset();
    Q_EMIT accessTokenChanged();
    Q_EMIT authStateChanged(AuthEvent::SignedOut);
    co_await m_sessions->removePersistedSession();
}

QCoro::Task<> BackendAuth::signInWithPassword(QString email, QString password)
{
    const QueryItems grant{{u"grant_type"_s, u"password"_s}};
    const OrderedMembers body{{u"email"_s, email}, {u"password"_s, password}};
    const QJsonValue answer = co_await call(post, u"/token"_s, grant, body);
    co_await adopt(answer, AuthEvent::SignedIn);
}

QCoro::Task<SignUpResult> BackendAuth::signUp(QString email, QString password, QJsonObject data)
{
    OrderedMembers body{{u"email"_s, email}, {u"password"_s, password}};
    if (!data.isEmpty())
        body.append({u"data"_s, data});
    const QJsonObject answer = (co_await call(post, u"/signup"_s, QueryItems(), body)).toObject();
    std::optional<BackendSession> session = BackendSession::fromJson(answer);
    if (!session)
        co_return SignUpResult{std::nullopt, BackendUser::fromJson(answer)};
    co_await setSession(*session, AuthEvent::SignedIn);
    co_return SignUpResult{session, session->user};
}

QCoro::Task<> BackendAuth::resendSignUpCode(QString email)
{
    const OrderedMembers body{{u"type"_s, u"signup"_s}, {u"email"_s, email}};
    co_await call(post, u"/resend"_s, QueryItems(), body);
}

QCoro::Task<> BackendAuth::sendEmailCode(QString email)
{
    const OrderedMembers body{{u"email"_s, email}, {u"create_user"_s, false}};
    co_await call(post, u"/otp"_s, QueryItems(), body);
}

QCoro::Task<> BackendAuth::verifyEmailCode(QString email, QString code, OtpType type)
{
    const QString typeName = type == OtpType::Signup ? u"signup"_s : u"email"_s;
    const OrderedMembers body{{u"type"_s, typeName}, {u"email"_s, email}, {u"token"_s, code}};
    const QJsonValue answer = co_await call(post, u"/verify"_s, QueryItems(), body);
    co_await adopt(answer, AuthEvent::SignedIn);
}

QCoro::Task<> BackendAuth::updatePassword(QString password)
{
    const QString token = co_await userBearer();
    const OrderedMembers body{{u"password"_s, password}};
    const QJsonObject user = (co_await call(put, u"/user"_s, QueryItems(), body, token)).toObject();
    if (!m_session)
        co_return;
    BackendSession session = *m_session;
    session.json.insert("user"_L1, user);
    session.user = BackendUser::fromJson(user);
    co_await setSession(std::move(session), AuthEvent::UserUpdated);
}

QCoro::Task<> BackendAuth::signOut()
{
    if (!m_session)
        co_return;
    try {
        const QueryItems scope{{u"scope"_s, u"local"_s}};
        co_await call(post, u"/logout"_s, scope, OrderedMembers(), m_session->accessToken);
    } catch (const BackendError &) {
        // The session ends here all the same; the server lets its tokens expire.
    }
    co_await dropSession();
}

QCoro::Task<QUrl> BackendAuth::authorizationUrl(QString provider, QString redirectTo)
{
    const QString verifier = newCodeVerifier();
    co_await m_pkce->write(pkceKey, verifier);
    const QueryItems query{{u"provider"_s, provider},
                           {u"redirect_to"_s, redirectTo},
                           {u"flow_type"_s, u"pkce"_s},
                           {u"code_challenge"_s, codeChallenge(verifier)},
                           {u"code_challenge_method"_s, u"s256"_s}};
    co_return m_transport.url(u"/auth/v1/authorize"_s, query);
}

QCoro::Task<> BackendAuth::exchangeCodeForSession(QString code)
{
    const std::optional<QString> verifier = co_await m_pkce->read(pkceKey);
    if (!verifier)
        throw AuthError(u"Η σύνδεση μέσω browser δεν ξεκίνησε από αυτή την εφαρμογή"_s);
    std::exception_ptr failure;
    QJsonValue answer;
    try {
        const QueryItems grant{{u"grant_type"_s, u"pkce"_s}};
        const OrderedMembers body{{u"auth_code"_s, code}, {u"code_verifier"_s, *verifier}};
        answer = co_await call(post, u"/token"_s, grant, body);
    } catch (...) {
        failure = std::current_exception();
    }
    // A verifier serves one exchange.
    co_await m_pkce->remove(pkceKey);
    if (failure)
        std::rethrow_exception(failure);
    co_await adopt(answer, AuthEvent::SignedIn);
}

QCoro::Task<> BackendAuth::refreshSession()
{
    if (m_refreshing) {
        co_await qCoro(this, &BackendAuth::refreshEnded);
        co_return;
    }
    co_await refreshNow();
}

QCoro::Task<> BackendAuth::refreshNow()
{
    if (!m_session)
        throw AuthError(u"Δεν υπάρχει συνδεδεμένος χρήστης"_s);
    m_refreshing = true;
    std::exception_ptr failure;
    bool refused = false;
    try {
        const QueryItems grant{{u"grant_type"_s, u"refresh_token"_s}};
        const OrderedMembers body{{u"refresh_token"_s, m_session->refreshToken}};
        const QJsonValue answer = co_await call(post, u"/token"_s, grant, body);
        co_await adopt(answer, AuthEvent::TokenRefreshed);
    } catch (const AuthError &error) {
        failure = std::current_exception();
        // A server fault leaves the session for another try.
        refused = error.status().value_or(0) < 500;
    } catch (...) {
        failure = std::current_exception();
    }
    m_refreshing = false;
    Q_EMIT refreshEnded();
    if (refused)
        co_await dropSession();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QList<BackendFactor>> BackendAuth::listFactors()
{
    const QString token = co_await userBearer();
    const QJsonValue user = co_await call(get, u"/user"_s, QueryItems(), OrderedMembers(), token);
    co_return BackendUser::fromJson(user.toObject()).factors;
}

QCoro::Task<TotpEnrollment> BackendAuth::enrollTotp(QString friendlyName, QString issuer)
{
    const QString token = co_await userBearer();
    const OrderedMembers body{{u"factor_type"_s, u"totp"_s}, {u"friendly_name"_s, friendlyName}, {u"issuer"_s, issuer}};
    const QJsonObject answer = (co_await call(post, u"/factors"_s, QueryItems(), body, token)).toObject();
    const QJsonObject totp = answer.value("totp"_L1).toObject();
    co_return TotpEnrollment{answer.value("id"_L1).toString(), totp.value("secret"_L1).toString(),
                             totp.value("qr_code"_L1).toString(), totp.value("uri"_L1).toString()};
}

QCoro::Task<> BackendAuth::challengeAndVerify(QString factorId, QString code)
{
    const QString path = u"/factors/"_s + pathSegment(factorId);
    const QString token = co_await userBearer();
    const QJsonObject challenge
        = (co_await call(post, path + u"/challenge"_s, QueryItems(), OrderedMembers(), token)).toObject();
    const OrderedMembers body{{u"challenge_id"_s, challenge.value("id"_L1).toString()}, {u"code"_s, code}};
    const QJsonValue answer = co_await call(post, path + u"/verify"_s, QueryItems(), body, token);
    co_await adopt(answer, AuthEvent::MfaChallengeVerified);
}

QCoro::Task<QString> BackendAuth::bearer()
{
    while (m_refreshing)
        co_await qCoro(this, &BackendAuth::refreshEnded);
    if (m_session && m_session->secondsLeft() <= margin().count())
        co_await refreshNow();
    co_return m_session ? m_session->accessToken : m_transport.anonKey();
}

QCoro::Task<QString> BackendAuth::userBearer()
{
    if (!m_session)
        throw AuthError(u"Δεν υπάρχει συνδεδεμένος χρήστης"_s);
    co_return co_await bearer();
}

std::chrono::seconds BackendAuth::margin() const
{
    // A short-lived token is refreshed half-way through its life.
    const std::chrono::seconds halfLife(m_session ? m_session->expiresIn / 2 : 0);
    return std::min(m_refreshMargin, halfLife);
}

void BackendAuth::scheduleRefresh()
{
    // A token issued without a lifetime is refreshed by the next request that
    // needs it, not by the timer over and over.
    if (!m_session || m_session->expiresIn <= 0) {
        m_refreshTimer.stop();
        return;
    }
    const std::chrono::seconds due(m_session->secondsLeft() - margin().count());
    m_refreshTimer.start(std::clamp<std::chrono::milliseconds>(due, 1s, longestRefreshWait));
}

void BackendAuth::refreshInBackground()
{
    [](BackendAuth *self) -> QCoro::Task<> {
        try {
            co_await self->refreshSession();
        } catch (const BackendUnreachable &) {
            if (self->m_session)
                self->m_refreshTimer.start(refreshRetry);
        } catch (const std::exception &) {
            // Refused: the session has ended and SignedOut told so.
        }
    }(this);
}

} // namespace platform
