#pragma once

#include "platform/map/geo.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace platform::map {

// A marker's picture: painted once per key, size and pixel ratio by the
// map's sprite painter, then reused for every marker that names it.
struct MarkerSprite
{
    QString key;
    QSize size;    // the marker's box, centred on its place; taps hit it
    int bleed = 0; // pixels the picture reaches past the box on every side (shadows)

    bool operator==(const MarkerSprite &) const = default;
};

// Paints the sprite of the key into the box (0, 0, size), which the bleed surrounds.
using SpritePainter = std::function<void(QPainter &painter, const QString &key, const QSize &size)>;

// A place shown by a sprite, without a widget of its own.
struct MapMarker
{
    QString id;
    LatLng point;
    MarkerSprite sprite;
    QString tooltip;       // shown while the pointer rests on the marker
    bool selected = false; // painted above every other marker
};

// A line through places, under the markers.
struct MapPolyline
{
    QList<LatLng> points;
    QColor color; // the theme's accent when not set
    double width = 4;
};

} // namespace platform::map
