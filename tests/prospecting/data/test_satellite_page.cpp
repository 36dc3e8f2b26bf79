#include "prospecting/data/satellite_page.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

using namespace Qt::StringLiterals;
using test_support::HttpStandIn;

Q_DECLARE_METATYPE(HttpStandIn::Reply)

namespace {

// WebEngine shares its contexts; this must hold before the application exists.
const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// A stand-in of the Maps JavaScript API: calls the callback its address names
// with a map that records its options and camera moves; `after` runs once the
// map exists (before "tilesloaded" is fired).
QByteArray fakeApi(const QByteArray &after, bool throwing = false)
{
    return R"(
window.google = { maps: {
  Map: function (element, options) {
    )" + QByteArray(throwing ? "throw new Error('no map');" : "") + R"(
    window.madeWith = JSON.stringify(options);
    window.inElement = element.id;
    this.moveCamera = function (camera) { window.camera = JSON.stringify(camera); };
  },
  event: { addListenerOnce: function (map, name, handler) { window.listened = name; window.fire = handler; } }
} };
var callback = new URL(document.currentScript.src).searchParams.get("callback");
window[callback]();
)" + after + R"(
window.fire();
)";
}

// A page that logs what it sends through the bridge it is given.
class BridgePage : public QWebEnginePage
{
public:
    explicit BridgePage(QWebEngineProfile *profile, bool webView2)
        : QWebEnginePage(profile)
    {
        QWebEngineScript bridge;
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setSourceCode(webView2 ? u"window.chrome = window.chrome || {};"
                                        u"window.chrome.webview = { postMessage: function (m) {"
                                        u" console.log('message ' + (typeof m) + ' ' + JSON.stringify(m)); } };"_s
                                      : u"window.CorvanaMapBridge = { postMessage: function (t) {"
                                        u" console.log('message ' + (typeof t) + ' ' + t); } };"_s);
        scripts().insert(bridge);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    }

    QStringList messages;

    QVariant run(const QString &script)
    {
        QVariant result;
        bool done = false;
        runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            qWarning("the script did not finish");
        return result;
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        if (message.startsWith(u"message "))
            messages.append(message.mid(8));
    }
};

} // namespace

