// The map widget's frames, offscreen at 1280 x 720: 3,000 markers laid out
// and painted from their sprites; a pan and a zoom frame over tiles already
// decoded (from the stand-in tile server); and the grouping of 20,000
// markers at a new zoom, alone and with the frame laid out.
#include "platform/map/grid_clusterer.h"
#include "platform/map/map_view.h"
#include "platform/map/marker_scene.h"
#include "platform/ui/durations.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/tile_stand_in.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <random>

using namespace platform::map;

namespace {

const LatLng athens{37.9755, 23.7348};
const QSize frame(1280, 720);

// Places scattered round Athens, denser near the centre.
QList<LatLng> places(int count, double spread)
{
    std::mt19937 random(11);
    std::normal_distribution<double> offset(0, spread);
    QList<LatLng> made;
    for (int i = 0; i < count; ++i)
        made.append({athens.latitude + offset(random), athens.longitude + offset(random) * 1.3});
    return made;
}

void paintPin(QPainter &painter, const QString &key, const QSize &size)
{
    painter.setPen(QPen(key == QStringLiteral("open") ? Qt::gray : Qt::darkGreen, 2.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(2, 2, size.width() - 4, size.height() - 4));
}

void BM_PaintMarkers(benchmark::State &state)
{
    MapView view;
    view.resize(frame);
    view.jumpTo(athens, 14);
    view.show();
    view.setSpritePainter(paintPin);
    QList<MapMarker> markers;
    const MapCamera camera = view.camera();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(0, frame.width());
    std::uniform_real_distribution<double> y(0, frame.height());
    for (int i = 0; i < int(state.range(0)); ++i)
        markers.append({QString::number(i), camera.toLatLng({x(random), y(random)}),
                        {i % 4 ? QStringLiteral("open") : QStringLiteral("client"), {32, 32}, 0}, {}, i == 7});
    view.setMarkers(markers);
    QImage image(frame, QImage::Format_ARGB32_Premultiplied);
    double shift = 1;
    for (auto _ : state) {
        // A moved camera: the markers are laid out again.
        view.jumpTo(view.camera().pannedBy({shift, 0}).centre(), 14);
        shift = -shift;
        QPainter painter(&image);
        view.render(&painter);
    }
}
BENCHMARK(BM_PaintMarkers)->Arg(3000)->Unit(benchmark::kMillisecond);

// A frame of the tile layer after a pan (0) or a zoom within the tile zoom (1).
void BM_TileFrame(benchmark::State &state)
{
    test_support::HttpStandIn server;
    test_support::TileStandIn tiles(server);
    MapView view;
    view.resize(frame);
    TileLayerOptions layer;
    layer.identity = QStringLiteral("bench");
    layer.urlTemplate = tiles.urlTemplate();
    view.setTileLayers({layer});
    view.setBackground(Qt::red); // shows where a tile is missing
    view.jumpTo(athens, 14);
    view.show();
    tiles.waitUntilQuiet();
    view.jumpTo(athens, 14.45);
    tiles.waitUntilQuiet();
    const bool zooming = state.range(0) == 1;
    QImage image(frame, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        view.render(&painter);
    }
    for (const QPoint corner : {QPoint(1, 1), QPoint(1278, 718), QPoint(640, 360)}) {
        if (image.pixelColor(corner) == QColor(Qt::red))
            state.SkipWithError("the tiles were not all there before the frames");
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        if (zooming)
            view.jumpTo(athens, 14.0 + 0.05 * (step % 9));
        else
            view.jumpTo(view.camera().pannedBy({step % 2 ? 7.5 : -7.5, 3}).centre(), 14.3);
        QPainter painter(&image);
        view.render(&painter);
    }
    if (server.requests().size() > 60)
        state.SkipWithError("tiles were loaded while the frames ran");
}
BENCHMARK(BM_TileFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Recluster(benchmark::State &state)
{
    std::vector<QPointF> points;
    for (const LatLng &place : places(20'000, 0.06))
        points.push_back(mercator::project(place));
    const int zoom = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(clusterPoints(points, zoom, 60).groups.size());
}
BENCHMARK(BM_Recluster)->Arg(6)->Arg(10)->Arg(13)->Arg(17)->Unit(benchmark::kMillisecond);

// A zoom change as the widget meets it: the groups of the new level made
// (none kept) and the frame's markers and clusters laid out, each cluster's
// picture asked for.
void BM_ZoomChangeFrame(benchmark::State &state)
{
    QList<MapMarker> markers;
    int i = 0;
    for (const LatLng &place : places(20'000, 0.06))
        markers.append({QString::number(i++), place, {QStringLiteral("open"), {32, 32}, 0}, {}, false});
    MarkerScene scene;
    scene.setClusteredMarkers(markers);
    ClusterOptions options;
    options.sprite = [](const QList<const MapMarker *> &members) {
        return MarkerSprite{QString::number(members.size()), {52, 52}, 0};
    };
    const int zoom = int(state.range(0));
    for (auto _ : state) {
        scene.setClusterOptions(options);
        benchmark::DoNotOptimize(scene.items(MapCamera(athens, zoom - 0.3, frame)).size());
    }
}
BENCHMARK(BM_ZoomChangeFrame)->Arg(10)->Arg(13)->Arg(17)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ui::Durations::setScale(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
