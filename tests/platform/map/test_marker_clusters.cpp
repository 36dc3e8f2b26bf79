/*
 * Checks the parts of the map that work without a widget: grouping points into clusters, choosing
 * the cluster level for a zoom, keeping finished levels in the scene, and the offsets for fanning
 * markers out. Test points are given as pixels from a fixed place at zoom 12 and turned into world
 * coordinates, so distances can be read directly against the 60 pixel radius. Groups come back as
 * ranges of point indices, which a helper unpacks into nested lists for comparison. The scene
 * tests count how often the picture callback runs to tell kept levels from rebuilt ones.
 */
#include "platform/map/fan_out.h"
#include "platform/map/grid_clusterer.h"
#include "platform/map/map_camera.h"
#include "platform/map/marker_scene.h"
#include "tests/support/test_main.h"

#include <QLineF>
#include <QTest>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace platform::map;

namespace {

constexpr int zoom = 12;
// Width of the whole world in pixels at zoom 12, where each side is 4,096 tiles long. Dividing
// pixels by it gives world units.
const double worldPixels = MapCamera::tileSize * std::exp2(zoom);

// A point this many pixels east and south of a place in Athens, at the zoom.
QPointF at(double east, double south)
{
    // World y grows southwards, so a positive second value moves the point down the map.
    return mercator::project({37.975, 23.735}) + QPointF(east, south) / worldPixels;
}

// The groups as lists of point indices.
QList<QList<int>> groupsOf(const ClusterLevel &level)
{
    QList<QList<int>> groups;
    // The groups share one flat array of members; a group is the run of count entries that starts
    // at first.
    for (const ClusterLevel::Group &group : level.groups)
        groups.append(QList<int>(level.members.begin() + group.first, level.members.begin() + group.first + group.count));
    return groups;
}

MapMarker marker(const QString &id, const QPointF &world)
{
    // The scene takes places in degrees, so the world point is projected back. The id also serves
    // as sprite key and tooltip.
    return {id, mercator::unproject(world), {id, {32, 32}, 0}, id, false};
}

} // namespace

class MarkerClustersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void radius_data()
    {
        QTest::addColumn<std::vector<QPointF>>("points");
        QTest::addColumn<QList<QList<int>>>("groups");
        QTest::newRow("just within") << std::vector{at(0, 0), at(59.9, 0)} << QList<QList<int>>{{0, 1}};
        QTest::newRow("on the radius") << std::vector{at(0, 0), at(0, 60)} << QList<QList<int>>{{0, 1}};
        QTest::newRow("just beyond") << std::vector{at(0, 0), at(60.2, 0)} << QList<QList<int>>{{0}, {1}};
        // 42 pixels both ways is a distance of about 59.4 and 43 about 60.8, so the radius is
        // measured as a circle and not as a square.
        QTest::newRow("diagonal within") << std::vector{at(0, 0), at(42, 42)} << QList<QList<int>>{{0, 1}};
        QTest::newRow("diagonal beyond") << std::vector{at(0, 0), at(43, 43)} << QList<QList<int>>{{0}, {1}};
        QTest::newRow("same place") << std::vector{at(5, 5), at(5, 5), at(5, 5)} << QList<QList<int>>{{0, 1, 2}};
        // The first marker of a group is its anchor: the third is near the second only.
        QTest::newRow("no chains") << std::vector{at(0, 0), at(50, 0), at(100, 0)}
                                   << QList<QList<int>>{{0, 1}, {2}};
        // A marker between two groups joins the nearer; a group keeps list order.
        QTest::newRow("nearest group") << std::vector{at(0, 0), at(100, 0), at(70, 0), at(20, 0)}
                                       << QList<QList<int>>{{0, 3}, {1, 2}};
        // Across the edges of the grid's cells (60 pixels wide here).
        QTest::newRow("across cells") << std::vector{at(-0.5 - std::fmod(at(0, 0).x() * worldPixels, 60.0), 0),
                                                     at(0.5 - std::fmod(at(0, 0).x() * worldPixels, 60.0), 0)}
                                      << QList<QList<int>>{{0, 1}};
    }
    void radius()
    {
        QFETCH(std::vector<QPointF>, points);
        QFETCH(QList<QList<int>>, groups);
        const ClusterLevel level = clusterPoints(points, zoom, 60);
        // Compares order as well: groups follow their first marker, and members rise within a
        // group. In "no chains" the third point is 50 pixels from the second but 100 from the
        // anchor, and so starts a group.
        QCOMPARE(groupsOf(level), groups);
        // A group sits at the mean of its points.
        const ClusterLevel::Group &first = level.groups.front();
        QPointF sum;
        for (const int index : groups.first())
            sum += points[size_t(index)];
        // Compared in pixels, as world units are tiny. For two points 59.9 apart the centre lies
        // at 29.95, not on the anchor.
        QVERIFY(QLineF(first.centre * worldPixels, sum / groups.first().size() * worldPixels).length() < 1e-6);
    }

    // One zoom up, the same two markers are twice as far apart.
    void radiusScalesWithZoom()
    {
        const std::vector points{at(0, 0), at(40, 0)};
        // 40 pixels at zoom 12 is within the radius; at zoom 13 the same pair is 80 pixels apart
        // and splits.
        QCOMPARE(clusterPoints(points, zoom, 60).groups.size(), size_t(1));
        QCOMPARE(clusterPoints(points, zoom + 1, 60).groups.size(), size_t(2));
    }

    void levelOfZoom_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<std::optional<int>>("level");
        // A level is the zoom rounded up to a whole number, up to 17. Beyond that there is no
        // level, which means markers are shown singly.
        QTest::newRow("whole") << 6.0 << std::optional<int>(6);
        QTest::newRow("rounded up") << 16.2 << std::optional<int>(17);
        QTest::newRow("17.0 still clusters") << 17.0 << std::optional<int>(17);
        QTest::newRow("17.01 shows every marker") << 17.01 << std::optional<int>();
        QTest::newRow("19") << 19.0 << std::optional<int>();
    }
    void levelOfZoom()
    {
        QFETCH(double, zoom);
        QFETCH(std::optional<int>, level);
        QCOMPARE(MarkerScene().levelZoom(zoom), level);
    }

    // Groups and their pictures are made once per level, until the markers change.
    void levelsKeptUntilMarkersChange()
    {
        MarkerScene scene;
        int pictures = 0;
        ClusterOptions options;
        // Stands in for drawing a cluster and counts its calls. A marker that is alone keeps its
        // own sprite, so "c" adds nothing to the count.
        options.sprite = [&pictures](const QList<const MapMarker *> &markers) {
            ++pictures;
            return MarkerSprite{QStringLiteral("cluster %1").arg(markers.size()), {52, 52}, 0};
        };
        scene.setClusterOptions(options);
        const QList<MapMarker> markers{marker("a", at(0, 0)), marker("b", at(1, 0)), marker("c", at(300, 0))};
        scene.setClusteredMarkers(markers);
        // Zoom 11.6 rounds up to level 12, the zoom at which the pixel distances of the points are
        // given.
        const MapCamera camera(mercator::unproject(at(100, 0)), 11.6, {800, 600});
        const auto shownIds = [&](const MapCamera &shown) {
            QStringList ids;
            // An item without a marker is a cluster and is written as its count.
            for (const SceneItem &item : scene.items(shown))
                ids.append(item.marker ? item.marker->id : QStringLiteral("(%1)").arg(item.count));
            return ids;
        };
        QCOMPARE(shownIds(camera), QStringList({"(2)", "c"}));
        QCOMPARE(shownIds(camera.pannedBy({40, 10})), QStringList({"(2)", "c"}));
        // 11.1 also rounds up to 12, so neither this zoom nor the pan before it asks for a new
        // level.
        QCOMPARE(shownIds(camera.movedTo(camera.worldCentre(), 11.1)), QStringList({"(2)", "c"}));
        QCOMPARE(pictures, 1);
        // Setting the list drops the kept levels even when the markers are equal, so the picture
        // is made a second time.
        scene.setClusteredMarkers(markers);
        QCOMPARE(shownIds(camera), QStringList({"(2)", "c"}));
        QCOMPARE(pictures, 2);
        // Above the clustered zooms every marker shows, the selected one last.
        QList<MapMarker> selected = markers;
        selected[0].selected = true;
        scene.setClusteredMarkers(selected);
        // At 17.5 pixel distances are about 45 times those at zoom 12: "b" is 45 pixels away,
        // while "c" is some 13,600 away and outside the view. "a" moves behind "b" because it is
        // selected.
        QCOMPARE(shownIds(camera.movedTo(at(0, 0), 17.5)), QStringList({"b", "a"}));
    }

    void fanOutOnCircle_data()
    {
        QTest::addColumn<int>("count");
        for (const int count : {2, 3, 5, 8})
            QTest::addRow("%d markers", count) << count;
    }
    void fanOutOnCircle()
    {
        QFETCH(int, count);
        const QList<QPointF> offsets = fanOutOffsets(count);
        QCOMPARE(offsets.size(), count);
        // The circle starts straight above the centre, 40 pixels up.
        QVERIFY(QLineF(offsets.first(), QPointF(0, -40)).length() < 1e-9);
        const double step = QLineF(offsets[0], offsets[1]).length();
        for (int i = 0; i < count; ++i) {
            QVERIFY(std::abs(QLineF(QPointF(), offsets[i]).length() - 40) < 1e-9);
            // The remainder closes the ring, so the gap from the last marker back to the first is
            // checked too. With three markers each gap is about 69.3 pixels.
            QVERIFY(std::abs(QLineF(offsets[i], offsets[(i + 1) % count]).length() - step) < 1e-9);
        }
        // Clockwise on the screen: the second is right of the first.
        QVERIFY(offsets[1].x() > 0);
    }

    void fanOutOnSpiral_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("spacing");
        QTest::newRow("9 markers") << 9 << 1.0;
        QTest::newRow("40 markers") << 40 << 1.0;
        QTest::newRow("12 markers, spacing 2") << 12 << 2.0;
    }
    void fanOutOnSpiral()
    {
        QFETCH(int, count);
        QFETCH(double, spacing);
        // The spacing scales the whole spiral, so the limits below are multiplied by it: at 2,
        // neighbours are less than 76 pixels apart and any pair at least 64.
        const QList<QPointF> offsets = fanOutOffsets(count, {40, 9, spacing});
        QCOMPARE(offsets.size(), count);
        double previous = 0;
        for (int i = 0; i < count; ++i) {
            const double distance = QLineF(QPointF(), offsets[i]).length();
            // Starting from zero, this also demands that the first marker is off the centre.
            QVERIFY(distance > previous); // winding outwards
            previous = distance;
            if (i > 0) // feet about a marker's width apart along the spiral
                QVERIFY(QLineF(offsets[i - 1], offsets[i]).length() < 38 * spacing);
            // Compares with all earlier markers, not just the last, since turns of the spiral also
            // pass beside each other.
            for (int j = 0; j < i; ++j) // and markers 32 pixels wide never overlap
                QVERIFY(QLineF(offsets[i], offsets[j]).length() >= 32 * spacing);
        }
        // The first is clear of the cluster's centre.
        QVERIFY(QLineF(QPointF(), offsets.first()).length() >= 24 * spacing);
    }
};

// Nothing here opens a window or paints, so the tests run without a graphical application.
TESSARO_TEST_GUILESS_MAIN(MarkerClustersTest)
#include "test_marker_clusters.moc"
