#include "prospecting/data/satellite_page.h"

#include "platform/json/ordered_json.h"
#include "platform/net/http_client.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

// A value as JSON that cannot close the script element it is written into.
QString scriptValue(const QJsonValue &value)
{
    return QString::fromUtf8(platform::jsonText(value)).replace(u'<', u"\\u003c"_s);
}

const char16_t *const page = uR"(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<style>html, body, #map { height: 100%; width: 100%; margin: 0; overflow: hidden; }</style>
</head>
<body>
<div id="map"></div>
<script>
"use strict";
var map = null;
var failed = false;
var sent = {};
function notify(type) {
  if (sent[type]) return;
  sent[type] = true;
  var message = { type: type };
  if (window.CorvanaMapBridge) {
    window.CorvanaMapBridge.postMessage(JSON.stringify(message));
  } else if (window.chrome && window.chrome.webview) {
    window.chrome.webview.postMessage(message);
  }
}
function fail() {
  if (failed) return;
  failed = true;
  notify("error");
}
window.gm_authFailure = fail;
window.setCamera = function (camera) {
  if (!map) return;
  map.moveCamera({ center: { lat: camera.lat, lng: camera.lng }, zoom: camera.zoom, heading: 0, tilt: 0 });
};
window.initSatellite = function () {
  try {
    map = new google.maps.Map(document.getElementById("map"), {
      center: { lat: %1, lng: %2 },
      zoom: %3,
      mapTypeId: "hybrid",
      renderingType: "RASTER",
      tilt: 0,
      heading: 0,
      minZoom: 6,
      maxZoom: 19,
      disableDefaultUI: true,
      clickableIcons: false,
      keyboardShortcuts: false,
      gestureHandling: "none",
      isFractionalZoomEnabled: true
    });
    google.maps.event.addListenerOnce(map, "tilesloaded", function () {
      if (!failed) notify("ready");
    });
  } catch (e) {
    fail();
  }
};
var api = document.createElement("script");
api.src = %4;
api.async = true;
api.onerror = fail;
document.head.appendChild(api);
</script>
</body>
</html>
)";

} // namespace

QUrl mapsScriptHost()
{
    return QUrl(u"https://maps.googleapis.com"_s);
}

QString googleSatelliteDocument(bool english, double latitude, double longitude, double zoom, const QString &key,
                                const QUrl &scriptHost)
{
    const platform::QueryItems query{{u"key"_s, key},
                                     {u"loading"_s, u"async"_s},
                                     {u"callback"_s, u"initSatellite"_s},
                                     {u"v"_s, u"quarterly"_s},
                                     {u"language"_s, english ? u"en"_s : u"el"_s},
                                     {u"region"_s, u"GR"_s}};
    const QString api = scriptHost.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + u"/maps/api/js?"_s
                        + platform::encodedQuery(query);
    return QString::fromUtf16(page).arg(scriptValue(latitude), scriptValue(longitude), scriptValue(zoom),
                                        scriptValue(api));
}

} // namespace prospecting
