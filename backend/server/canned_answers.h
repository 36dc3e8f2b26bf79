#pragma once

#include "backend/server/http_server.h"

#include <optional>

namespace backend {

// Fixed local answers for the maker's paths that have no data here (the
// registry checks, the industry statistics, the release manifest); each one
// is logged as canned. Nothing for any other path.
std::optional<HttpResponse> cannedAnswer(const HttpRequest &request);

} // namespace backend
