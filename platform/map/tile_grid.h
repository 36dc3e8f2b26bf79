#pragma once

#include "platform/map/map_camera.h"

#include <QHashFunctions>
#include <QList>
#include <QRectF>

namespace platform::map {

// A tile of the {z}/{x}/{y} scheme: at zoom z the world is 2^z tiles across,
// x counted from the antimeridian eastwards, y from the north.
struct TileId
{
    int z = 0;
    int x = 0;
    int y = 0;

    // The tile that holds this one, levels up.
    TileId ancestor(int levels) const { return {z - levels, x >> levels, y >> levels}; }

    bool operator==(const TileId &) const = default;
};

inline size_t qHash(const TileId &tile, size_t seed = 0)
{
    return qHashMulti(seed, tile.z, tile.x, tile.y);
}

// A tile where the widget shows it.
struct PlacedTile
{
    TileId tile;
    QRect rect; // whole pixels, so that neighbours meet without a seam
};

// The zoom of the tiles a camera at the zoom shows: the nearest whole zoom,
// at most the layer's highest (its tiles are scaled up above it).
int tileZoomFor(double zoom, int maxNativeZoom);

// The tiles of the zoom that the camera's view covers, nearest to the centre
// first: x wraps round the world, rows beyond its north and south edges are
// left out.
QList<PlacedTile> tilesInView(const MapCamera &camera, int tileZoom);

} // namespace platform::map
