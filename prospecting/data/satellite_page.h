#pragma once

#include "prospecting/data/google_places.h"

#include <QString>
#include <QUrl>

namespace prospecting {

// The address of Google's Maps JavaScript API.
QUrl mapsScriptHost();

// The page that shows Google's satellite imagery (with roads and labels) at
// the centre and zoom through the Maps JavaScript API, in Greek or English.
// It takes no pointer input: the application moves it by calling
// setCamera({lat, lng, zoom}). It reports {"type":"ready"} once the first
// view's imagery has loaded and {"type":"error"} when the API cannot load,
// refuses the key or cannot make the map; each at most once, and no "ready"
// after an error. Messages go as JSON text to CorvanaMapBridge.postMessage,
// else as an object to window.chrome.webview.postMessage.
QString googleSatelliteDocument(bool english, double latitude, double longitude, double zoom,
                                const QString &key = GooglePlaces::defaultKey(),
                                const QUrl &scriptHost = mapsScriptHost());

} // namespace prospecting
