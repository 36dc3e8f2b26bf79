#include "platform/map/tile_memory.h"

#include <QPainter>

namespace platform::map {
namespace {

constexpr int standInLevels = 4;
constexpr int side = int(MapCamera::tileSize);

} // namespace

TileMemory::TileMemory(qint64 capBytes)
    : m_images(capBytes / 1024)
{
}

void TileMemory::insert(const LayerTile &key, const QImage &image)
{
    // The cache owns the new QImage. A 256 x 256 tile of 4 bytes a pixel costs 256 KiB, so the
    // default cap of 98304 KiB holds 384; the minimum of 1 keeps small pictures from counting as
    // free.
    m_images.insert(key, new QImage(image), std::max<qsizetype>(image.sizeInBytes() / 1024, 1));
}

const QImage *TileMemory::find(const LayerTile &key) const
{
    return m_images.object(key);
}

QList<TileId> missingTiles(const MapCamera &camera, const TileLayerOptions &layer, const TileMemory &memory)
{
    QList<TileId> missing;
    for (const PlacedTile &placed : tilesInView(camera, tileZoomFor(camera.zoom(), layer.maxNativeZoom))) {
        // contains() leaves the order of use alone, so merely asking does not keep a tile from
        // being put out.
        if (!memory.contains({layer.identity, placed.tile}))
            missing.append(placed.tile);
    }
    return missing;
}

void paintTiles(QPainter &painter, const MapCamera &camera, const TileLayerOptions &layer, const TileMemory &memory)
{
    const QList<PlacedTile> tiles = tilesInView(camera, tileZoomFor(camera.zoom(), layer.maxNativeZoom));
    // The pointers belong to the cache and stay valid here because nothing is inserted while
    // painting.
    QList<std::pair<const QImage *, QRect>> found;
    found.reserve(tiles.size());
    // Stand-ins first, under the tiles that are there.
    for (const PlacedTile &placed : tiles) {
        if (const QImage *image = memory.find({layer.identity, placed.tile})) {
            found.append({image, placed.rect});
            continue;
        }
        bool covered = false;
        for (int levels = 1; levels <= standInLevels && levels <= placed.tile.z && !covered; ++levels) {
            if (const QImage *parent = memory.find({layer.identity, placed.tile.ancestor(levels)})) {
                const int part = side >> levels;
                const int mask = (1 << levels) - 1;
                // The low bits of x and y tell where the tile lies in its ancestor: two levels up,
                // part is 64 and mask 3, so x = 13 gives 13 & 3 = 1 and the source starts at pixel
                // 64.
                painter.drawImage(placed.rect,
                                  *parent,
                                  QRect((placed.tile.x & mask) * part, (placed.tile.y & mask) * part, part, part));
                covered = true;
            }
        }
        const QSizeF quarter = QSizeF(placed.rect.size()) / 2;
        // Drawn over the ancestor's enlarged part, as these have finer detail. Bit 0 of child is
        // the column and bit 1 the row, so child 2 is the lower left quarter.
        for (int child = 0; child < 4; ++child) {
            const TileId id{placed.tile.z + 1, placed.tile.x * 2 + (child & 1), placed.tile.y * 2 + (child >> 1)};
            if (const QImage *image = memory.find({layer.identity, id})) {
                const QPointF corner(placed.rect.x() + (child & 1) * quarter.width(),
                                     placed.rect.y() + (child >> 1) * quarter.height());
                painter.drawImage(QRectF(corner, quarter), *image);
            }
        }
    }
    for (const auto &[image, rect] : std::as_const(found))
        painter.drawImage(rect, *image);
}

} // namespace platform::map
