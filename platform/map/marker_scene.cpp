/*
 * Turns markers and a camera into the list of items a frame shows. Marker places are projected to
 * world units once, grouped per whole zoom on demand, and laid out in widget pixels when a frame
 * is asked for. The items, the levels and the fan refer to markers by pointer or index, so each
 * setter drops whatever depends on what it replaces. Painting and hit-testing share one laid-out
 * list, which is kept until the camera or the scene changes.
 */
#include "platform/map/marker_scene.h"

#include <cmath>

namespace platform::map {
namespace {

// The points keep the markers' order, so index i means the same marker in both lists.
std::vector<QPointF> worldPoints(const QList<MapMarker> &markers)
{
    std::vector<QPointF> points;
    points.reserve(size_t(markers.size()));
    for (const MapMarker &marker : markers)
        points.push_back(mercator::project(marker.point));
    return points;
}

} // namespace

void MarkerScene::setMarkers(QList<MapMarker> markers)
{
    m_markers = std::move(markers);
    m_markerPoints = worldPoints(m_markers);
    // The old items point into the replaced list; dropping the frame makes the next query build
    // them anew. Cluster levels stay, as they come from the clustered markers alone.
    changed();
}

void MarkerScene::setClusteredMarkers(QList<MapMarker> markers)
{
    m_clustered = std::move(markers);
    m_clusteredPoints = worldPoints(m_clustered);
    // Levels hold indices into the old list and the fan holds a group number of an old level, so
    // neither can outlive it.
    m_levels.clear();
    m_fan.reset();
    changed();
}

void MarkerScene::setClusterOptions(ClusterOptions options)
{
    m_options = std::move(options);
    // The radius decides the groups and the sprite function their pictures, and both are stored in
    // the levels.
    m_levels.clear();
    m_fan.reset();
    changed();
}

std::optional<int> MarkerScene::levelZoom(double zoom) const
{
    // With a highest clustered zoom of 17, zoom 12.3 gives level 13 and 17.0 gives 17, while 17.2
    // rounds to 18 and gives none.
    const int rounded = int(std::ceil(zoom));
    if (rounded > m_options.maxClusterZoom)
        return std::nullopt;
    return rounded;
}

MarkerScene::Level &MarkerScene::level(int zoom)
{
    const auto found = m_levels.find(zoom);
    if (found != m_levels.end())
        return found->second;
    // Groups are computed on the first use of a zoom, with one empty picture slot each. The
    // returned reference stays good when other levels are added, since a std::map does not move
    // its entries.
    Level made{clusterPoints(m_clusteredPoints, zoom, m_options.radius), {}};
    made.sprites.resize(made.groups.groups.size());
    return m_levels.emplace(zoom, std::move(made)).first->second;
}

QList<const MapMarker *> MarkerScene::groupMarkers(int levelZoom, int group)
{
    const ClusterLevel &groups = level(levelZoom).groups;
    const ClusterLevel::Group &found = groups.groups.at(size_t(group));
    QList<const MapMarker *> markers;
    markers.reserve(found.count);
    // Members of all groups lie in one list, each group as a run: first 5 and count 3 means
    // members 5, 6 and 7. The pointers returned hold until the clustered markers are replaced.
    for (int i = found.first; i < found.first + found.count; ++i)
        markers.append(&m_clustered[groups.members[size_t(i)]]);
    return markers;
}

MarkerSprite MarkerScene::clusterSprite(Level &level, int levelZoom, int group)
{
    std::optional<MarkerSprite> &sprite = level.sprites[size_t(group)];
    // The picture is chosen once per group and kept with its level, so panning does not call the
    // sprite function again.
    if (!sprite) {
        const QList<const MapMarker *> markers = groupMarkers(levelZoom, group);
        sprite = m_options.sprite ? m_options.sprite(markers) : markers.first()->sprite;
    }
    return *sprite;
}

void MarkerScene::fanOut(int levelZoom, int group)
{
    const ClusterLevel::Group &found = level(levelZoom).groups.groups.at(size_t(group));
    // The centre is in world units, so the fan follows its place as the camera moves; the offsets
    // are widget pixels, one per marker, so its spread does not grow with the zoom.
    m_fan = Fan{levelZoom, group, found.centre, fanOutOffsets(found.count, m_options.fanOut), 0};
    changed();
}

void MarkerScene::setFanProgress(double progress)
{
    // The fan may be gone while its animation still ticks, as layOut drops it when the level
    // changes.
    if (!m_fan)
        return;
    m_fan->progress = progress;
    changed();
}

void MarkerScene::collapse()
{
    if (m_fan) {
        m_fan.reset();
        changed();
    }
}

const QList<SceneItem> &MarkerScene::items(const MapCamera &camera)
{
    if (!m_frame || !(*m_frame == camera))
        layOut(camera);
    return m_items;
}

const SceneItem *MarkerScene::itemAt(const MapCamera &camera, const QPointF &point)
{
    // The frame is brought up to date first. The grid is built at the first hit test of a frame,
    // so frames that are only painted do without it. Boxes go in by item order, which lets the
    // grid's index serve as the item's index; the pointer holds until the next layout.
    items(camera);
    if (!m_gridBuilt) {
        m_grid.reset(camera.size());
        for (const SceneItem &item : std::as_const(m_items))
            m_grid.insert(item.box());
        m_gridBuilt = true;
    }
    const int index = m_grid.topmostAt(point);
    return index < 0 ? nullptr : &m_items[index];
}

void MarkerScene::layOut(const MapCamera &camera)
{
    m_frame = camera;
    m_gridBuilt = false;
    m_items.clear();
    QList<SceneItem> selected;
    const QRectF view(QPointF(0, 0), camera.size());
    // An item whose box is off the screen is still kept if its bleed reaches in. Selected ones are
    // set aside to be added last.
    const auto add = [&](const SceneItem &item, bool onTop) {
        const int bleed = item.sprite.bleed;
        if (!item.box().adjusted(-bleed, -bleed, bleed, bleed).intersects(view))
            return;
        (onTop ? selected : m_items).append(item);
    };
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        const MapMarker &marker = m_markers[i];
        add({&marker, -1, 1, marker.sprite, camera.toScreen(m_markerPoints[size_t(i)]), {}}, marker.selected);
    }
    const std::optional<int> zoom = levelZoom(camera.zoom());
    // Group numbers differ between levels, so a fan from level 17 is dropped once the camera shows
    // level 16, and also when it passes the highest clustered zoom.
    if (m_fan && m_fan->levelZoom != zoom)
        m_fan.reset();
    if (!zoom) {
        for (qsizetype i = 0; i < m_clustered.size(); ++i) {
            const MapMarker &marker = m_clustered[i];
            add({&marker, -1, 1, marker.sprite, camera.toScreen(m_clusteredPoints[size_t(i)]), {}}, marker.selected);
        }
    } else {
        Level &groups = level(*zoom);
        for (size_t group = 0; group < groups.groups.groups.size(); ++group) {
            const ClusterLevel::Group &found = groups.groups.groups[group];
            // The fanned-out group's own picture is left out; its markers are added after the
            // other groups and so lie above them.
            if (m_fan && m_fan->group == int(group))
                continue;
            if (found.count == 1) {
                const MapMarker &marker = m_clustered[groups.groups.members[size_t(found.first)]];
                add({&marker, -1, 1, marker.sprite, camera.toScreen(found.centre), {}}, marker.selected);
                continue;
            }
            // The picture's size is unknown until it is made, so a margin of 256 pixels round the
            // view keeps clusters whose centre is just outside but whose picture may reach in.
            const QPointF centre = camera.toScreen(found.centre);
            // The picture is asked for only when the cluster is on the screen.
            if (!view.adjusted(-256, -256, 256, 256).contains(centre))
                continue;
            add({nullptr, int(group), found.count, clusterSprite(groups, *zoom, int(group)), centre, {}}, false);
        }
        if (m_fan) {
            const QPointF centre = camera.toScreen(m_fan->centre);
            const QList<const MapMarker *> markers = groupMarkers(*zoom, m_fan->group);
            for (qsizetype i = 0; i < markers.size(); ++i) {
                const MapMarker &marker = *markers[i];
                // An offset of (40, 0) at progress 0.5 puts the marker 20 pixels right of the
                // centre. The centre is passed along as the start of its leg.
                add({&marker, -1, 1, marker.sprite, centre + m_fan->offsets[i] * m_fan->progress, centre},
                    marker.selected);
            }
        }
    }
    m_items += selected;
}

} // namespace platform::map
