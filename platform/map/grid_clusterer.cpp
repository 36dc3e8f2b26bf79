/*
 * Groups points greedily in one pass, then lays the groups out as ranges of one flat list. The
 * first pass gives each point a group, using a hash map from grid cell to the groups begun there,
 * so only nearby groups are compared. The counts from that pass fix where each range starts before
 * the members are filled in. The result depends on the order of the points, since an earlier point
 * can begin a group that a later one joins.
 */
#include "platform/map/grid_clusterer.h"

#include "platform/map/map_camera.h"

#include <cmath>
#include <unordered_map>

namespace platform::map {
namespace {

std::uint64_t cellKey(std::int64_t column, std::int64_t row)
{
    // The row is cut to 32 bits first, so that a negative row such as -1 does not spread its sign
    // into the column's half.
    return (std::uint64_t(column) << 32) ^ std::uint64_t(std::uint32_t(row));
}

} // namespace

ClusterLevel clusterPoints(const std::vector<QPointF> &points, int zoom, double radius)
{
    // At zoom 0 with a radius of 64 the world is 256 / 64 = 4 cells wide.
    const double scale = MapCamera::tileSize * std::exp2(zoom) / radius; // world units to cells
    std::unordered_map<std::uint64_t, std::vector<int>> seedsByCell;     // groups by their first point's cell
    seedsByCell.reserve(points.size());
    std::vector<QPointF> seeds;
    std::vector<int> groupOf(points.size());
    std::vector<int> sizes;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF at = points[i] * scale;
        const auto column = std::int64_t(std::floor(at.x()));
        const auto row = std::int64_t(std::floor(at.y()));
        int nearest = -1;
        double nearestDistance = 1; // the radius is one cell
        // A first point within one cell's width lies in the point's own cell or one of its eight
        // neighbours.
        for (std::int64_t dc = -1; dc <= 1; ++dc) {
            for (std::int64_t dr = -1; dr <= 1; ++dr) {
                const auto cell = seedsByCell.find(cellKey(column + dc, row + dr));
                if (cell == seedsByCell.end())
                    continue;
                for (const int group : cell->second) {
                    const QPointF offset = seeds[size_t(group)] - at;
                    const double distance = offset.x() * offset.x() + offset.y() * offset.y();
                    if (distance <= nearestDistance) {
                        nearestDistance = distance;
                        nearest = group;
                    }
                }
            }
        }
        if (nearest < 0) {
            nearest = int(seeds.size());
            seeds.push_back(at);
            sizes.push_back(0);
            // A group is filed only under its first point and does not move as it grows, so its
            // reach stays fixed.
            seedsByCell[cellKey(column, row)].push_back(nearest);
        }
        groupOf[i] = nearest;
        ++sizes[size_t(nearest)];
    }
    ClusterLevel level;
    level.groups.resize(seeds.size());
    level.members.resize(points.size());
    int first = 0;
    for (size_t group = 0; group < seeds.size(); ++group) {
        level.groups[group].first = first;
        first += sizes[group];
    }
    for (size_t i = 0; i < points.size(); ++i) {
        ClusterLevel::Group &group = level.groups[size_t(groupOf[i])];
        // The count doubles as the next free place in the group's range, so it has to start at 0
        // here.
        level.members[size_t(group.first + group.count)] = int(i);
        ++group.count;
        group.centre += points[i];
    }
    for (ClusterLevel::Group &group : level.groups)
        group.centre /= group.count;
    return level;
}

} // namespace platform::map
