#pragma once

#include <QString>

namespace prospecting {

// A business to go to: a stop of a call session, or where the map should move.
struct MapSpot
{
    QString id;
    double lat = 0;
    double lng = 0;
};

// The map's centre and zoom.
struct MapView
{
    double lat = 0;
    double lng = 0;
    double zoom = 0;
};

} // namespace prospecting
