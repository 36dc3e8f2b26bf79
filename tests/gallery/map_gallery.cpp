/*
 * Renders a set of map scenes in a hidden-from-the-user fashion of its own: each scene gets a new
 * window and map view, fed by the test tile server, and ends as a PNG. The outer loops pick a mode
 * and a window size, store the palette in the shared shotColours, and hand scene functions to one
 * common shooting routine. Sprites travel as string keys: the marker builders write them and the
 * painter parses them back, so both sides must agree on the format. The palette must be set before
 * a scene is built, since painter and scenes read it directly. The result is the number of shots
 * that succeeded.
 */
#include "tests/gallery/map_gallery.h"

#include "platform/map/map_view.h"
#include "prospecting/core/app_colors.h"
#include "prospecting/widgets/app_theme.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/tile_stand_in.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QMouseEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace platform::map;
using namespace Qt::StringLiterals;

namespace {

const LatLng athens{37.9755, 23.7348};

// The statuses of the fixture's businesses: open, client, rejected.
const QColor statusColours[] = {QColor(0xFF9AA0AE), QColor(0xFF2FBF71), QColor(0xFFE5484D)};

// The palette and mode the shots are taken in.
prospecting::AppColors shotColours;

QColor accent()
{
    return shotColours.accent();
}

// The sprites of the shots: "pin:<status>", "pin:<status>:selected",
// "ring:<total>:<clients>:<rejected>" and "stop:<number>".
void paintSprite(QPainter &painter, const QString &key, const QSize &size)
{
    // The key's first part chooses the drawing, and a key with any other first part paints
    // nothing. The later parts are read without checks, so a pin needs a status from 0 to 2 and a
    // ring needs all three numbers.
    const QStringList parts = key.split(u':');
    const QRectF box(QPointF(0, 0), QSizeF(size));
    QFont font = painter.font();
    font.setBold(true);
    if (parts[0] == u"pin") {
        const bool selected = parts.size() > 2;
        const QColor status = statusColours[parts[1].toInt()];
        painter.setPen(QPen(selected ? Qt::white : status, selected ? 3 : 2.5));
        painter.setBrush(selected ? accent() : shotColours.pinFill());
        // The inset of 2 keeps the outline inside the sprite: a pen 3 wide reaches 1.5 beyond the
        // ellipse, which leaves half a pixel.
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? QColor(Qt::white) : status);
        painter.drawEllipse(box.center(), size.width() / 7.0, size.width() / 7.0);
    } else if (parts[0] == u"ring") {
        const int total = parts[1].toInt();
        // The key holds no count of open businesses, so it is what remains of the total.
        // "ring:128:40:12" gives 40 clients, 12 rejected and 76 open.
        const int counts[] = {parts[2].toInt(), parts[3].toInt(), total - parts[2].toInt() - parts[3].toInt()};
        const QColor colours[] = {statusColours[1], statusColours[2], statusColours[0]};
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0x26));
        painter.drawEllipse(box);
        const QRectF ring = box.adjusted(3, 3, -3, -3);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. So 90
        // * 16 is the top, and the negative spans below run clockwise.
        int start = 90 * 16;
        for (int i = 0; i < 3; ++i) {
            if (counts[i] <= 0)
                continue;
            // The share of a full turn of 5760 units. For 128:40:12 the spans are -1800, -540 and
            // -3420, which close the circle exactly; other counts can be off by a unit or so
            // through rounding.
            const int span = -int(std::lround(360.0 * 16 * counts[i] / total));
            painter.setPen(QPen(colours[i], 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawArc(ring, start, span);
            start += span;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(shotColours.pinFill());
        // The coloured arc covers 1.5 to 4.5 pixels from the edge and this disc starts at 6, so a
        // thin band of the translucent backing shows between them.
        painter.drawEllipse(box.adjusted(6, 6, -6, -6));
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(shotColours.light() ? QColor(0xFF111827) : QColor(Qt::white));
        painter.drawText(box, Qt::AlignCenter, QString::number(total));
    } else if (parts[0] == u"stop") {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(accent());
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, parts[1]);
    }
}

// The dark colour filter of the lead map's OpenStreetMap tiles.
QImage darkTiles(const QImage &tile)
{
    // The loop below reads and writes whole QRgb values, which needs this 32-bit format with
    // unmultiplied alpha. The caller's tile stays as it was, because scanLine() detaches the copy.
    QImage dark = tile.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < dark.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(dark.scanLine(y));
        for (int x = 0; x < dark.width(); ++x) {
            const int sum = qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
            // Inverts brightness: black becomes 245 and white falls below zero and is clamped to
            // 0. The weaker factor for blue gives greys a blue tint, so grey 101 (sum 303) becomes
            // 57, 57, 78.
            const auto channel = [sum](double factor) { return std::clamp(int(factor * sum + 245), 0, 255); };
            line[x] = qRgba(channel(-0.62), channel(-0.62), channel(-0.55), qAlpha(line[x]));
        }
    }
    return dark;
}

