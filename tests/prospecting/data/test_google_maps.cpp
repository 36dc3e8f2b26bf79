#include "platform/net/http_client.h"
#include "prospecting/core/app_colors.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/google_places.h"
#include "prospecting/data/google_tiles.h"
#include "prospecting/data/row_reader.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace prospecting;
using test_support::HttpStandIn;
using test_support::syncAwait;

namespace {

HttpStandIn::Reply json(const QByteArray &text, int status = 200)
{
    return HttpStandIn::Reply::text(status, text);
}

// A create answer whose session expires after the given seconds.
HttpStandIn::Reply created(const QString &token, qint64 seconds, bool asText = false)
{
    // Expiry is an absolute time in Unix seconds, so it is worked out from the clock at the moment
    // the answer is built.
    const qint64 expiry = QDateTime::currentSecsSinceEpoch() + seconds;
    const QByteArray number = QByteArray::number(expiry);
    // Gives the same number in quotes when asked, "expiry":"123" in place of "expiry":123, since
    // both forms have to be read.
    const QByteArray value = asText ? "\"" + number + "\"" : number;
    return json(R"({"session":")" + token.toUtf8() + R"(","expiry":)" + value + R"(,"tileWidth":256})");
}

// The style rules expected for the dark ocean palette, an array without the surrounding request.
// They are compared as bytes inside the full body, so the order of rules and keys counts.
const QByteArray darkOceanStyles =
    R"([{"stylers":[{"saturation":-40},{"lightness":-10}]},)"
    R"({"elementType":"geometry","stylers":[{"color":"#0e1f2d"}]},)"
    R"({"elementType":"labels.text.fill","stylers":[{"color":"#8fa9b8"}]},)"
    R"({"elementType":"labels.text.stroke","stylers":[{"color":"#071520"}]},)"
    R"({"featureType":"road","elementType":"geometry","stylers":[{"color":"#304657"}]},)"
    R"({"featureType":"road.highway","elementType":"geometry","stylers":[{"color":"#19596c"}]},)"
    R"({"featureType":"water","elementType":"geometry","stylers":[{"color":"#050e15"}]},)"
    R"({"featureType":"poi","stylers":[{"visibility":"off"}]},)"
    R"({"featureType":"transit","stylers":[{"visibility":"simplified"}]}])";

} // namespace

// The Places and Map Tiles clients against a stand-in of Google's services.
class GoogleMapsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HttpStandIn> m_google;
    // Answers of the create requests, in turn (the last one repeats).
    QList<HttpStandIn::Reply> m_creates;
    // Index of the next answer. It keeps rising past the end of the list, which is what makes the
    // last answer repeat.
    int m_createCount = 0;

    GooglePlaces places() { return GooglePlaces(u"k-places"_s, m_google->url()); }
    // The key contains a slash on purpose: it shows up as k%2Ftiles in requests, which proves that
    // it is encoded. The timeout is a parameter so that createTimesOut need not wait the full
    // twelve seconds.
    GoogleTiles tiles(std::chrono::milliseconds timeout = 12s)
    {
        return GoogleTiles(u"k/tiles"_s, m_google->url(), timeout);
    }
    QList<HttpStandIn::Request> creates() const { return m_google->requestsTo("POST", "/v1/createSession"); }

