#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the prospecting application finds its backend and receives the
// browser sign-in. Set once by the entry point before the backend client starts.
namespace prospecting::AppConfig {

// The backend address override in force, or none (the default address).
std::optional<QUrl> serverUrl();
// Takes the override when it is an https address (or http on the loopback
// interface, for tests) without user information; anything else leaves the
// default address in force. Returns whether it was taken.
bool setServerUrl(const std::optional<QString> &address);
// The override, or the default address of this build.
QUrl backendUrl();

int oauthPort();
void setOauthPort(int port);
// "http://127.0.0.1:<port>/auth/callback"
QString oauthRedirectUrl();

} // namespace prospecting::AppConfig

namespace prospecting {

// The scheme, host and port of an address ("https://example.com:8443").
QString originOf(const QUrl &address);

} // namespace prospecting
