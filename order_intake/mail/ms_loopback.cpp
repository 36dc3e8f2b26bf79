/*
 * Obtains Microsoft tokens in two ways that end in the same POST to the token endpoint. The
 * interactive way listens on a local port, opens the sign-in page, waits for the redirect that
 * carries its own state, and exchanges the code it brings together with the PKCE verifier. The
 * refresh way posts the given refresh token straight away. No state is kept between calls, and
 * failures come out as exceptions.
 */
#include "order_intake/mail/ms_loopback.h"

#include "order_intake/mail/service_call.h"
#include "platform/auth/pkce.h"
#include "platform/auth/redirect_listener.h"
#include "platform/errors/app_error.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

const QString notCompleted = u"Η σύνδεση με τη Microsoft δεν ολοκληρώθηκε (έκλεισε η σελίδα ή άργησε)."_s;
const QString noAnswer = u"Δεν υπάρχει σύνδεση με τη Microsoft (internet;)."_s;

// Both headings are fixed texts, so nothing from the redirect's query enters the HTML and no
// escaping is needed.
QString resultPage(bool signedIn)
{
    const QString heading = signedIn ? u"✔ Συνδεθήκατε"_s : u"Η σύνδεση δεν έγινε"_s;
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tallibo</title></head>"
           u"<body style=\"font-family:'Segoe UI',sans-serif;text-align:center;padding-top:80px\">"
           u"<h2>"_s
        % heading % u"</h2><p>Μπορείτε να κλείσετε αυτή τη σελίδα και να γυρίσετε στο Tallibo.</p></body></html>"_s;
}

// A missing key and an empty value both come back as an empty string, so the callers treat the two
// alike. Percent sequences are decoded, for example "%3D" to "=".
QString queryValue(const QUrlQuery &query, const QString &name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// The parameters are values, so they stay in the coroutine's frame while it waits for the answer.
QCoro::Task<MicrosoftTokens> token(platform::QueryItems form, MicrosoftService service)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(service.identity.toString() + u"/common/oauth2/v2.0/token"_s);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = platform::encodedQuery(form).toLatin1();
    const platform::HttpAnswer answer = co_await askMicrosoft(std::move(request), service);

    // A body that is not JSON gives an empty object here instead of an error, and so ends in the
    // failure branch below.
    const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
    const QJsonValue accessToken = reply.value(u"access_token"_s);
    if (answer.status == 200 && accessToken.isString()) {
        const QJsonValue refreshToken = reply.value(u"refresh_token"_s);
        const QJsonValue expiresIn = reply.value(u"expires_in"_s);
        // The lifetime may arrive as a number or as text: 3599 and "3599" both give 3599 seconds.
        // Without the key one hour is assumed.
        const qint64 seconds = expiresIn.isUndefined() ? 3600
                               : expiresIn.isString() ? expiresIn.toString().toLongLong()
                                                      : static_cast<qint64>(expiresIn.toDouble());
        // A reply without a refresh token leaves that field unset, which differs from an empty
        // token. The expiry counts from the handling of the answer.
        co_return MicrosoftTokens{accessToken.toString(),
                                  refreshToken.isString() ? std::optional<QString>(refreshToken.toString())
                                                          : std::nullopt,
                                  QDateTime::currentDateTime().addSecs(seconds)};
    }
    // The most detailed text wins: the description, then the error code, then the HTTP status. A
    // 502 with an HTML body thus ends as "Microsoft: 502".
    QString reason = reply.value(u"error_description"_s).toString();
    if (reason.isEmpty())
        reason = reply.value(u"error"_s).toString();
    if (reason.isEmpty())
        reason = QString::number(answer.status);
    throw platform::AppError(u"Microsoft: "_s % reason);
}

} // namespace