// A click of the left button, as the widget gets it.
void click(QWidget &widget, QPoint at)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once, so the widget has handled both press and release when
        // click() returns, and the events can live on the stack.
        QCoreApplication::sendEvent(&widget, &event);
    }
}

// Builds the ring sprite for a cluster by reading the statuses back out of the pins' keys.
// Matching by prefix also counts selected pins, as in "pin:1:selected". Five pins with two clients
// and one rejected give "ring:5:2:1".
MarkerSprite ringFor(const QList<const MapMarker *> &markers)
{
    int clients = 0;
    int rejected = 0;
    for (const MapMarker *marker : markers) {
        clients += marker->sprite.key.startsWith(u"pin:1"_s);
        rejected += marker->sprite.key.startsWith(u"pin:2"_s);
    }
    return {u"ring:%1:%2:%3"_s.arg(markers.size()).arg(clients).arg(rejected), {52, 52}, 0};
}

MapMarker pin(const QString &id, const LatLng &point, int status, bool selected = false)
{
    return {id, point, {selected ? u"pin:%1:selected"_s.arg(status) : u"pin:%1"_s.arg(status),
                        selected ? QSize(46, 46) : QSize(32, 32), 0},
            id, selected};
}

// Businesses scattered round the centre, denser near it.
QList<MapMarker> scatter(int count, double spread)
{
    // The fixed seed makes each call with the same arguments yield the same points, so shots can
    // be compared between runs.
    std::mt19937 random(7);
    std::normal_distribution<double> offset(0, spread);
    std::uniform_int_distribution<int> status(0, 5);
    QList<MapMarker> markers;
    for (int i = 0; i < count; ++i) {
        const int kind = status(random);
        // Rolls 0 to 3 become open, 4 client and 5 rejected, so about two thirds are open. The
        // factor 1.3 on longitude makes up for degrees of longitude being shorter at this
        // latitude, which keeps the cloud roughly round.
        markers.append(pin(u"b%1"_s.arg(i), {athens.latitude + offset(random), athens.longitude + offset(random) * 1.3},
                           kind < 4 ? 0 : kind - 3));
    }
    return markers;
}

class MapShots
{
public:
    MapShots(QString folder, bool smoke)
        : m_folder(std::move(folder))
        , m_smoke(smoke)
        , m_tiles(m_server)
        , m_cache(std::make_shared<TileDiskCache>(m_cacheFolder.path()))
    {
    }

    // Returns the number of shots that succeeded: at most 30 in a full run (two modes, three
    // sizes, five scenes) and 5 in a smoke run, which takes only the dark phone size.
    int run()
    {
        const QList<std::pair<QString, QSize>> sizes
            = m_smoke ? QList<std::pair<QString, QSize>>{{u"phone"_s, {390, 844}}}
                      : QList<std::pair<QString, QSize>>{
                          {u"desktop"_s, {1280, 720}}, {u"tablet"_s, {1024, 768}}, {u"phone"_s, {390, 844}}};
        for (const bool light : {true, false}) {
            if (m_smoke && light)
                continue;
            shotColours = prospecting::AppColors(prospecting::AppPalette::ocean, light);
            for (const auto &[name, size] : sizes) {
                const QString look = u"%1-%2"_s.arg(name, light ? u"light"_s : u"dark"_s);
                shoot(u"map-markers-"_s + look, size, light, [](MapView &view) { markers(view); });
                shoot(u"map-clusters-"_s + look, size, light, [](MapView &view) { clusters(view); });
                shoot(u"map-fanned-"_s + look, size, light, [](MapView &view) { fanned(view, 6); });
                shoot(u"map-spiral-"_s + look, size, light, [](MapView &view) { fanned(view, 14); });
                shoot(u"map-route-"_s + look, size, light, [](MapView &view) { route(view); });
            }
        }
        shotColours = prospecting::AppColors();
        return m_written;
    }

private:
    // Server clusters as given, a few pins with one selected, the attribution open.
    static void markers(MapView &view)
    {
        view.jumpTo(athens, 14);
        QList<MapMarker> given;
        const MapCamera camera = view.camera();
        // Turns a pixel offset from the view's centre into a coordinate, so the layout is the same
        // at each window size. It works on the camera taken after jumpTo(), so the jump must come
        // first.
        const auto at = [&camera](double x, double y) {
            return camera.toLatLng(QPointF(camera.size().width(), camera.size().height()) / 2 + QPointF(x, y));
        };
        given.append({u"c1"_s, at(-140, -160), {u"ring:128:40:12"_s, {48, 48}, 0}, {}, false});
        given.append({u"c2"_s, at(150, 120), {u"ring:37:20:3"_s, {42, 42}, 0}, {}, false});
        view.setMarkers(given);
        // p5 and p6 lie only about 14 pixels apart, less than the width of a 32 pixel pin.
        view.setClusteredMarkers({pin(u"p1"_s, at(-90, 60), 0), pin(u"p2"_s, at(90, -70), 1),
                                  pin(u"p3"_s, at(20, 150), 2), pin(u"p4"_s, at(0, 0), 0, true),
                                  pin(u"p5"_s, at(-100, -40), 1), pin(u"p6"_s, at(-92, -28), 0)});
        view.setClusterOptions(options());
        // Opens the attribution; the point is measured from the bottom right corner, so it follows
        // the window size.
        click(view, QPoint(view.width() - 22, view.height() - 22));
    }

