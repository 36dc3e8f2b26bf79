#pragma once

#include <QPointF>

#include <vector>

namespace platform::map {

// Points grouped at one zoom.
struct ClusterLevel
{
    struct Group
    {
        QPointF centre; // the mean of its points, in world units
        int first = 0;  // its points: members[first] to members[first + count - 1]
        int count = 0;
    };

    std::vector<Group> groups;
    std::vector<int> members; // indices of the points, group after group, each group in list order
};

// Groups points (in world units, see mercator) at a whole zoom: in list
// order, each point joins the group whose first point is nearest and within
// the radius (in pixels at that zoom), else it starts a group of its own. A
// grid of cells as wide as the radius finds the groups near a point.
ClusterLevel clusterPoints(const std::vector<QPointF> &points, int zoom, double radius);

} // namespace platform::map