bool openInBrowser(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

// offline_access is what asks the platform for a refresh token; without it loopbackRefresh would
// have nothing to send.
QStringList readingScopes()
{
    return {u"openid"_s, u"profile"_s, u"offline_access"_s, u"User.Read"_s, u"Mail.Read"_s};
}

QStringList signInScopes()
{
    return readingScopes() << u"Mail.Send"_s;
}

QStringList sendingScopes()
{
    return {u"Mail.Send"_s};
}

// Not a coroutine itself: the service is read before the task is returned. A deadline already set
// in the request is replaced.
QCoro::Task<platform::HttpAnswer> askMicrosoft(platform::HttpRequest request, const MicrosoftService &service)
{
    request.deadline = service.requestTimeout;
    return callService(std::move(request), noAnswer, u"Η Microsoft άργησε πολύ να απαντήσει."_s);
}

QCoro::Task<MicrosoftTokens> loopbackSignIn(QString clientId, QStringList scopes, MicrosoftService service)
{
    // Declared outside the block because the token request needs the redirect address and the
    // verifier again, after the listener has been destroyed.
    std::optional<platform::RedirectRequest> reply;
    const QString verifier = platform::newCodeVerifier(43);
    QString redirect;
    {
        platform::RedirectListener listener;
        if (!listener.listen())
            throw platform::AppError(notCompleted);
        redirect = u"http://localhost:"_s % QString::number(listener.port());
        const QString state = platform::newState(8);
        // Only the challenge travels through the browser. The verifier follows with the code,
        // which lets the platform match the two requests.
        const QString challenge = platform::codeChallenge(verifier);
        QUrl authorize(service.identity.toString() + u"/common/oauth2/v2.0/authorize"_s);
        authorize.setQuery(platform::encodedQuery({{u"client_id"_s, clientId},
                                                   {u"response_type"_s, u"code"_s},
                                                   {u"redirect_uri"_s, redirect},
                                                   {u"scope"_s, scopes.join(u' ')},
                                                   {u"state"_s, state},
                                                   {u"code_challenge"_s, challenge},
                                                   {u"code_challenge_method"_s, u"S256"_s},
                                                   {u"prompt"_s, u"select_account"_s}}));
        if (!service.openUrl(authorize))
            throw platform::AppError(notCompleted);

        while (!reply) {
            // Each pass waits up to signInWait anew, so an unrelated request restarts the period.
            std::optional<platform::RedirectRequest> request = co_await listener.next(service.signInWait);
            if (!request)
                throw platform::AppError(notCompleted);
            // A browser may also ask for other things, such as an icon. Requests without the
            // expected state get a 404 and the wait goes on.
            if (queryValue(request->query, u"state"_s) != state) {
                const QString nothing;
                listener.answer(*request, 404, nothing);
                continue;
            }
            // After the move the request's contents belong to reply, so the answer uses that. The
            // heading depends only on whether a code is present; the token exchange comes later.
            reply = std::move(request);
            listener.answer(*reply, 200, resultPage(!queryValue(reply->query, u"code"_s).isEmpty()));
        }
    }

    const QString code = queryValue(reply->query, u"code"_s);
    // A refusal comes as a redirect with the right state but no code. With only
    // error=access_denied in the query, the message ends in "access_denied".
    if (code.isEmpty()) {
        QString reason = queryValue(reply->query, u"error_description"_s);
        if (reason.isEmpty())
            reason = queryValue(reply->query, u"error"_s);
        if (reason.isEmpty())
            reason = u"άγνωστο σφάλμα"_s;
        throw platform::AppError(u"Η Microsoft δεν έδωσε σύνδεση: "_s % reason);
    }
    // The redirect address must equal the one in the authorize request, port included, or the
    // platform refuses the code.
    const platform::QueryItems form{{u"client_id"_s, clientId},      {u"grant_type"_s, u"authorization_code"_s},
                                    {u"code"_s, code},               {u"redirect_uri"_s, redirect},
                                    {u"code_verifier"_s, verifier}, {u"scope"_s, scopes.join(u' ')}};
    co_return co_await token(form, std::move(service));
}

QCoro::Task<MicrosoftTokens> loopbackRefresh(QString clientId, QString refreshToken, QStringList scopes,
                                             MicrosoftService service)
{
    const platform::QueryItems form{{u"client_id"_s, clientId},
                                    {u"grant_type"_s, u"refresh_token"_s},
                                    {u"refresh_token"_s, refreshToken},
                                    {u"scope"_s, scopes.join(u' ')}};
    co_return co_await token(form, std::move(service));
}

} // namespace order_intake