    static void clusters(MapView &view)
    {
        view.jumpTo(athens, 12.6);
        view.setClusterOptions(options());
        view.setClusteredMarkers(scatter(400, 0.04));
    }

    // Puts count pins on one identical point, which no zoom level can separate, among scattered
    // neighbours, then clicks their cluster to open it.
    static void fanned(MapView &view, int count)
    {
        view.jumpTo(athens, 17);
        view.setClusterOptions(options());
        QList<MapMarker> together = scatter(60, 0.0012);
        for (int i = 0; i < count; ++i)
            together.append(pin(u"same%1"_s.arg(i), athens, i % 3));
        view.setClusteredMarkers(together);
        for (const ShownMarker &shown : view.shownMarkers()) {
            // Looks for the cluster over the view's centre, where the shared point lies. Its count
            // may exceed the number of identical pins, since neighbours can join it. The loop ends
            // right after the click, which may change what is shown.
            if (shown.id.isEmpty() && shown.count >= count && shown.box.contains(QPointF(view.width(), view.height()) / 2)) {
                click(view, shown.box.center().toPoint());
                break;
            }
        }
    }

    static void route(MapView &view)
    {
        const QList<LatLng> stops{{37.9838, 23.7275}, {37.9755, 23.7348}, {37.9682, 23.7410},
                                  {37.9715, 23.7530}, {37.9790, 23.7601}, {37.9890, 23.7502}};
        QList<MapMarker> markers;
        for (qsizetype i = 0; i < stops.size(); ++i)
            markers.append({u"s%1"_s.arg(i + 1), stops[i], {u"stop:%1"_s.arg(i + 1), {40, 40}, 0}, {}, false});
        view.setMarkers(markers);
        view.setPolylines({{stops, accent(), 4}});
        view.fitBounds(LatLngBounds::around(stops), 45);
    }

    static ClusterOptions options()
    {
        ClusterOptions options;
        options.sprite = ringFor;
        return options;
    }

    void shoot(const QString &name, QSize size, bool light, const std::function<void(MapView &)> &scene)
    {
        QWidget window;
        platform::ui::applyTheme(&window, prospecting::buildTheme(shotColours));
        window.resize(size);
        // The window is the parent and deletes the view when it goes out of scope, so nothing
        // carries over between shots but the server and the disk cache.
        auto *view = new MapView(&window);
        view->resize(size);
        view->setDiskCache(m_cache);
        view->setBackground(shotColours.background());
        TileLayerOptions tiles;
        // Both modes load from the same URL and differ only in the filter, so the identity is what
        // tells plain tiles from darkened ones.
        tiles.identity = light ? u"stand-in"_s : u"stand-in-dark"_s;
        tiles.urlTemplate = m_tiles.urlTemplate();
        if (!light)
            tiles.filter = darkTiles;
        view->setTileLayers({tiles});
        view->setSpritePainter(paintSprite);
        view->setAttribution({{u"© OpenStreetMap contributors"_s, QUrl(u"https://www.openstreetmap.org/copyright"_s)},
                              {u"Businesses: Overture Maps Foundation (CDLA-Permissive-2.0)"_s,
                               QUrl(u"https://overturemaps.org"_s)}});
        window.show();
        scene(*view);
        // Must come before the grab, or the picture could be taken while tiles are still being
        // requested.
        m_tiles.waitUntilQuiet();
        // A smoke run counts the shot without grabbing or saving. Otherwise a failed save only
        // warns, and the caller notices it by the lower count.
        if (m_smoke || window.grab().save(u"%1/%2.png"_s.arg(m_folder, name)))
            ++m_written;
        else
            qWarning("cannot write %s", qPrintable(name));
    }

    QString m_folder;
    bool m_smoke;
    // The order of these members matters: the tile server is built on m_server and the cache on
    // the path of m_cacheFolder. Destruction runs in reverse, so this class lets go of the cache
    // before the folder is removed.
    test_support::HttpStandIn m_server;
    test_support::TileStandIn m_tiles;
    QTemporaryDir m_cacheFolder;
    std::shared_ptr<TileDiskCache> m_cache;
    int m_written = 0;
};

} // namespace

int mapGallery(const QString &folder, bool smoke)
{
    return MapShots(folder, smoke).run();
}
