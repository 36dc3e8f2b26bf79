#pragma once

#include "platform/net/http_client.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Sign-in to the Microsoft identity platform with the OAuth 2.0
// authorisation-code flow and PKCE, the redirect received by a listener on
// the loopback interface; and the refresh of its tokens.
namespace order_intake {

// Opens an address in the user's browser; false when it could not.
using UrlLauncher = std::function<bool(const QUrl &)>;

// The system browser (QDesktopServices::openUrl).
bool openInBrowser(const QUrl &url);

// How the program reaches Microsoft: the identity platform, Graph, the
// time-outs and the browser.
struct MicrosoftService
{
    QUrl identity{QStringLiteral("https://login.microsoftonline.com")};
    QUrl graph{QStringLiteral("https://graph.microsoft.com/v1.0")};
    std::chrono::milliseconds requestTimeout{60'000};
    std::chrono::milliseconds signInWait{300'000}; // for each request to the loopback listener
    UrlLauncher openUrl = openInBrowser;
};

struct MicrosoftTokens
{
    QString accessToken;
    std::optional<QString> refreshToken;
    QDateTime expiry; // local time
};

// Scope sets.
QStringList readingScopes();
QStringList signInScopes();
QStringList sendingScopes();

// Sends a request to Microsoft, whole within the service's request time-out.
// Throws NoAnswerError "Δεν υπάρχει σύνδεση με τη Microsoft (internet;)." or
// TimedOutError "Η Microsoft άργησε πολύ να απαντήσει.".
QCoro::Task<platform::HttpAnswer> askMicrosoft(platform::HttpRequest request, const MicrosoftService &service);

// Interactive sign-in through the browser.
QCoro::Task<MicrosoftTokens> loopbackSignIn(QString clientId, QStringList scopes, MicrosoftService service = {});

// New tokens for a refresh token.
QCoro::Task<MicrosoftTokens> loopbackRefresh(QString clientId, QString refreshToken, QStringList scopes,
                                             MicrosoftService service = {});

} // namespace order_intake
