#include "prospecting/data/google_tiles.h"

#include "platform/json/ordered_json.h"
#include "platform/net/http_client.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/row_reader.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using platform::EncodedMembers;
using platform::jsonText;
using platform::orderedObject;

namespace prospecting {
namespace {

// The styler's values must already be JSON, so a text needs its quotes from jsonText and a number
// such as -35 goes in bare.
QByteArray stylers(const EncodedMembers &styler)
{
    return platform::jsonArrayOf({orderedObject(styler)});
}

// With an empty feature the featureType member is left out, which makes the rule apply to every
// feature of the map. The colour is sent as #rrggbb, so any transparency is dropped.
QByteArray colourRule(const QString &feature, const QString &element, const QColor &colour)
{
    EncodedMembers rule;
    if (!feature.isEmpty())
        rule.append({u"featureType"_s, jsonText(feature)});
    rule.append({u"elementType"_s, jsonText(element)});
    rule.append({u"stylers"_s, stylers({{u"color"_s, jsonText(colour.name(QColor::HexRgb))}})});
    return orderedObject(rule);
}

QByteArray featureRule(const QString &feature, const QString &visibility)
{
    return orderedObject({{u"featureType"_s, jsonText(feature)},
                          {u"stylers"_s, stylers({{u"visibility"_s, jsonText(visibility)}})}});
}

// The road map's styles in the palette and mode.
QByteArray roadStyles(const AppColors &colours)
{
    const QList<QByteArray> hidden{featureRule(u"poi"_s, u"off"_s), featureRule(u"transit"_s, u"simplified"_s)};
    // The light map keeps Google's own colours, only less saturated. The palette plays no part in
    // this branch.
    if (colours.light())
        return platform::jsonArrayOf(
            QList<QByteArray>{orderedObject({{u"stylers"_s, stylers({{u"saturation"_s, "-35"}})}})} + hidden);
    const QByteArray muted = orderedObject(
        {{u"stylers"_s, platform::jsonArrayOf({orderedObject({{u"saturation"_s, "-40"}}),
                                              orderedObject({{u"lightness"_s, "-10"}})})}});
    // Rules apply in order and later ones override earlier ones, so the general ones come first.
    // Highways also match "road", so their own rule has to follow it.
    return platform::jsonArrayOf(QList<QByteArray>{
               muted,
               colourRule({}, u"geometry"_s, colours.surface()),
               colourRule({}, u"labels.text.fill"_s, colours.textMuted()),
               colourRule({}, u"labels.text.stroke"_s, colours.background()),
               colourRule(u"road"_s, u"geometry"_s,
                          AppColors::blend(colours.surfaceHigh(), colours.textFaint(), 0.35)),
               colourRule(u"road.highway"_s, u"geometry"_s,
                          AppColors::blend(colours.surfaceHigh(), colours.accent(), 0.28)),
               colourRule(u"water"_s, u"geometry"_s, AppColors::blend(colours.background(), Qt::black, 0.35)),
           }
           + hidden);
}

QString decimal(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The path and query must already be encoded, since they are joined as text. urlTemplate passes an
// empty one to get the host without its trailing slash.
QUrl below(const QUrl &host, const QString &encodedPathAndQuery)
{
    return QUrl(host.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + encodedPathAndQuery, QUrl::StrictMode);
}

// Encodes separators as well, so a "+" or "&" inside a key or session cannot split the query:
// "a+b" becomes "a%2Bb".
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The base map, the palette, the mode and the language: "google/ocean/false/el".
QString sessionKey(BaseMap map, const AppColors &colours)
{
    // Whatever changes the session body must be part of this key; otherwise session would return a
    // kept session made for other settings. Satellite bodies ignore the colours but are still kept
    // per palette and mode.
    return QStringList{baseMap::name(map), appPaletteName(colours.palette()),
                       colours.light() ? u"true"_s : u"false"_s, appLangCode(I18n::lang())}
        .join(u'/');
}

platform::HttpRequest createRequest(const QUrl &host, const QString &key, std::chrono::milliseconds timeout,
                                    QByteArray body)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = below(host, u"/v1/createSession?key="_s + encoded(key));
    request.headers = {{"Content-Type", "application/json"}};
    // Only creating a session uses this timeout; viewport requests keep the default deadline of
    // HttpRequest.
    request.deadline = timeout;
    request.body = std::move(body);
    return request;
}

// The session of a create answer; a refusal fails with the user's message.
GoogleTileSession createdSession(BaseMap map, const platform::HttpAnswer &answer)
{
    if (answer.status != 200) {
        // A 403 for the satellite map gets its own message about the account or region. Any other
        // refusal shows its status number, and the answer's body is not included.
        throw GoogleTilesException(
            map == BaseMap::satellite && answer.status == 403
                ? prospecting::tr(
                      u"Ο δορυφορικός χάρτης Google δεν είναι διαθέσιμος για αυτόν τον λογαριασμό ή την περιοχή."_s)
                : trf(u"Δεν ήταν δυνατή η σύνδεση στον χάρτη Google ({0})."_s, {QString::number(answer.status)}));
    }
    const QJsonObject created = rows::object(platform::parseJsonValue(answer.body).value_or(QJsonValue()));
    // Seconds since 1970, as a number or its decimal text.
    bool ok = false;
    const qint64 expiry = rows::textForm(created.value("expiry"_L1)).toLongLong(&ok);
    // toLongLong gives 0 for text that is not a whole number, which would pass for an expiry in
    // 1970; the flag tells the two apart.
    if (!ok)
        rows::fieldError("expiry"_L1, "αριθμός");
    return {rows::requiredText(created, "session"_L1), QDateTime::fromSecsSinceEpoch(expiry)};
}

// The values go in unencoded because encodedQuery encodes them. The four bounds share one type, so
// a swapped pair would compile; the order is north, south, east, west.
platform::HttpRequest viewportRequest(const QUrl &host, const QString &key, const GoogleTileSession &session, int zoom,
                                      double north, double south, double east, double west)
{
    const platform::QueryItems query{{u"session"_s, session.session}, {u"key"_s, key},
                                     {u"zoom"_s, QString::number(zoom)}, {u"north"_s, decimal(north)},
                                     {u"south"_s, decimal(south)},      {u"east"_s, decimal(east)},
                                     {u"west"_s, decimal(west)}};
    platform::HttpRequest request;
    request.url = below(host, u"/tile/v1/viewport?"_s + platform::encodedQuery(query));
    return request;
}

QString copyrightOf(const platform::HttpAnswer &answer)
{
    if (answer.status == 200) {
        const QJsonValue text =
            platform::parseJsonValue(answer.body).value_or(QJsonValue()).toObject().value("copyright"_L1);
        if (text.isString() && !text.toString().trimmed().isEmpty())
            return text.toString();
    }
    return u"Google"_s;
}

} // namespace

QString baseMap::name(BaseMap map)
{
    // There is no default case, so a compiler can warn when a new map is not handled. The text is
    // also part of the session key, so two maps must not share one.
    switch (map) {
    case BaseMap::satellite: return u"satellite"_s;
    case BaseMap::osm: return u"osm"_s;
    case BaseMap::google: break;
    }
    return u"google"_s;
}

QString baseMap::label(BaseMap map)
{
    switch (map) {
    case BaseMap::satellite: return prospecting::tr(u"Δορυφόρος (Google)"_s);
    case BaseMap::osm: return u"OpenStreetMap"_s;
    case BaseMap::google: break;
    }
    return prospecting::tr(u"Χάρτης Google"_s);
}

bool GoogleTileSession::isValid() const
{
    // The margin leaves time to load tiles with a session just handed out: one expiring at 12:00
    // stops being valid at 11:55. Comparing UTC with local time is fine, as QDateTime compares
    // moments.
    return QDateTime::currentDateTimeUtc() < expiry.addSecs(-300);
}

QUrl GoogleTiles::defaultHost()
{
    return QUrl(u"https://tile.googleapis.com"_s);
}

GoogleTiles::GoogleTiles(QString key, QUrl host, std::chrono::milliseconds createTimeout)
    : m_key(std::move(key))
    , m_host(std::move(host))
    , m_createTimeout(createTimeout)
{
}

// Every map but satellite gives a road map body. Satellite asks for the road layer over its images
// and sends no styles.
QByteArray GoogleTiles::sessionBody(BaseMap map, bool english, const AppColors &colours)
{
    EncodedMembers body{{u"mapType"_s, jsonText(map == BaseMap::satellite ? u"satellite"_s : u"roadmap"_s)},
                        {u"language"_s, jsonText(english ? u"en-US"_s : u"el-GR"_s)},
                        {u"region"_s, jsonText(u"GR"_s)}};
    if (map == BaseMap::satellite)
        body.append({u"layerTypes"_s, platform::jsonArrayOf({jsonText(u"layerRoadmap"_s)})});
    else
        body.append({u"styles"_s, roadStyles(colours)});
    return orderedObject(body);
}

// Members are used again after the requests, so this object must outlive the returned task.
QCoro::Task<GoogleTileSession> GoogleTiles::session(BaseMap map)
{
    const QString key = sessionKey(map, m_colours);
    const auto kept = m_sessions.constFind(key);
    // The iterator is used only before the first co_await; during the wait another call may insert
    // a session and make it invalid.
    if (kept != m_sessions.cend() && kept->isValid())
        co_return *kept;
    platform::HttpRequest request = createRequest(m_host, m_key, m_createTimeout, sessionBody(map, I18n::isEnglish(), m_colours));
    platform::HttpAnswer answer = co_await platform::httpExchange(request);
    // A refusal with 400 or 404 is tried once more with English labels, in case the language was
    // the cause. The second answer is final, whatever its status.
    if (answer.status == 400 || answer.status == 404) {
        request.body = sessionBody(map, true, m_colours);
        answer = co_await platform::httpExchange(request);
    }
    const GoogleTileSession fresh = createdSession(map, answer);
    // Reached only when createdSession did not throw, so a refusal is not kept and the next call
    // asks again. The insert replaces an expired session under the same key, and a session from
    // the English retry is kept under the key of the language first asked for.
    m_sessions.insert(key, fresh);
    co_return fresh;
}

QString GoogleTiles::urlTemplate(const GoogleTileSession &session) const
{
    // The placeholders are added after the host has become text, because QUrl would encode the
    // braces. The result contains the session, so a renewed session needs a new template.
    return below(m_host, {}).toString(QUrl::FullyEncoded) + u"/v1/2dtiles/{z}/{x}/{y}?session="_s
           + encoded(session.session) + u"&key="_s + encoded(m_key);
}

QCoro::Task<QString> GoogleTiles::copyright(GoogleTileSession session, int zoom, double north, double south,
                                            double east, double west)
{
    const platform::HttpAnswer answer = co_await platform::httpExchange(
        viewportRequest(m_host, m_key, session, zoom, north, south, east, west));
    co_return copyrightOf(answer);
}

} // namespace prospecting