// The satellite page in Qt WebEngine against a stand-in of the Maps JavaScript
// API: the address it loads, the messages it sends and the camera it takes.
class SatellitePageTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HttpStandIn> m_google;
    std::unique_ptr<QWebEngineProfile> m_profile;

    std::unique_ptr<BridgePage> load(bool english, bool webView2 = false)
    {
        auto page = std::make_unique<BridgePage>(m_profile.get(), webView2);
        bool loaded = false;
        connect(page.get(), &QWebEnginePage::loadFinished, page.get(), [&loaded] { loaded = true; });
        page->setHtml(prospecting::googleSatelliteDocument(english, 37.975, 23.735, 12.5, u"key<1>"_s, m_google->url()),
                      m_google->url(u"/page"_s));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(loaded, 10000); }();
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(sharedContexts);
        m_profile = std::make_unique<QWebEngineProfile>();
    }
    void init() { m_google = std::make_unique<HttpStandIn>(); }
    void cleanup() { m_google.reset(); }
    void cleanupTestCase() { m_profile.reset(); }

    void asksForTheApiInItsLanguage_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("language");
        QTest::newRow("Greek") << false << u"el"_s;
        QTest::newRow("English") << true << u"en"_s;
    }

    void asksForTheApiInItsLanguage()
    {
        QFETCH(bool, english);
        QFETCH(QString, language);
        m_google->on("GET", "/maps/api/js", HttpStandIn::Reply::text(200, fakeApi({})));
        const auto page = load(english);
        QTRY_COMPARE(page->messages, QStringList{uR"(string {"type":"ready"})"_s});
        const QList<HttpStandIn::Request> asked = m_google->requestsTo("GET", "/maps/api/js");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().target, "/maps/api/js?key=key%3C1%3E&loading=async&callback=initSatellite&v=quarterly"
                                       "&language=" + language.toLatin1() + "&region=GR");
        QCOMPARE(page->run(u"window.inElement"_s).toString(), u"map"_s);
        QCOMPARE(page->run(u"window.listened"_s).toString(), u"tilesloaded"_s);
        QCOMPARE(page->run(u"window.madeWith"_s).toString(),
                 uR"({"center":{"lat":37.975,"lng":23.735},"zoom":12.5,"mapTypeId":"hybrid","renderingType":"RASTER",)"
                 uR"("tilt":0,"heading":0,"minZoom":6,"maxZoom":19,"disableDefaultUI":true,"clickableIcons":false,)"
                 uR"("keyboardShortcuts":false,"gestureHandling":"none","isFractionalZoomEnabled":true})"_s);
    }

    void failuresSendOneErrorAndNoReady_data()
    {
        QTest::addColumn<HttpStandIn::Reply>("api");
        QTest::newRow("key refused after the map was made")
            << HttpStandIn::Reply::text(200, fakeApi("window.gm_authFailure(); window.gm_authFailure();"));
        QTest::newRow("the map cannot be made") << HttpStandIn::Reply::text(200, fakeApi({}, true));
        QTest::newRow("the API does not load") << HttpStandIn::Reply::text(500, "oops");
    }

    void failuresSendOneErrorAndNoReady()
    {
        QFETCH(HttpStandIn::Reply, api);
        m_google->on("GET", "/maps/api/js", api);
        const auto page = load(false);
        QTRY_VERIFY(!page->messages.isEmpty());
        page->run(u"window.gm_authFailure && window.gm_authFailure()"_s);
        QTest::qWait(100);
        QCOMPARE(page->messages, QStringList{uR"(string {"type":"error"})"_s});
    }

    void webViewHostGetsTheObject()
    {
        m_google->on("GET", "/maps/api/js", HttpStandIn::Reply::text(200, fakeApi({})));
        const auto page = load(false, true);
        QTRY_COMPARE(page->messages, QStringList{uR"(object {"type":"ready"})"_s});
    }

    void cameraMovesOnlyOnceTheMapExists()
    {
        // An API that never calls back: no map is made.
        m_google->on("GET", "/maps/api/js", HttpStandIn::Reply::text(200, "window.loadedWithoutMap = true;"));
        const auto early = load(false);
        QVERIFY(early->run(u"window.loadedWithoutMap"_s).toBool());
        QCOMPARE(early->run(u"(function () { try { setCamera({lat: 1, lng: 2, zoom: 3}); return 'quiet'; }"
                            u" catch (e) { return 'threw'; } })()"_s)
                     .toString(),
                 u"quiet"_s);
        QVERIFY(early->messages.isEmpty());

        m_google = std::make_unique<HttpStandIn>();
        m_google->on("GET", "/maps/api/js", HttpStandIn::Reply::text(200, fakeApi({})));
        const auto page = load(false);
        QTRY_VERIFY(!page->messages.isEmpty());
        page->run(u"setCamera({lat: 40.64, lng: 22.94, zoom: 15.25})"_s);
        QCOMPARE(page->run(u"window.camera"_s).toString(),
                 uR"({"center":{"lat":40.64,"lng":22.94},"zoom":15.25,"heading":0,"tilt":0})"_s);
    }

    void valuesCannotCloseTheScript()
    {
        const QString document = prospecting::googleSatelliteDocument(false, 1, 2, 3, u"</script><b>"_s,
                                                                      QUrl(u"https://maps.example"_s));
        QCOMPARE(document.count(u"</script>"_s), 1);
        QVERIFY(document.contains(u"api.src = \"https://maps.example/maps/api/js?key=%3C%2Fscript%3E%3Cb%3E&"_s));
    }
};


TESSARO_TEST_MAIN(SatellitePageTest)
#include "test_satellite_page.moc"
