#pragma once

#include "platform/net/http_client.h"

#include <QDateTime>

#include <optional>

namespace platform::map {

// Until when an answer received at that moment may be used from a private
// cache without asking again, by its Cache-Control (max-age, no-store,
// no-cache), Expires, Date and Age headers; nothing when it may not be kept,
// is stale already or gives no lifetime of its own.
std::optional<QDateTime> freshUntil(const HttpHeaders &headers, const QDateTime &received);

// The moment of an HTTP date (RFC 9110: IMF-fixdate, RFC 850 or asctime);
// an invalid one when the text is none of them.
QDateTime httpDate(const QByteArray &text);

} // namespace platform::map
