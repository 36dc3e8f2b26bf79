/*
 * Finds the Google place of a business with a text search around its coordinates, then reads that
 * place's details with a second request. The caller carries the id from findPlaceId to details;
 * the object itself holds only the key and the host, and the calls leave both unchanged. Both
 * requests get their headers from placesRequest, and both answers pass through placesAnswer, which
 * lets only status 200 through to the JSON reading.
 */
#include "prospecting/data/google_places.h"

#include "platform/json/ordered_json.h"
#include "platform/net/http_client.h"
#include "prospecting/data/public_rows.h"

#include <QJsonArray>

#include <build_settings.h>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

// The API returns only the fields named here, so a field newly read in GoogleDetails::fromJson
// must be added here too. The id has to stay, because fromJson fails without it. The list must
// contain no spaces; the two literals join at the comma.
const QByteArray detailsMask = "id,displayName,nationalPhoneNumber,internationalPhoneNumber,websiteUri,googleMapsUri,"
                               "rating,userRatingCount,businessStatus,regularOpeningHours.weekdayDescriptions";

// The method is left at the default of HttpRequest; searchRequest changes it to POST afterwards.
platform::HttpRequest placesRequest(const QString &key, const QUrl &url, const QByteArray &fieldMask)
{
    platform::HttpRequest request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"X-Goog-Api-Key", key.toUtf8()},
                       {"X-Goog-FieldMask", fieldMask}};
    return request;
}

// Joins text instead of using setPath, so escapes already in the path, such as %2F, stay as they
// are. The second argument must therefore arrive encoded. A host ending in "/proxy/" loses its
// last slash first, which avoids "//v1".
QUrl below(const QUrl &host, const QString &encodedPathAndQuery)
{
    return QUrl(host.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + encodedPathAndQuery, QUrl::StrictMode);
}

// The JSON object of a 200 answer; any other status fails.
QJsonObject placesAnswer(const platform::HttpAnswer &answer, const QString &operation)
{
    // Other 2xx statuses fail as well. A refused search gives a message such as "Text Search 403:
    // " followed by the whole body.
    if (answer.status != 200) {
        throw GooglePlacesException(operation + QString::number(answer.status) + u": "_s
                                    + QString::fromUtf8(answer.body));
    }
    // A body that does not parse is handed on as a JSON null, so rows::object treats it like any
    // answer that is not an object.
    return rows::object(platform::parseJsonValue(answer.body).value_or(QJsonValue()));
}

QByteArray searchBody(const QString &name, const std::optional<QString> &address, double latitude, double longitude)
{
    // An empty address counts as absent, so the query never ends in a bare ", ".
    const QString query = address && !address->isEmpty() ? name + u", "_s + *address : name;
    const QByteArray center = platform::orderedJson({{u"latitude"_s, latitude}, {u"longitude"_s, longitude}});
    // orderedObject takes values that are already JSON, hence the radius in metres as raw bytes,
    // while texts must go through jsonText. The circle is a bias and not a limit: a place outside
    // it can still be found.
    const QByteArray circle = platform::orderedObject(
        {{u"center"_s, center}, {u"radius"_s, QByteArray("300.0")}});
    return platform::orderedObject({{u"textQuery"_s, platform::jsonText(query)},
                                    {u"languageCode"_s, platform::jsonText(u"el"_s)},
                                    {u"regionCode"_s, platform::jsonText(u"GR"_s)},
                                    {u"maxResultCount"_s, QByteArray("1")},
                                    {u"locationBias"_s, platform::orderedObject({{u"circle"_s, circle}})}});
}

platform::HttpRequest searchRequest(const QString &key, const QUrl &host, const QString &name,
                                    const std::optional<QString> &address, double latitude, double longitude)
{
    platform::HttpRequest request = placesRequest(key, below(host, u"/v1/places:searchText"_s), "places.id");
    request.method = "POST";
    request.body = searchBody(name, address, latitude, longitude);
    return request;
}

} // namespace

GoogleDetails GoogleDetails::fromJson(const QJsonObject &place)
{
    // Called only for its failure when the id is missing; the value is not kept.
    rows::requiredText(place, "id"_L1);
    const QJsonValue national = place.value("nationalPhoneNumber"_L1);
    // The international number is read only when the national one is missing or null; an empty
    // national text still wins.
    const bool hasNational = !national.isUndefined() && !national.isNull();
    // The values follow the order of the fields in GoogleDetails, so a field moved there must move
    // here. A missing displayName or regularOpeningHours becomes an empty object, and the lookup
    // inside it finds nothing.
    return {rows::optionalText(place.value("displayName"_L1).toObject(), "text"_L1),
            rows::optionalText(place, hasNational ? "nationalPhoneNumber"_L1 : "internationalPhoneNumber"_L1),
            rows::optionalText(place, "websiteUri"_L1),
            rows::optionalText(place, "googleMapsUri"_L1),
            rows::optionalReal(place, "rating"_L1),
            rows::optionalInteger(place, "userRatingCount"_L1),
            rows::optionalText(place, "businessStatus"_L1),
            rows::texts(place.value("regularOpeningHours"_L1).toObject(), "weekdayDescriptions"_L1)};
}

// An absent status equals no text, so a place without one is neither permanently nor temporarily
// closed.
bool GoogleDetails::permanentlyClosed() const
{
    return businessStatus == u"CLOSED_PERMANENTLY"_s;
}

bool GoogleDetails::temporarilyClosed() const
{
    return businessStatus == u"CLOSED_TEMPORARILY"_s;
}

// "+30 210 000 0000" becomes "+302100000000". A phone without any digit or "+" gives an empty
// text, not nullopt.
std::optional<QString> GoogleDetails::phoneDigits() const
{
    if (!phone)
        return std::nullopt;
    QString digits;
    for (const QChar c : *phone) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            digits.append(c);
    }
    return digits;
}

QUrl GooglePlaces::defaultHost()
{
    return QUrl(u"https://places.googleapis.com"_s);
}

QString GooglePlaces::defaultKey()
{
    // QStringLiteral works at compile time, so the setting must expand to a string literal.
    return QStringLiteral(PROSPIRA_GOOGLE_MAPS_KEY);
}

GooglePlaces::GooglePlaces(QString key, QUrl host)
    : m_key(std::move(key))
    , m_host(std::move(host))
{
}

QCoro::Task<std::optional<QString>> GooglePlaces::findPlaceId(QString name, std::optional<QString> address,
                                                              double latitude, double longitude)
{
    const platform::HttpAnswer answer =
        co_await platform::httpExchange(searchRequest(m_key, m_host, name, address, latitude, longitude));
    // A missing "places" also reads as an empty array, so it means no match and not a failure. A
    // place that is present but has no id does fail.
    const QJsonArray places = placesAnswer(answer, u"Text Search "_s).value("places"_L1).toArray();
    if (places.isEmpty())
        co_return std::nullopt;
    co_return rows::requiredText(rows::object(places.first()), "id"_L1);
}

// Only the id is encoded; the query is appended afterwards so that its "?" and "&" keep their
// meaning.
QCoro::Task<GoogleDetails> GooglePlaces::details(QString placeId)
{
    // The id comes from outside: encoded, it stays one segment of the path.
    const QString path = u"/v1/places/"_s + QString::fromLatin1(QUrl::toPercentEncoding(placeId))
                         + u"?languageCode=el&regionCode=GR"_s;
    const platform::HttpAnswer answer =
        co_await platform::httpExchange(placesRequest(m_key, below(m_host, path), detailsMask));
    co_return GoogleDetails::fromJson(placesAnswer(answer, u"Place Details "_s));
}

} // namespace prospecting
