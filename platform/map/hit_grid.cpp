/*
 * Sorts boxes into square cells so that a lookup tests just the boxes listed in one cell. A box is
 * listed in every cell it touches, by its index in m_boxes. reset must come before the first
 * insert, since it makes the cells that insert writes to.
 */
#include "platform/map/hit_grid.h"

#include <algorithm>
#include <cmath>

namespace platform::map {

void HitGrid::reset(const QSizeF &area)
{
    m_columns = std::max(1, int(std::ceil(area.width() / cellSize)));
    m_rows = std::max(1, int(std::ceil(area.height() / cellSize)));
    m_cells.assign(size_t(m_columns * m_rows), {});
    m_boxes.clear();
}

int HitGrid::cellOf(double value, int cells) const
{
    // With 3 columns, x = 200 falls in column 3 and is held at 2, and x = -10 is held at 0.
    return std::clamp(int(std::floor(value / cellSize)), 0, cells - 1);
}

void HitGrid::insert(const QRectF &box)
{
    const int index = int(m_boxes.size());
    m_boxes.push_back(box);
    // Boxes reaching past the widget's edges are held by its outermost cells.
    const int lastRow = cellOf(box.bottom(), m_rows);
    const int lastColumn = cellOf(box.right(), m_columns);
    for (int row = cellOf(box.top(), m_rows); row <= lastRow; ++row) {
        for (int column = cellOf(box.left(), m_columns); column <= lastColumn; ++column)
            m_cells[size_t(row * m_columns + column)].push_back(index);
    }
}

int HitGrid::topmostAt(const QPointF &point) const
{
    if (m_cells.empty())
        return -1;
    const std::vector<int> &cell = m_cells[size_t(cellOf(point.y(), m_rows) * m_columns + cellOf(point.x(), m_columns))];
    // Indices were added in rising order, so walking backwards meets the last added box first.
    for (auto index = cell.rbegin(); index != cell.rend(); ++index) {
        if (m_boxes[size_t(*index)].contains(point))
            return *index;
    }
    return -1;
}

} // namespace platform::map
