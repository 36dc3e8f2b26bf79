/*
 * Holds the view's arithmetic: between world units and widget pixels, and from one camera to the
 * next. The centre is kept in world units and scaled by worldSize for pixels. Changes of centre or
 * zoom end in the movedTo that takes a world point, which is where the wrapping and the limits are
 * applied.
 */
#include "platform/map/map_camera.h"

#include <algorithm>
#include <cmath>

namespace platform::map {
namespace {

double wrapped(double x)
{
    const double unit = std::fmod(x, 1.0);
    // fmod keeps the sign of x, so -0.25 stays -0.25 and needs the 1 added to become 0.75.
    return unit < 0 ? unit + 1 : unit;
}

// The difference brought into -0.5 to 0.5: the way round the world that is shorter.
double nearest(double dx)
{
    // A difference of 0.9 becomes 0.9 - 1 = -0.1: a short step west instead of a long one east.
    return dx - std::floor(dx + 0.5);
}

} // namespace

MapCamera::MapCamera(const LatLng &centre, double zoom, const QSizeF &size, ZoomRange zooms)
    : m_size(size)
    , m_zooms(zooms)
{
    *this = movedTo(centre, zoom);
}

double MapCamera::worldSize() const
{
    return tileSize * std::exp2(m_zoom);
}

QPointF MapCamera::toScreen(const QPointF &world) const
{
    const double scale = worldSize();
    return {nearest(world.x() - m_centre.x()) * scale + m_size.width() / 2,
            (world.y() - m_centre.y()) * scale + m_size.height() / 2};
}

QPointF MapCamera::toWorld(const QPointF &screen) const
{
    const double scale = worldSize();
    return {m_centre.x() + (screen.x() - m_size.width() / 2) / scale,
            m_centre.y() + (screen.y() - m_size.height() / 2) / scale};
}

LatLngBounds MapCamera::visibleBounds() const
{
    const QPointF northWest = toWorld({0, 0});
    const QPointF southEast = toWorld({m_size.width(), m_size.height()});
    // Only y is clamped; x is left to run on, so that west stays below east across the
    // antimeridian.
    const LatLng corner1 = mercator::unproject({northWest.x(), std::clamp(northWest.y(), 0.0, 1.0)});
    const LatLng corner2 = mercator::unproject({southEast.x(), std::clamp(southEast.y(), 0.0, 1.0)});
    return {corner2.latitude, corner1.longitude, corner1.latitude, corner2.longitude};
}

MapCamera MapCamera::movedTo(const QPointF &worldCentre, double zoom) const
{
    MapCamera moved = *this;
    moved.m_centre = {wrapped(worldCentre.x()), std::clamp(worldCentre.y(), 0.0, 1.0)};
    moved.m_zoom = std::clamp(zoom, m_zooms.min, m_zooms.max);
    return moved;
}

MapCamera MapCamera::pannedBy(const QPointF &offset) const
{
    return movedTo(m_centre - offset / worldSize(), m_zoom);
}

MapCamera MapCamera::zoomedAround(const QPointF &screen, double zoom) const
{
    const QPointF anchor = toWorld(screen);
    const MapCamera zoomed = movedTo(m_centre, zoom);
    // The offset is measured at the zoom really reached, which the limits may have changed. Using
    // the requested zoom would make the anchor slide whenever a limit is hit.
    const QPointF offset = (screen - QPointF(m_size.width() / 2, m_size.height() / 2)) / zoomed.worldSize();
    return zoomed.movedTo(anchor - offset, zoomed.m_zoom);
}

MapCamera MapCamera::resized(const QSizeF &size) const
{
    MapCamera resized = *this;
    resized.m_size = size;
    return resized;
}

MapCamera MapCamera::withZooms(ZoomRange zooms) const
{
    MapCamera limited = *this;
    limited.m_zooms = zooms;
    // Moving to the same place brings the present zoom within the new limits.
    return limited.movedTo(m_centre, m_zoom);
}

MapCamera MapCamera::fitted(const LatLngBounds &bounds, double padding, double maxZoom) const
{
    const QPointF northWest = mercator::project({bounds.north, bounds.west});
    const QPointF southEast = mercator::project({bounds.south, bounds.east});
    // At least one pixel is left, since padding wider than the widget would otherwise give log2 a
    // zero or negative value.
    const double width = std::max(m_size.width() - 2 * padding, 1.0);
    const double height = std::max(m_size.height() - 2 * padding, 1.0);
    const double spanX = (southEast.x() - northWest.x()) * tileSize;
    const double spanY = (southEast.y() - northWest.y()) * tileSize;
    double zoom = maxZoom;
    // A box 0.25 of the world wide spans 64 pixels at zoom 0, so 1024 free pixels allow log2(16) =
    // 4. A span of 0, as for a single place, sets no limit.
    if (spanX > 0)
        zoom = std::min(zoom, std::log2(width / spanX));
    if (spanY > 0)
        zoom = std::min(zoom, std::log2(height / spanY));
    // A single place with no maxZoom given leaves the zoom at infinity.
    if (!std::isfinite(zoom))
        zoom = m_zooms.max;
    return movedTo((northWest + southEast) / 2, zoom);
}

} // namespace platform::map
