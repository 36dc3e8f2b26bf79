#pragma once

#include "platform/map/tile_grid.h"
#include "platform/net/http_client.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform::map {

// A raster tile layer: where its 256-pixel tiles come from and how they are
// shown.
struct TileLayerOptions
{
    // Names the layer in the caches, never its address (which may carry a
    // session or a key); a layer of other tiles needs another identity.
    QString identity;
    // The address with {z}, {x} and {y}; https, or plain http to loopback only.
    QString urlTemplate;
    // Tiles above this zoom are this zoom's, scaled up.
    int maxNativeZoom = 19;
    HttpHeaders headers; // sent with every tile request (User-Agent)
    // Runs on a worker right after a tile is decoded (a colour filter); it
    // gets and must give a 256 x 256 picture. Called on several threads at once.
    std::function<QImage(const QImage &)> filter;
    qint64 maxTileBytes = 1024 * 1024; // a larger answer is refused
};

// A tile of a layer, the layer named by its identity.
struct LayerTile
{
    QString layer;
    TileId tile;

    bool operator==(const LayerTile &) const = default;
};

inline size_t qHash(const LayerTile &key, size_t seed = 0)
{
    return qHashMulti(seed, key.layer, key.tile);
}

// The address of the tile; an invalid one when the template gives an address
// tiles may not come from.
QUrl tileAddress(const QString &urlTemplate, const TileId &tile);

// The tile's picture from its file, run through the filter, ready to paint;
// a null picture when the file is no 256 x 256 picture (or the filter's is not).
QImage decodeTile(const QByteArray &bytes, const std::function<QImage(const QImage &)> &filter);

} // namespace platform::map
