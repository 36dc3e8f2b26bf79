/*
 * Works out which tiles a camera shows and the whole-pixel rectangle of each. tileZoomFor() picks
 * the whole zoom that is passed on to tilesInView(), which measures the view's edges in tiles from
 * the camera's centre. The grid between those edges is walked row by row, then sorted outwards
 * from the middle.
 */
#include "platform/map/tile_grid.h"

#include <algorithm>
#include <cmath>

namespace platform::map {

int tileZoomFor(double zoom, int maxNativeZoom)
{
    return std::clamp(int(std::lround(zoom)), 0, std::max(maxNativeZoom, 0));
}

QList<PlacedTile> tilesInView(const MapCamera &camera, int tileZoom)
{
    const int count = 1 << tileZoom;
    const double side = camera.worldSize() / count; // one tile's side at the camera's zoom
    const QPointF middle(camera.size().width() / 2, camera.size().height() / 2);
    // Columns and rows run on past the world's edges here; the centre is on the world's first copy.
    const QPointF centre = camera.worldCentre() * count;
    const QPointF topLeft = centre - middle / side;
    const QPointF bottomRight = centre + middle / side;
    // Rounds the grid line itself, not a corner plus a rounded size, so a tile's right edge and
    // its neighbour's left edge come to the same pixel.
    const auto edge = [&](double tiles, double midPixel, double midTiles) {
        return int(std::lround(midPixel + (tiles - midTiles) * side));
    };
    QList<PlacedTile> tiles;
    const int firstColumn = int(std::floor(topLeft.x()));
    const int lastColumn = int(std::ceil(bottomRight.x())) - 1;
    const int firstRow = std::max(int(std::floor(topLeft.y())), 0);
    const int lastRow = std::min(int(std::ceil(bottomRight.y())) - 1, count - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QPoint from(edge(column, middle.x(), centre.x()), edge(row, middle.y(), centre.y()));
            const QPoint to(edge(column + 1, middle.x(), centre.x()), edge(row + 1, middle.y(), centre.y()));
            // C++ % keeps the minus sign, hence the second step: with count 4, column -1 gives (-1
            // + 4) % 4 = 3. QRect includes its second corner, so one pixel is taken off.
            tiles.append({{tileZoom, ((column % count) + count) % count, row}, QRect(from, to - QPoint(1, 1))});
        }
    }
    const auto distance = [&middle](const PlacedTile &placed) {
        const QPointF offset = QRectF(placed.rect).center() - middle;
        return offset.x() * offset.x() + offset.y() * offset.y();
    };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&distance](const PlacedTile &a, const PlacedTile &b) { return distance(a) < distance(b); });
    return tiles;
}

} // namespace platform::map
