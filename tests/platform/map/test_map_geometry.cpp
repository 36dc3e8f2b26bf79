#include "platform/map/fan_out.h"
#include "platform/map/grid_clusterer.h"
#include "platform/map/map_camera.h"
#include "platform/map/tile_grid.h"
#include "tests/support/test_main.h"

#include <QLineF>
#include <QSet>
#include <QTest>

#include <cmath>

using namespace platform::map;

Q_DECLARE_METATYPE(platform::map::LatLng)
Q_DECLARE_METATYPE(platform::map::LatLngBounds)

namespace {

constexpr double near = 1e-9;

bool close(double a, double b, double tolerance = near)
{
    return std::abs(a - b) <= tolerance;
}

QString text(const LatLng &place)
{
    return QString::asprintf("(%.12f, %.12f)", place.latitude, place.longitude);
}

QSet<int> columnsOf(const QList<PlacedTile> &tiles)
{
    QSet<int> columns;
    for (const PlacedTile &placed : tiles)
        columns.insert(placed.tile.x);
    return columns;
}

QSet<int> rowsOf(const QList<PlacedTile> &tiles)
{
    QSet<int> rows;
    for (const PlacedTile &placed : tiles)
        rows.insert(placed.tile.y);
    return rows;
}

} // namespace

class MapGeometryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void projectionRoundTrips_data()
    {
        QTest::addColumn<LatLng>("place");
        QTest::newRow("origin") << LatLng{0, 0};
        QTest::newRow("Athens") << LatLng{37.975, 23.735};
        QTest::newRow("Sydney") << LatLng{-33.8688, 151.2093};
        QTest::newRow("near the north edge, east") << LatLng{85.05, 179.999};
        QTest::newRow("near the south edge, west") << LatLng{-85.05, -180};
    }
    void projectionRoundTrips()
    {
        QFETCH(LatLng, place);
        const LatLng back = mercator::unproject(mercator::project(place));
        QVERIFY2(close(back.latitude, place.latitude) && close(back.longitude, place.longitude), qPrintable(text(back)));
        // Through the pixels of cameras at both ends of the zooms, off centre.
        for (const double zoom : {6.0, 12.37, 19.0}) {
            const MapCamera camera(LatLng{place.latitude * 0.999, place.longitude * 0.999}, zoom, {800, 600});
            const LatLng viaScreen = camera.toLatLng(camera.toScreen(place));
            QVERIFY2(close(viaScreen.latitude, place.latitude, 1e-7)
                         && close(std::remainder(viaScreen.longitude - place.longitude, 360), 0, 1e-7),
                     qPrintable(text(viaScreen)));
        }
    }

    void projectionKnownPoints()
    {
        QCOMPARE(mercator::project({0, 0}), QPointF(0.5, 0.5));
        const QPointF northWest = mercator::project({mercator::maxLatitude, -180});
        QVERIFY(close(northWest.x(), 0) && close(northWest.y(), 0));
        // Latitudes beyond the square are held at its edge.
        QVERIFY(close(mercator::project({89.9, 0}).y(), 0));
        QVERIFY(close(mercator::unproject({0.5, 0.25}).latitude, 66.51326044311186));
    }

    void cameraMoves()
    {
        const MapCamera camera(LatLng{37.975, 23.735}, 12.4, {800, 600});
        QCOMPARE(camera.toScreen(camera.centre()), QPointF(400, 300));
        // The place under a point stays there while the zoom changes around it.
        const QPointF point(120, 470);
        const LatLng under = camera.toLatLng(point);
        const MapCamera zoomed = camera.zoomedAround(point, 15.2);
        QCOMPARE(zoomed.zoom(), 15.2);
        QVERIFY(QLineF(zoomed.toScreen(under), point).length() < 1e-6);
        // Dragging the map right brings the west into view.
        const MapCamera dragged = camera.pannedBy({100, 0});
        QVERIFY(dragged.centre().longitude < camera.centre().longitude);
        QVERIFY(QLineF(dragged.toScreen(camera.centre()), QPointF(500, 300)).length() < 1e-6);
        // The zoom stays within its limits; the centre wraps round the world.
        QCOMPARE(camera.movedTo(LatLng{0, 0}, 3).zoom(), 6.0);
        QCOMPARE(camera.movedTo(LatLng{0, 0}, 25).zoom(), 19.0);
        QCOMPARE(camera.withZooms({2, 20}).movedTo(LatLng{0, 0}, 3).zoom(), 3.0);
        QVERIFY(close(camera.movedTo(LatLng{10, 200}, 8).centre().longitude, -160, 1e-9));
    }

    void visibleBounds_data()
    {
        QTest::addColumn<LatLng>("centre");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<LatLngBounds>("bounds");
        // At zoom 6 the world is 16,384 pixels: 256 pixels are 1/64 of it.
        const double north = 5.615985819155334;
        QTest::newRow("origin") << LatLng{0, 0} << 6.0 << QSizeF(512, 512)
                                << LatLngBounds{-north, -5.625, north, 5.625};
        QTest::newRow("across the antimeridian")
            << LatLng{0, 179.5} << 6.0 << QSizeF(512, 512) << LatLngBounds{-north, 173.875, north, 185.125};
        QTest::newRow("beyond the north edge")
            << LatLng{85, 0} << 6.0 << QSizeF(512, 512)
            << LatLngBounds{mercator::unproject({0.5, mercator::project({85, 0}).y() + 1.0 / 64}).latitude, -5.625,
                            mercator::maxLatitude, 5.625};
    }
    void visibleBounds()
    {
        QFETCH(LatLng, centre);
        QFETCH(double, zoom);
        QFETCH(QSizeF, size);
        QFETCH(LatLngBounds, bounds);
        const LatLngBounds shown = MapCamera(centre, zoom, size).visibleBounds();
        QVERIFY2(close(shown.south, bounds.south, 1e-9) && close(shown.north, bounds.north, 1e-9)
                     && close(shown.west, bounds.west, 1e-9) && close(shown.east, bounds.east, 1e-9),
                 qPrintable(QString::asprintf("%.12f %.12f %.12f %.12f", shown.south, shown.west, shown.north,
                                              shown.east)));
    }

    void fitWithPadding_data()
    {
        QTest::addColumn<LatLngBounds>("bounds");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("padding");
        QTest::newRow("wide box, wide widget") << LatLngBounds{37.90, 23.60, 38.10, 23.90} << QSizeF(800, 600) << 45.0;
        QTest::newRow("tall box, phone") << LatLngBounds{37.0, 23.0, 39.0, 23.2} << QSizeF(390, 300) << 45.0;
        QTest::newRow("no padding") << LatLngBounds{40.60, 22.90, 40.66, 22.98} << QSizeF(1280, 720) << 0.0;
    }
    void fitWithPadding()
    {
        QFETCH(LatLngBounds, bounds);
        QFETCH(QSizeF, size);
        QFETCH(double, padding);
        const MapCamera fitted = MapCamera(LatLng{0, 0}, 6, size).fitted(bounds, padding);
        const QPointF northWest = fitted.toScreen(LatLng{bounds.north, bounds.west});
        const QPointF southEast = fitted.toScreen(LatLng{bounds.south, bounds.east});
        // Inside the padding on every side, and touching it on one pair of sides.
        QVERIFY(northWest.x() >= padding - 1e-6 && northWest.y() >= padding - 1e-6);
        QVERIFY(southEast.x() <= size.width() - padding + 1e-6 && southEast.y() <= size.height() - padding + 1e-6);
        QVERIFY(close(northWest.x(), padding, 1e-6) || close(northWest.y(), padding, 1e-6));
        QVERIFY(close(northWest.x() + southEast.x(), size.width(), 1e-6));
        QVERIFY(close(northWest.y() + southEast.y(), size.height(), 1e-6));
    }

    void fitLimits()
    {
        const MapCamera camera(LatLng{0, 0}, 6, {800, 600});
        // One place: as close as the zooms allow, or as the cap says.
        QCOMPARE(camera.fitted({38, 23.7, 38, 23.7}, 45).zoom(), 19.0);
        QCOMPARE(camera.fitted({38, 23.7, 38, 23.7}, 0, 17).zoom(), 17.0);
        QCOMPARE(camera.fitted({38, 23.7, 38, 23.7}, 0, 17).centre().latitude, 38.0);
        // The whole country does not fit at zoom 6 in a small widget: zoom 6 it is.
        QCOMPARE(MapCamera(LatLng{0, 0}, 6, {200, 150}).fitted({34.8, 19.3, 41.8, 29.7}, 45).zoom(), 6.0);
    }

    void tileZoom_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("maxNative");
        QTest::addColumn<int>("tileZoom");
        QTest::newRow("below half") << 12.4 << 19 << 12;
        QTest::newRow("half up") << 12.5 << 19 << 13;
        QTest::newRow("scaled up above the native zoom") << 19.0 << 18 << 18;
        QTest::newRow("whole") << 6.0 << 19 << 6;
    }
    void tileZoom()
    {
        QFETCH(double, zoom);
        QFETCH(int, maxNative);
        QFETCH(int, tileZoom);
        QCOMPARE(tileZoomFor(zoom, maxNative), tileZoom);
    }

    void tileRanges_data()
    {
        QTest::addColumn<LatLng>("centre");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("zoom 6 on tile corners") << LatLng{0, 0} << 6.0 << QSizeF(512, 512) << QList<int>{31, 32}
                                                << QList<int>{31, 32};
        QTest::newRow("x wraps at the antimeridian")
            << LatLng{0, 179.9} << 6.0 << QSizeF(512, 512) << QList<int>{0, 62, 63} << QList<int>{31, 32};
        QTest::newRow("x wraps westwards")
            << LatLng{0, -179.9} << 6.0 << QSizeF(512, 512) << QList<int>{0, 1, 63} << QList<int>{31, 32};
        QTest::newRow("y stops at the north edge")
            << LatLng{85, 0} << 6.0 << QSizeF(512, 512) << QList<int>{31, 32} << QList<int>{0, 1};
        QTest::newRow("zoom 19") << LatLng{37.975, 23.735} << 19.0 << QSizeF(256, 256)
                                 << QList<int>{296710, 296711} << QList<int>{202278, 202279};
    }
    void tileRanges()
    {
        QFETCH(LatLng, centre);
        QFETCH(double, zoom);
        QFETCH(QSizeF, size);
        QFETCH(QList<int>, columns);
        QFETCH(QList<int>, rows);
        const MapCamera camera(centre, zoom, size);
        const QList<PlacedTile> tiles = tilesInView(camera, int(zoom));
        QCOMPARE(columnsOf(tiles), QSet<int>(columns.begin(), columns.end()));
        QCOMPARE(rowsOf(tiles), QSet<int>(rows.begin(), rows.end()));
        QCOMPARE(tiles.size(), columns.size() * rows.size());
        // The tile under the centre comes first.
        QVERIFY(QRectF(tiles.first().rect).adjusted(0, 0, 1, 1).contains(QPointF(size.width(), size.height()) / 2));
    }

    // At a fractional zoom the tiles cover the widget once, without seams.
    void tilesCoverTheWidget()
    {
        const MapCamera camera(LatLng{37.975, 23.735}, 12.37, {777, 431});
        const QList<PlacedTile> tiles = tilesInView(camera, 12);
        for (int y = 0; y < 431; y += 7) {
            for (int x = 0; x < 777; x += 7) {
                int covering = 0;
                for (const PlacedTile &placed : tiles)
                    covering += placed.rect.contains(x, y);
                QVERIFY2(covering == 1, qPrintable(QStringLiteral("(%1, %2) covered %3 times").arg(x).arg(y).arg(covering)));
            }
        }
    }
};

TESSARO_TEST_GUILESS_MAIN(MapGeometryTest)
#include "test_map_geometry.moc"
