#include "platform/map/fan_out.h"

#include <cmath>
#include <numbers>

namespace platform::map {
namespace {

// The spiral, in pixels at spacing 1: the first foot's distance from the
// centre, the distance between feet along the spiral, and how far one turn
// moves outwards; markers 32 pixels wide do not overlap.
constexpr double spiralStart = 28;
constexpr double footSeparation = 34;
constexpr double turnGrowth = 36;

QPointF clockwiseFromTop(double radius, double angle)
{
    return {radius * std::sin(angle), -radius * std::cos(angle)};
}

} // namespace

QList<QPointF> fanOutOffsets(int count, const FanOut &fanOut)
{
    constexpr double turn = 2 * std::numbers::pi;
    QList<QPointF> offsets;
    offsets.reserve(count);
    if (count < fanOut.spiralFrom) {
        for (int i = 0; i < count; ++i)
            offsets.append(clockwiseFromTop(fanOut.circleRadius, turn * i / count));
        return offsets;
    }
    const double start = spiralStart * fanOut.spiralSpacing;
    const double separation = footSeparation * fanOut.spiralSpacing;
    const double growth = turnGrowth * fanOut.spiralSpacing;
    double angle = 0;
    for (int i = 0; i < count; ++i) {
        const double radius = start + growth * angle / turn;
        offsets.append(clockwiseFromTop(radius, angle));
        angle += separation / radius;
    }
    return offsets;
}

} // namespace platform::map
