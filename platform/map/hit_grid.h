#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace platform::map {

// Boxes on a widget sorted into square cells, so that the boxes at a point
// are found without looking at every box.
class HitGrid
{
public:
    static constexpr double cellSize = 64;

    // Empties the grid and sizes it for a widget of the size.
    void reset(const QSizeF &area);
    // Adds a box under the next index (0, 1, 2, ...).
    void insert(const QRectF &box);
    // The index of the last added box that holds the point; -1 for none.
    int topmostAt(const QPointF &point) const;

private:
    int cellOf(double value, int cells) const;

    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::vector<int>> m_cells;
    std::vector<QRectF> m_boxes;
};

} // namespace platform::map
