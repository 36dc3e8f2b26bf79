#pragma once

#include "platform/map/geo.h"

#include <QPointF>
#include <QSizeF>

#include <limits>

namespace platform::map {

// The zooms a camera may take.
struct ZoomRange
{
    double min = 6;
    double max = 19;

    bool operator==(const ZoomRange &) const = default;
};

// What a map widget shows: a centre, a fractional zoom within limits and the
// widget's size, without rotation. At zoom z the world is 256 * 2^z pixels
// across. A value: every change gives a new camera.
class MapCamera
{
public:
    static constexpr double tileSize = 256;

    MapCamera() = default;
    MapCamera(const LatLng &centre, double zoom, const QSizeF &size, ZoomRange zooms = {});

    LatLng centre() const { return mercator::unproject(m_centre); }
    // The centre in world units (see mercator).
    QPointF worldCentre() const { return m_centre; }
    double zoom() const { return m_zoom; }
    QSizeF size() const { return m_size; }
    ZoomRange zooms() const { return m_zooms; }
    // Pixels across the world at this zoom.
    double worldSize() const;

    // The widget point of a world point, on the copy of the world nearest the centre.
    QPointF toScreen(const QPointF &world) const;
    QPointF toScreen(const LatLng &place) const { return toScreen(mercator::project(place)); }
    // The world point under a widget point; x runs on past the world's edges.
    QPointF toWorld(const QPointF &screen) const;
    LatLng toLatLng(const QPointF &screen) const { return mercator::unproject(toWorld(screen)); }
    // The box the widget shows; its longitudes run on past ±180 where the
    // view crosses the antimeridian, its latitudes stop at the world's edge.
    LatLngBounds visibleBounds() const;

    // The camera at another centre (in world units) and zoom, the zoom held
    // within the limits, the centre's x wrapped round the world and its y
    // held within it.
    MapCamera movedTo(const QPointF &worldCentre, double zoom) const;
    MapCamera movedTo(const LatLng &centre, double zoom) const { return movedTo(mercator::project(centre), zoom); }
    // The map dragged by the offset in pixels.
    MapCamera pannedBy(const QPointF &offset) const;
    // The camera at the zoom with the place under the widget point kept there.
    MapCamera zoomedAround(const QPointF &screen, double zoom) const;
    MapCamera resized(const QSizeF &size) const;
    MapCamera withZooms(ZoomRange zooms) const;
    // The camera that shows the whole box with the padding in pixels on every
    // side, at the highest zoom that does, up to maxZoom.
    MapCamera fitted(const LatLngBounds &bounds, double padding,
                     double maxZoom = std::numeric_limits<double>::infinity()) const;

    bool operator==(const MapCamera &) const = default;

private:
    QPointF m_centre{0.5, 0.5};
    double m_zoom = 6;
    QSizeF m_size;
    ZoomRange m_zooms;
};

} // namespace platform::map
