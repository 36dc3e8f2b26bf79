#pragma once

#include <QList>
#include <QPointF>

namespace platform::map {

// How a cluster whose markers cannot be separated spreads them out.
struct FanOut
{
    double circleRadius = 40; // pixels
    int spiralFrom = 9;       // from this many markers on, a spiral
    double spiralSpacing = 1; // scales the spiral's distances
};

// Where the markers go, as offsets in pixels from the cluster's centre, in
// the markers' order, starting at 12 o'clock and running clockwise: evenly
// on the circle, or along a spiral that winds outwards from near the centre
// with its feet a marker's width (32 pixels at spacing 1) apart.
QList<QPointF> fanOutOffsets(int count, const FanOut &fanOut = {});

} // namespace platform::map
