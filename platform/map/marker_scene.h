#pragma once

#include "platform/map/fan_out.h"
#include "platform/map/grid_clusterer.h"
#include "platform/map/hit_grid.h"
#include "platform/map/map_camera.h"
#include "platform/map/map_marker.h"

#include <QList>
#include <QRectF>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace platform::map {

// How the map groups the markers it clusters itself.
struct ClusterOptions
{
    // A marker within this many pixels of a group's first marker joins the group.
    double radius = 60;
    // Markers are grouped at the camera's zoom rounded up, up to and
    // including this zoom; above it every marker is shown.
    int maxClusterZoom = 17;
    // A tapped cluster zooms to its markers' bounds, at most this far; one
    // whose markers zooming would not part is fanned out instead.
    double tapMaxZoom = 17;
    FanOut fanOut;
    // The cluster's picture, from its markers; the first marker's when not set.
    std::function<MarkerSprite(const QList<const MapMarker *> &markers)> sprite;
};

// A marker or a cluster where a frame shows it.
struct SceneItem
{
    const MapMarker *marker = nullptr; // null for a cluster
    int group = -1;                    // a cluster's group at the frame's level
    int count = 1;                     // the markers it stands for
    MarkerSprite sprite;
    QPointF centre;               // widget pixels
    std::optional<QPointF> fanFrom; // a fanned-out marker: its cluster's centre

    QRectF box() const
    {
        return {centre - QPointF(sprite.size.width(), sprite.size.height()) / 2, QSizeF(sprite.size)};
    }
};

// The markers of a map: those shown as given, those the map clusters
// itself, the fanned-out cluster, and what a frame shows of them, in
// painting order (the selected markers last) with a grid to find the
// topmost at a point. Cluster levels are kept until the markers change.
class MarkerScene
{
public:
    void setMarkers(QList<MapMarker> markers);
    void setClusteredMarkers(QList<MapMarker> markers);
    void setClusterOptions(ClusterOptions options);
    const ClusterOptions &clusterOptions() const { return m_options; }

    // The zoom whose groups a camera at the zoom shows; none above the
    // highest clustered zoom.
    std::optional<int> levelZoom(double zoom) const;
    // The markers of a group at a level.
    QList<const MapMarker *> groupMarkers(int levelZoom, int group);

    // Spreads a group's markers round its centre, from progress 0 (all at the centre) to 1.
    void fanOut(int levelZoom, int group);
    void setFanProgress(double progress);
    void collapse();

    // What the camera's frame shows, in painting order.
    const QList<SceneItem> &items(const MapCamera &camera);
    // The topmost item at the widget point; null for none.
    const SceneItem *itemAt(const MapCamera &camera, const QPointF &point);

private:
    struct Level
    {
        ClusterLevel groups;
        std::vector<std::optional<MarkerSprite>> sprites; // painted clusters' pictures
    };

    struct Fan
    {
        int levelZoom = 0;
        int group = 0;
        QPointF centre; // world units
        QList<QPointF> offsets;
        double progress = 0;
    };

    Level &level(int zoom);
    MarkerSprite clusterSprite(Level &level, int levelZoom, int group);
    void layOut(const MapCamera &camera);
    void changed() { m_frame.reset(); }

    QList<MapMarker> m_markers;
    std::vector<QPointF> m_markerPoints; // world units
    QList<MapMarker> m_clustered;
    std::vector<QPointF> m_clusteredPoints;
    ClusterOptions m_options;
    std::map<int, Level> m_levels;
    std::optional<Fan> m_fan;

    std::optional<MapCamera> m_frame; // the camera the items are for
    QList<SceneItem> m_items;
    HitGrid m_grid;
    bool m_gridBuilt = false;
};

} // namespace platform::map
