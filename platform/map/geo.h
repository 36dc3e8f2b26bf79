#pragma once

#include <QList>
#include <QPointF>

namespace platform::map {

// A place on the earth, in degrees.
struct LatLng
{
    double latitude = 0;
    double longitude = 0;

    bool operator==(const LatLng &) const = default;
};

// A box of latitudes and longitudes; west is below east (it never crosses
// the antimeridian).
struct LatLngBounds
{
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    // The smallest box that holds every point; an empty box at (0, 0) for none.
    static LatLngBounds around(const QList<LatLng> &points);

    LatLng centre() const { return {(south + north) / 2, (west + east) / 2}; }

    bool operator==(const LatLngBounds &) const = default;
};

// Web Mercator (EPSG:3857) in world units: the whole world is the square from
// (0, 0) at the north-west to (1, 1) at the south-east.
namespace mercator {

// The latitude where the square ends, north and south.
inline constexpr double maxLatitude = 85.05112877980659;

// The point of the place; latitudes beyond maxLatitude are held at it.
QPointF project(const LatLng &place);
// The place of the point; x outside 0..1 gives longitudes beyond ±180.
LatLng unproject(const QPointF &point);

} // namespace mercator

} // namespace platform::map
