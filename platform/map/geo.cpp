/*
 * Moves places between degrees and the unit square of Web Mercator, and finds the box around a
 * list of places. It keeps no state, and unproject undoes project for latitudes within
 * maxLatitude.
 */
#include "platform/map/geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::map {

LatLngBounds LatLngBounds::around(const QList<LatLng> &points)
{
    if (points.isEmpty())
        return {};
    LatLngBounds box{points.first().latitude, points.first().longitude, points.first().latitude,
                     points.first().longitude};
    for (const LatLng &point : points) {
        box.south = std::min(box.south, point.latitude);
        box.north = std::max(box.north, point.latitude);
        box.west = std::min(box.west, point.longitude);
        box.east = std::max(box.east, point.longitude);
    }
    return box;
}

namespace mercator {

QPointF project(const LatLng &place)
{
    constexpr double pi = std::numbers::pi;
    const double latitude = std::clamp(place.latitude, -maxLatitude, maxLatitude) * pi / 180;
    // The equator gives log(tan(pi / 4)) = 0 and so y = 0.5, and y falls towards 0 going north.
    // Without the clamp above, a pole would send the logarithm to infinity.
    const double y = 0.5 - std::log(std::tan(pi / 4 + latitude / 2)) / (2 * pi);
    return {(place.longitude + 180) / 360, y};
}

LatLng unproject(const QPointF &point)
{
    constexpr double pi = std::numbers::pi;
    const double latitude = std::atan(std::sinh(pi * (1 - 2 * point.y()))) * 180 / pi;
    return {latitude, point.x() * 360 - 180};
}

} // namespace mercator

} // namespace platform::map
