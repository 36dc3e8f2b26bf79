/*
 * Answers a few GET paths with fixed content, so that a local run needs no outside service for
 * them. A path without a canned answer yields an empty optional, which leaves the request to the
 * caller. Each answer is rebuilt per request and no state is kept between calls.
 */
#include "backend/server/canned_answers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

Q_LOGGING_CATEGORY(cannedLog, "tessaro.backend.canned")

HttpResponse jsonOf(const QJsonObject &body)
{
    return HttpResponse::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<HttpResponse> cannedAnswer(const HttpRequest &request)
{
    if (request.method != "GET")
        return std::nullopt;
    // Stays empty unless a branch matches, and that differs from a canned refusal: GET
    // /updates/stable.json gives an engaged 404, which is logged and returned, while POST to the
    // same path gives nothing.
    std::optional<HttpResponse> answer;
    if (request.path == u"/licensing/v1/checks/vies") {
        // No registry here: the number is reported as not confirmed.
        answer = jsonOf({{u"valid"_s, false},
                         {u"name"_s, QJsonValue()},
                         {u"address"_s, QJsonValue()},
                         {u"checked_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    } else if (request.path == u"/licensing/v1/checks/sanctions") {
        answer = jsonOf({{u"matches"_s, QJsonArray()}});
    } else if (request.path == u"/site-data/kad-industry-stats.json") {
        answer = jsonOf({{u"source"_s, u"tessaro-backend (local)"_s}, {u"divisions"_s, QJsonObject()}});
    } else if (request.path.startsWith(u"/updates/"_s) && request.path.endsWith(u".json"_s)) {
        // No release is published locally: "no update".
        answer = HttpResponse::json(404, R"({"message":"no release published locally"})");
    }
    if (answer)
        qCInfo(cannedLog).noquote() << "canned answer for" << request.method << request.path << "status" << answer->status;
    return answer;
}

} // namespace backend
