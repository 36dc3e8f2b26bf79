#include "prospecting/core/app_config.h"

#include "platform/net/http_client.h"

#include <build_settings.h>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

std::optional<QUrl> serverOverride;
int port = 3459;

} // namespace

std::optional<QUrl> AppConfig::serverUrl()
{
    return serverOverride;
}

bool AppConfig::setServerUrl(const std::optional<QString> &address)
{
    serverOverride.reset();
    if (!address)
        return false;
    // The session and its bearer token go to this address: only a safe one is taken.
    const QUrl url(address->trimmed(), QUrl::StrictMode);
    if (!platform::isSafeAddress(url) || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    serverOverride = url;
    return true;
}

QUrl AppConfig::backendUrl()
{
    return serverOverride.value_or(QUrl(QStringLiteral(TALLIBO_SERVER_URL)));
}

int AppConfig::oauthPort()
{
    return port;
}

void AppConfig::setOauthPort(int value)
{
    port = value;
}

QString AppConfig::oauthRedirectUrl()
{
    return u"http://127.0.0.1:"_s + QString::number(port) + u"/auth/callback"_s;
}

QString originOf(const QUrl &address)
{
    return address.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

} // namespace prospecting
