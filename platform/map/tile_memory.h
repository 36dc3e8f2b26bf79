#pragma once

#include "platform/map/map_camera.h"
#include "platform/map/tile_layer.h"

#include <QCache>
#include <QImage>
#include <QList>

class QPainter;

namespace platform::map {

// Decoded tiles kept for painting, up to a total size (the least recently
// used go first).
class TileMemory
{
public:
    static constexpr qint64 defaultCapBytes = 96LL * 1024 * 1024;

    explicit TileMemory(qint64 capBytes = defaultCapBytes);

    void insert(const LayerTile &key, const QImage &image);
    // The tile's picture, which counts as used now; null when not kept.
    const QImage *find(const LayerTile &key) const;
    bool contains(const LayerTile &key) const { return m_images.contains(key); }

private:
    mutable QCache<LayerTile, QImage> m_images; // cost in KiB
};

// The layer's tiles of the camera's view that are not kept, nearest to the centre first.
QList<TileId> missingTiles(const MapCamera &camera, const TileLayerOptions &layer, const TileMemory &memory);

// Paints the layer's tiles of the camera's view. Where a tile is not kept, a
// kept tile of a lower zoom (up to four levels) or the kept tiles of the next
// zoom stand in for it.
void paintTiles(QPainter &painter, const MapCamera &camera, const TileLayerOptions &layer, const TileMemory &memory);

} // namespace platform::map
