#include "order_intake/app/account_client.h"

#include "build_settings.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/window_activation.h"
#include "order_intake/mail/service_call.h"
#include "platform/auth/pkce.h"
#include "platform/auth/redirect_listener.h"
#include "platform/json/ordered_json.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString retryLater = u"Η σύνδεση δεν ολοκληρώθηκε. Δοκιμάστε ξανά αργότερα."_s;
const QString shortPassword = u"Ο κωδικός πρέπει να έχει τουλάχιστον 12 χαρακτήρες."_s;
const QString googleTimedOut = u"Έληξε ο χρόνος αναμονής για τη σύνδεση με Google."_s;

// One request of the account service, on behalf of the session when one is given.
platform::HttpRequest serviceRequest(const AccountService &service, const QString &path,
                                     const platform::OrderedMembers &body,
                                     const std::optional<AccountSession> &session = std::nullopt,
                                     const QByteArray &method = QByteArrayLiteral("POST"))
{
    platform::HttpRequest request;
    request.method = method;
    request.url = QUrl(service.server.toString() + path);
    request.headers = {{"apikey", service.apiKey}, {"Content-Type", "application/json"}};
    if (session)
        request.headers.append({"Authorization", "Bearer " + session->accessToken.toUtf8()});
    request.body = platform::orderedJson(body);
    request.deadline = service.timeout;
    return request;
}

// Sends a request of the service; without an answer it fails with accountServiceUnreachable.
QCoro::Task<platform::HttpAnswer> ask(platform::HttpRequest request)
{
    return callService(std::move(request), accountServiceUnreachable(), accountServiceTimedOut());
}

// The session of a 200 token reply.
AccountSession sessionOf(const platform::HttpAnswer &answer)
{
    return AccountSession::fromAuthResponse(QJsonDocument::fromJson(answer.body).object(),
                                            QDateTime::currentDateTime());
}

QString resultPage(const QString &message)
{
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tallibo</title></head>"
           u"<body style=\"font-family:sans-serif;display:flex;align-items:center;justify-content:center;"
           u"height:100vh;margin:0\"><p>"_s
        + message.toHtmlEscaped() + u"</p></body></html>"_s;
}

} // namespace

QString accountServiceUnreachable()
{
    return u"Δεν υπάρχει σύνδεση με τον server. Ελέγξτε τη σύνδεση στο διαδίκτυο."_s;
}

QString accountServiceTimedOut()
{
    return u"Η Corvana άργησε να απαντήσει. Δοκιμάστε ξανά σε λίγο."_s;
}

AccountService AccountService::standard()
{
    return AccountService{QUrl(QStringLiteral(TALLIBO_SERVER_URL)), QByteArrayLiteral(TALLIBO_ANON_KEY),
                          QStringLiteral(TALLIBO_SUPPORT_MAILBOX)};
}

CorvanaAccountClient::CorvanaAccountClient(AccountService service)
    : m_service(std::move(service))
{
}

QCoro::Task<AccountSession> CorvanaAccountClient::signIn(QString email, QString password) const
{
    platform::HttpRequest request = serviceRequest(m_service, u"/auth/v1/token?grant_type=password"_s,
                                        {{u"email"_s, email.trimmed()}, {u"password"_s, password}});
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status == 400 || answer.status == 401)
        throw AccountError(u"Λάθος email ή κωδικός."_s);
    if (answer.status != 200)
        throw AccountError(retryLater);
    co_return sessionOf(answer);
}

QCoro::Task<> CorvanaAccountClient::sendLoginCode(QString email) const
{
    platform::HttpRequest request =
        serviceRequest(m_service, u"/auth/v1/otp"_s, {{u"email"_s, email.trimmed()}, {u"create_user"_s, false}});
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status == 400 || answer.status == 422)
        throw AccountError(u"Δεν βρέθηκε λογαριασμός με αυτό το email."_s);
    if (answer.status == 429)
        throw AccountError(u"Περιμένετε λίγο πριν ζητήσετε νέο κωδικό."_s);
    if (answer.status != 200)
        throw AccountError(u"Ο κωδικός δεν στάλθηκε. Δοκιμάστε ξανά αργότερα."_s);
}

QCoro::Task<AccountSession> CorvanaAccountClient::verifyLoginCode(QString email, QString code) const
{
    platform::HttpRequest request = serviceRequest(
        m_service, u"/auth/v1/verify"_s,
        {{u"type"_s, u"email"_s}, {u"email"_s, email.trimmed()}, {u"token"_s, code.trimmed()}});
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status == 400 || answer.status == 401 || answer.status == 403)
        throw AccountError(u"Ο κωδικός δεν είναι σωστός ή έχει λήξει. Ζητήστε νέο κωδικό."_s);
    if (answer.status != 200)
        throw AccountError(retryLater);
    co_return sessionOf(answer);
}

QCoro::Task<> CorvanaAccountClient::setPassword(AccountSession session, QString password) const
{
    platform::HttpRequest request =
        serviceRequest(m_service, u"/auth/v1/user"_s, {{u"password"_s, password}}, session, QByteArrayLiteral("PUT"));
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status == 422)
        throw AccountError(shortPassword);
    if (answer.status != 200)
        throw AccountError(u"Ο νέος κωδικός δεν αποθηκεύτηκε. Δοκιμάστε ξανά."_s);
}

QCoro::Task<AccountSession> CorvanaAccountClient::exchangeCode(QString authCode, QString codeVerifier) const
{
    platform::HttpRequest request = serviceRequest(m_service, u"/auth/v1/token?grant_type=pkce"_s,
                                        {{u"auth_code"_s, authCode}, {u"code_verifier"_s, codeVerifier}});
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status != 200)
        throw AccountError(u"Η σύνδεση με Google δεν ολοκληρώθηκε. Δοκιμάστε ξανά."_s);
    co_return sessionOf(answer);
}