private Q_SLOTS:
    // Runs before each test and each data row. It also repairs the language if an earlier test
    // stopped before resetting it.
    void init()
    {
        I18n::setLang(AppLang::el);
        m_google = std::make_unique<HttpStandIn>();
        m_creates = {created(u"s1"_s, 3600)};
        m_createCount = 0;
        // The handler reads the list when a request arrives, so a test may assign m_creates after
        // this point.
        m_google->on("POST", "/v1/createSession", [this](const HttpStandIn::Request &) {
            // With two answers a and b, three requests get a, b, b. The fallback is evaluated on
            // each request, so the list must not be empty.
            return m_creates.value(m_createCount++, m_creates.last());
        });
    }

    void textSearchSendsNameAddressAndPosition_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<QByteArray>("query");
        // The name contains double quotes, which have to arrive escaped within the JSON string.
        QTest::newRow("with an address") << std::optional(u"Ερμού 5, Αθήνα"_s)
                                         << QByteArray("\"Φούρνος \\\"Άλφα\\\", Ερμού 5, Αθήνα\"");
        // A missing address and an empty one send the same query: the name alone, without a
        // trailing comma.
        QTest::newRow("no address") << std::optional<QString>() << QByteArray("\"Φούρνος \\\"Άλφα\\\"\"");
        QTest::newRow("empty address") << std::optional(QString()) << QByteArray("\"Φούρνος \\\"Άλφα\\\"\"");
    }

    void textSearchSendsNameAddressAndPosition()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(QByteArray, query);
        // Two places are offered although one is asked for; the first id is taken.
        m_google->on("POST", "/v1/places:searchText", json(R"({"places":[{"id":"ChIJ1"},{"id":"ChIJ2"}]})"));
        QCOMPARE(syncAwait(places().findPlaceId(u"Φούρνος \"Άλφα\""_s, address, 37.975, 23.735)),
                 std::optional(u"ChIJ1"_s));
        const HttpStandIn::Request sent = m_google->requests().last();
        // The position is sent as a bias around the given point with a radius of 300.0, next to
        // the fixed language and region. The comparison is by bytes, so number formatting is
        // covered too.
        QCOMPARE(sent.body, R"({"textQuery":)" + query + R"(,"languageCode":"el","regionCode":"GR","maxResultCount":1,)"
                                R"("locationBias":{"circle":{"center":{"latitude":37.975,"longitude":23.735},"radius":300.0}}})");
        QCOMPARE(sent.header("content-type"), "application/json");
        QCOMPARE(sent.header("x-goog-api-key"), "k-places");
        // The field mask asks for nothing but the id, the one value that the search returns.
        QCOMPARE(sent.header("x-goog-fieldmask"), "places.id");
    }

    // An absent list and an empty one both mean that nothing was found, which is an empty optional
    // and not an error.
    void searchWithoutPlacesFindsNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no places") << QByteArray("{}");
        QTest::newRow("empty places") << QByteArray(R"({"places":[]})");
    }

    void searchWithoutPlacesFindsNothing()
    {
        QFETCH(QByteArray, answer);
        m_google->on("POST", "/v1/places:searchText", json(answer));
        QVERIFY(!syncAwait(places().findPlaceId(u"Άλφα"_s, std::nullopt, 38, 23.7)));
    }

    // Both operations build their message in the same way: operation name, HTTP status, then the
    // body as received, whether or not it is JSON.
    void refusedRequestsCarryOperationStatusAndBody()
    {
        m_google->on("POST", "/v1/places:searchText", json(R"({"error":"quota"})", 429));
        m_google->on("GET", "/v1/places/p1", json("denied", 403));
        const auto search = test_support::errorOf<GooglePlacesException>(
            places().findPlaceId(u"Άλφα"_s, std::nullopt, 38, 23.7));
        QVERIFY(search);
        QCOMPARE(search->message(), uR"(Text Search 429: {"error":"quota"})"_s);
        const auto details = test_support::errorOf<GooglePlacesException>(places().details(u"p1"_s));
        QVERIFY(details);
        QCOMPARE(details->message(), u"Place Details 403: denied"_s);
    }

    // The id holds a slash, a question mark and a hash. Unencoded, they would split the path or
    // begin a query or fragment; encoded, the id stays one path segment. The handler is registered
    // under the encoded path, and the sent target is checked as well.
    void detailsGoToTheEncodedPlace()
    {
        const QByteArray place = R"({"id":"a/../b?x#y","displayName":{"text":"Φούρνος Άλφα","languageCode":"el"},)"
                                 R"("nationalPhoneNumber":null,"internationalPhoneNumber":"+30 (210) 123-4567",)"
                                 R"("websiteUri":"https:\/\/alfa.example","rating":4.6,"userRatingCount":87,)"
                                 R"("businessStatus":"CLOSED_TEMPORARILY","regularOpeningHours":)"
                                 R"({"weekdayDescriptions":["Δευτέρα: 7:00 – 15:00","Τρίτη: Κλειστά"]}})";
        m_google->on("GET", "/v1/places/a%2F..%2Fb%3Fx%23y", json(place));
        const GoogleDetails details = syncAwait(places().details(u"a/../b?x#y"_s));
        const HttpStandIn::Request sent = m_google->requests().last();
        QCOMPARE(sent.target, "/v1/places/a%2F..%2Fb%3Fx%23y?languageCode=el&regionCode=GR");
        // The fields of GoogleDetails depend on this mask, since the service returns only what is
        // named in it. A new field needs an entry here as well as reading code.
        QCOMPARE(sent.header("x-goog-fieldmask"),
                 "id,displayName,nationalPhoneNumber,internationalPhoneNumber,websiteUri,googleMapsUri,rating,"
                 "userRatingCount,businessStatus,regularOpeningHours.weekdayDescriptions");
        QCOMPARE(details.name, std::optional(u"Φούρνος Άλφα"_s));
        // The national number is null, so the international one is used.
        QCOMPARE(details.phone, std::optional(u"+30 (210) 123-4567"_s));
        // Digits and the leading plus are kept, spaces, brackets and dashes dropped: "+30 (210)
        // 123-4567" becomes "+302101234567".
        QCOMPARE(details.phoneDigits(), std::optional(u"+302101234567"_s));
        QCOMPARE(details.rating, std::optional(4.6));
        QCOMPARE(details.userRatingCount, std::optional<qint64>(87));
        QVERIFY(!details.googleMapsUri);
        // Temporary and permanent closing are separate states; the first does not imply the
        // second.
        QVERIFY(details.temporarilyClosed());
        QVERIFY(!details.permanentlyClosed());
        QCOMPARE(details.weekdayDescriptions.size(), 2);
    }

    void detailsReadTheirFields_data()
    {
        QTest::addColumn<QByteArray>("place");
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<bool>("closed");
        // With both numbers present the national one wins, so the result has no country prefix.
        QTest::newRow("national first")
            << QByteArray(R"({"id":"p","nationalPhoneNumber":"210 123 4567","internationalPhoneNumber":"+30 21"})")
            << std::optional(u"2101234567"_s) << false;
        QTest::newRow("no phone, closed for good") << QByteArray(R"({"id":"p","businessStatus":"CLOSED_PERMANENTLY"})")
                                                   << std::optional<QString>() << true;
    }

    void detailsReadTheirFields()
    {
        QFETCH(QByteArray, place);
        // Parses the JSON directly, without a request, as just the reading of fields is at stake.
        const GoogleDetails details = GoogleDetails::fromJson(QJsonDocument::fromJson(place).object());
        QTEST(details.phoneDigits(), "phone");
        QTEST(details.permanentlyClosed(), "closed");
        // Neither row has opening hours; that gives an empty list and no error.
        QVERIFY(details.weekdayDescriptions.isEmpty());
    }

    // The id is the one field whose absence is tested as an error; the name and phone numbers may
    // be missing.
    void detailsWithoutIdFail()
    {
        m_google->on("GET", "/v1/places/p1", json(R"({"displayName":{"text":"Άλφα"}})"));
        QVERIFY_THROWS_EXCEPTION(RowError, syncAwait(places().details(u"p1"_s)));
    }

    void sessionBodiesFollowMapPaletteAndLanguage_data()
    {
        QTest::addColumn<BaseMap>("map");
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QByteArray>("body");
        // A satellite request names a road map layer and has no styles, so the palette leaves no
        // trace in its body.
        QTest::newRow("satellite in Greek")
            << BaseMap::satellite << false << false
            << QByteArray(R"({"mapType":"satellite","language":"el-GR","region":"GR","layerTypes":["layerRoadmap"]})");
        // The light map has a short list: less saturation, points of interest hidden, transit
        // simplified. The language is sent as en-US while the region stays GR.
        QTest::newRow("light road map in English")
            << BaseMap::google << true << true
            << QByteArray(R"({"mapType":"roadmap","language":"en-US","region":"GR","styles":[)"
                          R"({"stylers":[{"saturation":-35}]},{"featureType":"poi","stylers":[{"visibility":"off"}]},)"
                          R"({"featureType":"transit","stylers":[{"visibility":"simplified"}]}]})");
        QTest::newRow("dark ocean road map")
            << BaseMap::google << false << false
            << QByteArray(R"({"mapType":"roadmap","language":"el-GR","region":"GR","styles":)" + darkOceanStyles + "}");
    }

    void sessionBodiesFollowMapPaletteAndLanguage()
    {
        QFETCH(BaseMap, map);
        QFETCH(bool, light);
        QFETCH(bool, english);
        I18n::setLang(english ? AppLang::en : AppLang::el);
        GoogleTiles google = tiles();
        // Colours have to be set before the session is asked for, because the styles go into the
        // create request.
        google.setColours(AppColors(AppPalette::ocean, light));
        const GoogleTileSession session = syncAwait(google.session(map));
        QCOMPARE(session.session, u"s1"_s);
        QCOMPARE(creates().size(), 1);
        QTEST(creates().first().body, "body");
        // The key travels in the query of the create request, percent-encoded, and not in its
        // body.
        QCOMPARE(creates().first().target, "/v1/createSession?key=k%2Ftiles");
        QCOMPARE(creates().first().header("content-type"), "application/json");
    }

    // The lifetimes lie one minute to either side of the five-minute limit, so a slow run does not
    // change the outcome. With 240 seconds left the session is already too old for reuse and the
    // second call creates another; with 360 it is reused.
    void sessionsAreKeptUntilFiveMinutesBeforeExpiry_data()
    {
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<bool>("asText");
        QTest::addColumn<int>("requests");
        QTest::newRow("expires in 4 minutes") << qint64(240) << false << 2;
        QTest::newRow("expires in 6 minutes") << qint64(360) << false << 1;
        QTest::newRow("expiry as text, in 6 minutes") << qint64(360) << true << 1;
    }

    void sessionsAreKeptUntilFiveMinutesBeforeExpiry()
    {
        QFETCH(qint64, lifetime);
        QFETCH(bool, asText);
        // The second answer is needed just for the row in which the first session is not kept.
        m_creates = {created(u"s1"_s, lifetime, asText), created(u"s2"_s, 3600)};
        GoogleTiles google = tiles();
        QCOMPARE(syncAwait(google.session(BaseMap::google)).session, u"s1"_s);
        syncAwait(google.session(BaseMap::google));
        QTEST(int(creates().size()), "requests");
    }

    // Each create has its own token, so the returned session shows which request it came from.
    // Changing the palette, the language or the map gives a new session, and going back finds the
    // old one.
    void paletteModeAndLanguageEachHaveTheirSession()
    {
        m_creates = {created(u"dark"_s, 3600), created(u"sunset"_s, 3600), created(u"english"_s, 3600),
                     created(u"satellite"_s, 3600)};
        GoogleTiles google = tiles();
        // No colours have been set yet. The last step returns to dark ocean and gets this same
        // session, so those are the colours a new client starts with.
        QCOMPARE(syncAwait(google.session(BaseMap::google)).session, u"dark"_s);
        google.setColours(AppColors(AppPalette::sunset, false));
        QCOMPARE(syncAwait(google.session(BaseMap::google)).session, u"sunset"_s);
        I18n::setLang(AppLang::en);
        QCOMPARE(syncAwait(google.session(BaseMap::google)).session, u"english"_s);
        QCOMPARE(syncAwait(google.session(BaseMap::satellite)).session, u"satellite"_s);
        I18n::setLang(AppLang::el);
        // Palette and language are both back at their first values. The session comes from the
        // store: five calls, four creates.
        google.setColours(AppColors(AppPalette::ocean, false));
        QCOMPARE(syncAwait(google.session(BaseMap::google)).session, u"dark"_s);
        QCOMPARE(creates().size(), 4);
    }

    // A 400 or 404 leads to a second attempt in English, a 500 does not. When no attempt succeeds,
    // the message is in the interface language and ends with the status.
    void refusedCreatesAreRepeatedOnceInEnglish_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<QString>("outcome"); // the session or the message
        QTest::newRow("400 then fine") << false << 400 << 200 << u"s2"_s;
        QTest::newRow("404 then fine") << false << 404 << 200 << u"s2"_s;
        // The repeat happens even when the first request was in English, so two requests are
        // expected here too.
        QTest::newRow("English already, 400 twice")
            << true << 400 << 400 << u"Could not connect to the Google map (400)."_s;
        QTest::newRow("500 is not repeated") << false << 500 << 200 << u"Δεν ήταν δυνατή η σύνδεση στον χάρτη Google (500)."_s;
    }

    void refusedCreatesAreRepeatedOnceInEnglish()
    {
        QFETCH(bool, english);
        QFETCH(int, firstStatus);
        QFETCH(int, secondStatus);
        I18n::setLang(english ? AppLang::en : AppLang::el);
        m_creates = {json("{}", firstStatus), secondStatus == 200 ? created(u"s2"_s, 3600) : json("{}", secondStatus)};
        GoogleTiles google = tiles();
        QString outcome;
        try {
            // Success and refusal both end in one text, a session token or a message, so that a
            // single column can describe either.
            outcome = syncAwait(google.session(BaseMap::google)).session;
        } catch (const GoogleTilesException &error) {
            outcome = error.message();
        }
        I18n::setLang(AppLang::el);
        QTEST(outcome, "outcome");
        const QList<HttpStandIn::Request> sent = creates();
        // The 500 row has a good second answer waiting; one request proves that it was not
        // fetched.
        if (firstStatus == 500) {
            QCOMPARE(sent.size(), 1);
            return;
        }
        QCOMPARE(sent.size(), 2);
        // The second request is in English whatever the interface language is.
        QVERIFY(sent[1].body.contains(R"("language":"en-US")"));
        // The session is kept under the Greek key too.
        if (secondStatus == 200) {
            syncAwait(google.session(BaseMap::google));
            QCOMPARE(creates().size(), 2);
        }
    }

    // Only the satellite map has its own text for a 403, about the account or region. The road map
    // falls back to the general message with the status.
    void forbiddenMapsSayWhy_data()
    {
        QTest::addColumn<BaseMap>("map");
        QTest::addColumn<QString>("message");
        QTest::newRow("satellite") << BaseMap::satellite
                                   << u"Ο δορυφορικός χάρτης Google δεν είναι διαθέσιμος για αυτόν τον λογαριασμό ή την περιοχή."_s;
        QTest::newRow("road map") << BaseMap::google << u"Δεν ήταν δυνατή η σύνδεση στον χάρτη Google (403)."_s;
    }

    void forbiddenMapsSayWhy()
    {
        QFETCH(BaseMap, map);
        m_creates = {json("{}", 403)};
        GoogleTiles google = tiles();
        const auto error = test_support::errorOf<GoogleTilesException>(google.session(map));
        QVERIFY(error);
        QTEST(error->message(), "message");
    }

    void createTimesOut()
    {
        m_creates = {HttpStandIn::Reply::silence()};
        GoogleTiles google = tiles(200ms);
        const auto error
            = test_support::errorOf<platform::HttpFailure>(google.session(BaseMap::google), test_support::timeOutEndsWithin);
        // A timeout surfaces as the transport's HttpFailure, not as the GoogleTilesException used
        // for refused requests.
        QVERIFY(error && error->timedOut());
    }

    void tileAddressCarriesSessionAndKey()
    {
        GoogleTiles google = tiles();
        // Builds text and sends nothing, so an invalid expiry does no harm. The placeholders z, x
        // and y stay as they are for whoever loads the tiles, while the token is encoded: tok+en/1
        // becomes tok%2Ben%2F1. A bare plus could be read as a space.
        const QString url = google.urlTemplate({u"tok+en/1"_s, QDateTime()});
        QCOMPARE(url, m_google->url().toString() + u"/v1/2dtiles/{z}/{x}/{y}?session=tok%2Ben%2F1&key=k%2Ftiles"_s);
    }

    void copyrightOfTheViewport_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("copyright");
        QTest::newRow("text") << 200 << QByteArray(R"({"copyright":"Map data ©2025 Google"})") << u"Map data ©2025 Google"_s;
        QTest::newRow("blank") << 200 << QByteArray(R"({"copyright":"  "})") << u"Google"_s;
        QTest::newRow("not text") << 200 << QByteArray(R"({"copyright":7})") << u"Google"_s;
        QTest::newRow("refused") << 403 << QByteArray(R"({"copyright":"x"})") << u"Google"_s;
        QTest::newRow("no JSON") << 200 << QByteArray("<html>") << u"Google"_s;
    }

    void copyrightOfTheViewport()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        m_google->on("GET", "/tile/v1/viewport", json(answer, status));
        GoogleTiles google = tiles();
        // The numbers are zoom, north, south, east and west, in the order of the query checked
        // below; swapping two of them would still compile.
        QTEST(syncAwait(google.copyright({u"s1"_s, QDateTime()}, 14, 38.0125, 37.9, 23.8, 23.65)), "copyright");
        QCOMPARE(m_google->requests().last().target,
                 "/tile/v1/viewport?session=s1&key=k%2Ftiles&zoom=14&north=38.0125&south=37.9&east=23.8&west=23.65");
    }

    // Unlike a refusal or an unreadable answer, a failed connection is not hidden behind the
    // fallback text.
    void copyrightPassesNetworkFailuresOn()
    {
        const QUrl closed = m_google->url();
        m_google.reset();
        // Built by hand because tiles() would reach through m_google, which is null at this point.
        GoogleTiles google(u"k"_s, closed);
        QVERIFY(test_support::errorOf<platform::HttpFailure>(
            google.copyright({u"s1"_s, QDateTime()}, 14, 38, 37.9, 23.8, 23.6)));
        m_google = std::make_unique<HttpStandIn>();
    }

    void baseMapsHaveLabels()
    {
        QCOMPARE(baseMap::label(BaseMap::google), u"Χάρτης Google"_s);
        QCOMPARE(baseMap::label(BaseMap::satellite), u"Δορυφόρος (Google)"_s);
        QCOMPARE(baseMap::label(BaseMap::osm), u"OpenStreetMap"_s);
        // Labels follow the global language at the time of the call, so nothing has to be rebuilt
        // after a switch.
        I18n::setLang(AppLang::en);
        QCOMPARE(baseMap::label(BaseMap::satellite), u"Satellite (Google)"_s);
        I18n::setLang(AppLang::el);
        // The name is a plain identifier and not a label: Greek is set again here and it still
        // reads "satellite".
        QCOMPARE(baseMap::name(BaseMap::satellite), u"satellite"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(GoogleMapsTest)
#include "test_google_maps.moc"