QCoro::Task<> CorvanaAccountClient::signOut(AccountSession session) const
{
    try {
        platform::HttpRequest request = serviceRequest(m_service, u"/auth/v1/logout"_s, {}, session);
        co_await ask(std::move(request));
    } catch (const std::exception &) {
        // Signing out locally does not depend on the service.
    }
}

QCoro::Task<> CorvanaAccountClient::deleteAccount(AccountSession session) const
{
    const QString support = m_service.supportEmail;
    platform::HttpRequest request = serviceRequest(m_service, u"/rest/v1/rpc/delete_my_account"_s,
                                        {{u"p_confirmation"_s, u"DELETE"_s}}, session);
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status == 200 || answer.status == 204)
        co_return;
    if (answer.status == 401 || answer.status == 403)
        throw AccountError(u"Η σύνδεση έληξε. Συνδεθείτε ξανά."_s);
    throw AccountError(u"Η διαγραφή δεν ολοκληρώθηκε. Επικοινωνήστε στο "_s + support + u"."_s);
}

QCoro::Task<std::optional<QJsonObject>> CorvanaAccountClient::currentConfig(AccountSession session) const
{
    platform::HttpRequest request =
        serviceRequest(m_service, u"/rest/v1/rpc/corvana_current_config"_s, {{u"p_product"_s, u"tessaro"_s}}, session);
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status != 200)
        throw platform::AppError(u"config "_s + QString::number(answer.status));
    const std::optional<QJsonValue> body = platform::parseJsonValue(answer.body);
    if (body && body->isNull())
        co_return std::nullopt;
    const QJsonObject record = body ? body->toObject() : QJsonObject();
    if (!record.value(u"revision"_s).isDouble() || !record.value(u"payload"_s).isObject())
        throw AccountError(u"Μη έγκυρες ρυθμίσεις από τον server."_s);
    co_return record;
}

QCoro::Task<std::optional<qint64>> CorvanaAccountClient::currentConfigRevision(AccountSession session) const
{
    platform::HttpRequest request = serviceRequest(m_service, u"/rest/v1/rpc/corvana_current_config_revision"_s,
                                        {{u"p_product"_s, u"tessaro"_s}}, session);
    const platform::HttpAnswer answer = co_await ask(std::move(request));
    if (answer.status != 200)
        throw platform::AppError(u"config revision "_s + QString::number(answer.status));
    const std::optional<QJsonValue> body = platform::parseJsonValue(answer.body);
    if (!body || !body->isDouble())
        co_return std::nullopt;
    co_return qint64(std::trunc(body->toDouble()));
}

QUrl CorvanaAccountClient::googleAuthorizeUrl(const QString &challenge, const QString &state, quint16 port) const
{
    const QString redirect =
        u"http://127.0.0.1:"_s + QString::number(port) + u"/auth/callback?state="_s + state;
    QUrl url(m_service.server.toString() + u"/auth/v1/authorize"_s);
    url.setQuery(platform::encodedQuery({{u"provider"_s, u"google"_s},
                               {u"redirect_to"_s, redirect},
                               {u"code_challenge"_s, challenge},
                               {u"code_challenge_method"_s, u"s256"_s}}),
                 QUrl::StrictMode);
    return url;
}

QCoro::Task<AccountSession> signInWithGoogle(CorvanaAccountClient client, GoogleSignInOptions options)
{
    platform::RedirectListener listener;
    if (!listener.listen(options.port))
        throw AccountError(OrderI18n::translate(
            u"Μια άλλη σύνδεση με Google είναι ήδη σε εξέλιξη (π.χ. στο Prospira). Ολοκληρώστε την και δοκιμάστε ξανά."_s));
    try {
        const QString verifier = platform::newCodeVerifier();
        const QString state = platform::newState(16);
        const QUrl address = client.googleAuthorizeUrl(platform::codeChallenge(verifier), state, options.port);
        if (!options.openUrl(address))
            throw AccountError(OrderI18n::translate(u"Η σύνδεση με Google δεν ολοκληρώθηκε."_s));

        const QDeadlineTimer deadline(options.wait);
        std::optional<platform::RedirectRequest> callback;
        while (!callback) {
            const auto remaining = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
            std::optional<platform::RedirectRequest> request = co_await listener.next(remaining);
            if (!request)
                throw AccountError(OrderI18n::translate(googleTimedOut));
            // Other requests of the browser (a favicon) are not answered.
            if (request->path == u"/auth/callback"_s)
                callback = std::move(request);
        }
        // A redirect without our state was not started by this sign-in: it counts as no code.
        const QString code = callback->query.queryItemValue(u"state"_s, QUrl::FullyDecoded) == state
            ? callback->query.queryItemValue(u"code"_s, QUrl::FullyDecoded)
            : QString();
        const QString page = code.isEmpty()
            ? u"Η σύνδεση με Google δεν ολοκληρώθηκε."_s
            : u"Η σύνδεση ολοκληρώθηκε. Το Tallibo άνοιξε· μπορείτε να κλείσετε αυτή την καρτέλα."_s;
        listener.answer(*callback, 200, resultPage(OrderI18n::translate(page)));
        if (options.bringToFront)
            options.bringToFront();
        else
            bringAppToFront();
        if (code.isEmpty())
            throw AccountError(OrderI18n::translate(u"Η σύνδεση με Google ακυρώθηκε."_s));
        co_return co_await client.exchangeCode(code, verifier);
    } catch (const TimedOutError &) {
        throw AccountError(OrderI18n::translate(googleTimedOut));
    }
}

} // namespace order_intake
