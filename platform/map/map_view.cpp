/*
 * Runs the map widget: it holds the camera, feeds it to the marker scene and the tile loader, and
 * paints the result. Gestures come back through the MapInput::Target methods, and after
 * construction the camera changes in moveCamera, apart from the pending fit that becomeReady
 * applies. Until the widget is visible and has a size, no tiles are requested, no cameraChanged is
 * sent and a fit is only remembered. Two animations share the scene and camera, one for camera
 * moves and one for fanning out a cluster, so code that replaces what they act on stops them
 * first.
 */
#include "platform/map/map_view.h"

#include "platform/map/map_colours.h"
#include "platform/ui/durations.h"
#include "platform/ui/tooltips.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace platform::map {
namespace {

// The camera a part of the way from one to another: the zoom and the centre
// (the shorter way round the world) in a straight line.
MapCamera between(const MapCamera &from, const MapCamera &to, double progress)
{
    // World x repeats every 1, so whole turns are taken off until the step lies from -0.5 up to
    // 0.5. From x 0.9 to x 0.1 the step is -0.8, floor(-0.3) is -1, and the step becomes 0.2
    // eastward across the date line.
    QPointF step = to.worldCentre() - from.worldCentre();
    step.rx() -= std::floor(step.x() + 0.5);
    return from.movedTo(from.worldCentre() + step * progress, from.zoom() + (to.zoom() - from.zoom()) * progress);
}

} // namespace

MapView::MapView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    m_camera = m_camera.resized(size());

    // The animation carries just a progress from 0 to 1; the cameras it runs between are
    // m_moveFrom and m_moveTo, which animateCamera sets before each start.
    m_cameraMove.setStartValue(0.0);
    m_cameraMove.setEndValue(1.0);
    connect(&m_cameraMove, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &progress) { moveCamera(between(m_moveFrom, m_moveTo, progress.toDouble())); });
    m_fanMove.setStartValue(0.0);
    m_fanMove.setEndValue(1.0);
    m_fanMove.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fanMove, &QVariantAnimation::valueChanged, this, [this](const QVariant &progress) {
        m_scene.setFanProgress(progress.toDouble());
        update();
    });

    // The image goes into the memory before the repaint is asked for, as paintEvent draws tiles
    // from there.
    connect(&m_loader, &TileLoader::loaded, this, [this](const LayerTile &tile, const QImage &image) {
        m_memory.insert(tile, image);
        update();
    });

    m_tooltipTimer.setSingleShot(true);
    // The marker is looked up again when the wait ends, since the scene may have been laid out
    // anew meanwhile. Only its id and the point are kept during the wait, never a pointer to the
    // item.
    connect(&m_tooltipTimer, &QTimer::timeout, this, [this] {
        const SceneItem *item = m_scene.itemAt(m_camera, m_tooltipPoint);
        if (item && item->marker && item->marker->id == m_tooltipMarker)
            QToolTip::showText(mapToGlobal(m_tooltipPoint.toPoint()), item->marker->tooltip, this, {},
                               int(ui::Durations::of(ui::tipShown).count()));
    });
}

MapView::~MapView() = default;

void MapView::setZoomRange(ZoomRange zooms)
{
    moveCamera(m_camera.withZooms(zooms));
}

void MapView::jumpTo(const LatLng &centre, double zoom)
{
    // A fit still waiting for the first layout would otherwise replace this camera in becomeReady,
    // and a running animation would move it away on its next tick.
    m_pendingFit.reset();
    stopCamera();
    moveCamera(m_camera.movedTo(centre, zoom));
}

void MapView::animateTo(const LatLng &centre, double zoom)
{
    // The latest request wins over a waiting fit. Before the map is ready, animateCamera moves
    // there at once.
    m_pendingFit.reset();
    animateCamera(m_camera.movedTo(centre, zoom), moveTime, QEasingCurve::InOutCubic);
}

void MapView::fitBounds(const LatLngBounds &bounds, double padding, bool animated)
{
    // A fit depends on the widget's size, which is not settled yet. One fit is remembered, so a
    // later call replaces an earlier one, and it is applied without animation whatever the caller
    // asked for.
    if (!m_ready) {
        m_pendingFit = Fit{bounds, padding};
        return;
    }
    const MapCamera fitted = m_camera.fitted(bounds, padding);
    if (animated)
        animateCamera(fitted, moveTime, QEasingCurve::InOutCubic);
    else
        moveCamera(fitted);
}

void MapView::setBackground(const QColor &colour)
{
    m_background = colour;
    update();
}

void MapView::setTileLayers(const QList<TileLayerOptions> &layers)
{
    // Each layer is held by a shared pointer to a constant copy, so a tile request that carries it
    // stays valid after the list is replaced.
    m_layers.clear();
    for (const TileLayerOptions &layer : layers)
        m_layers.append(std::make_shared<const TileLayerOptions>(layer));
    requestTiles();
    update();
}

void MapView::setSpritePainter(SpritePainter painter)
{
    m_sprites.setPainter(std::move(painter));
    update();
}

void MapView::setMarkers(const QList<MapMarker> &markers)
{
    m_scene.setMarkers(markers);
    hideTooltip();
    update();
}

void MapView::setClusteredMarkers(const QList<MapMarker> &markers)
{
    // The scene drops its fan together with the old markers, so the animation that drives the fan
    // ends first.
    m_fanMove.stop();
    m_scene.setClusteredMarkers(markers);
    hideTooltip();
    update();
}

void MapView::setClusterOptions(ClusterOptions options)
{
    m_fanMove.stop();
    m_scene.setClusterOptions(std::move(options));
    update();
}

void MapView::setPolylines(const QList<MapPolyline> &lines)
{
    m_lines = lines;
    update();
}

void MapView::setAttribution(const QList<AttributionEntry> &entries)
{
    m_attribution.setEntries(entries);
    update();
}

void MapView::setAttributionLift(int pixels)
{
    m_attribution.setLift(pixels);
    update();
}

QList<ShownMarker> MapView::shownMarkers()
{
    QList<ShownMarker> shown;
    for (const SceneItem &item : m_scene.items(m_camera))
        shown.append({item.marker ? item.marker->id : QString(), item.count, item.box(), item.fanFrom.has_value()});
    return shown;
}

void MapView::moveCamera(const MapCamera &camera)
{
    // Animation ticks, gestures and resizes come through here. An unchanged camera ends here,
    // which spares a repaint, a tile request and a signal.
    if (camera == m_camera)
        return;
    m_camera = camera;
    hideTooltip();
    update();
    requestTiles();
    // The signal is sent last, so a handler that reads the map or moves the camera again finds the
    // state already updated.
    if (m_ready)
        Q_EMIT cameraChanged(m_camera);
}

void MapView::animateCamera(const MapCamera &camera, std::chrono::milliseconds time, QEasingCurve curve)
{
    // The running move is stopped first and the new one starts from the camera it had reached, so
    // a change of target in mid-flight does not jump.
    stopCamera();
    const std::chrono::milliseconds scaled = ui::Durations::of(time);
    if (!m_ready || scaled.count() <= 0) {
        moveCamera(camera);
        return;
    }
    m_moveFrom = m_camera;
    m_moveTo = camera;
    m_cameraMove.setDuration(int(scaled.count()));
    m_cameraMove.setEasingCurve(curve);
    m_cameraMove.start();
}

void MapView::stopCamera()
{
    m_cameraMove.stop();
}

void MapView::tap(const QPointF &point)
{
    // The badge is hit-tested against its last layout, so it is laid out for the present size and
    // font first. It is painted on top and so gets the tap before markers, and those before the
    // bare map.
    layOutAttribution();
    const AttributionBadge::Hit badge = m_attribution.hitAt(point);
    if (badge.button) {
        m_attribution.setExpanded(!m_attribution.isExpanded());
        update();
        return;
    }
    if (!badge.link.isEmpty()) {
        Q_EMIT attributionLinkActivated(badge.link);
        return;
    }
    if (badge.badge)
        return;
    if (const SceneItem *item = m_scene.itemAt(m_camera, point)) {
        if (item->marker) {
            // The id is copied because a handler may replace the markers, which would destroy the
            // marker and a reference to its id while the signal is still being delivered.
            const QString id = item->marker->id;
            Q_EMIT markerTapped(id);
        } else {
            tapCluster(item->group);
        }
        return;
    }
    // A tap on the bare map closes a fanned-out cluster before the tap is reported.
    m_fanMove.stop();
    m_scene.collapse();
    update();
    Q_EMIT mapTapped(m_camera.toLatLng(point));
}

void MapView::tapCluster(int group)
{
    // The group number means something only at the level the camera shows now, so that level is
    // found first and used for every lookup below.
    const std::optional<int> level = m_scene.levelZoom(m_camera.zoom());
    if (!level)
        return;
    QList<LatLng> points;
    for (const MapMarker *marker : m_scene.groupMarkers(*level, group))
        points.append(marker->point);
    m_fanMove.stop();
    m_scene.collapse();
    // With clustering up to 17, a tap at zoom 12.3 is at level 13; a fit at 15.2 is level 16, so
    // the camera zooms in. At zoom 16.5 the level is already 17, and a fit capped at 17 gives 17
    // again, so the cluster is fanned out instead.
    const MapCamera target = m_camera.fitted(LatLngBounds::around(points), 0, m_scene.clusterOptions().tapMaxZoom);
    const std::optional<int> targetLevel = m_scene.levelZoom(target.zoom());
    // Zooming parts the markers only where it reaches a level of smaller groups.
    if (!targetLevel || *targetLevel > *level) {
        animateCamera(target, moveTime, QEasingCurve::InOutCubic);
        return;
    }
    m_scene.fanOut(*level, group);
    const std::chrono::milliseconds time = ui::Durations::of(moveTime);
    // With no time to animate, the fan opens fully at once; otherwise m_fanMove carries it on from
    // the progress 0 that fanOut sets.
    if (time.count() <= 0) {
        m_scene.setFanProgress(1);
    } else {
        m_fanMove.setDuration(int(time.count()));
        m_fanMove.start();
    }
    update();
}

void MapView::becomeReady()
{
    // Both the show and the resize event call this, as either may be the one that completes the
    // conditions. It passes once in the widget's life.
    if (m_ready || !isVisible() || width() <= 0 || height() <= 0)
        return;
    m_ready = true;
    if (m_pendingFit) {
        // The camera is set directly, so no cameraChanged comes before ready(), whose handlers
        // already see the fitted camera.
        m_camera = m_camera.fitted(m_pendingFit->bounds, m_pendingFit->padding);
        m_pendingFit.reset();
    }
    requestTiles();
    update();
    Q_EMIT ready();
}

void MapView::requestTiles()
{
    if (!m_ready)
        return;
    // The loader gets the complete list of tiles missing for this camera each time, even an empty
    // one, in layer order from bottom to top.
    QList<TileLoader::Request> wanted;
    for (const std::shared_ptr<const TileLayerOptions> &layer : std::as_const(m_layers)) {
        for (const TileId &tile : missingTiles(m_camera, *layer, m_memory))
            wanted.append({layer, tile});
    }
    m_loader.want(wanted);
}

void MapView::layOutAttribution()
{
    m_attribution.layOut(size(), font());
}

bool MapView::event(QEvent *event)
{
    // Tooltips are dealt with before the input handler, which may consume the event and keep it
    // from QWidget. A move with a button held is a drag and does not count as hovering.
    switch (event->type()) {
    case QEvent::MouseMove:
        if (!static_cast<QMouseEvent *>(event)->buttons())
            hover(static_cast<QMouseEvent *>(event)->position());
        break;
    case QEvent::Leave:
        hideTooltip();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        hideTooltip();
        break;
    default:
        break;
    }
    if (m_input.handle(event))
        return true;
    return QWidget::event(event);
}

void MapView::hover(const QPointF &point)
{
    layOutAttribution();
    const AttributionBadge::Hit badge = m_attribution.hitAt(point);
    // Markers under the badge are covered, so they neither change the cursor nor show a tooltip
    // there.
    const SceneItem *item = badge.badge ? nullptr : m_scene.itemAt(m_camera, point);
    if (badge.button || !badge.link.isEmpty() || item)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    const QString marker = item && item->marker && !item->marker->tooltip.isEmpty() ? item->marker->id : QString();
    // Moving about within one marker does not restart the wait or shift the tooltip's point; both
    // are set when the pointer enters it. Markers without a tooltip count as none.
    if (marker == m_tooltipMarker)
        return;
    hideTooltip();
    m_tooltipMarker = marker;
    m_tooltipPoint = point;
    if (!marker.isEmpty())
        m_tooltipTimer.start(ui::Durations::of(tooltipWait));
}

void MapView::hideTooltip()
{
    m_tooltipTimer.stop();
    // Clearing the id lets the next hover over the same marker start a new wait.
    m_tooltipMarker.clear();
    if (QToolTip::isVisible())
        QToolTip::hideText();
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The camera takes the new size before becomeReady, which may fit bounds into it.
    moveCamera(m_camera.resized(size()));
    becomeReady();
}

void MapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    becomeReady();
}

void MapView::paintEvent(QPaintEvent *)
{
    const MapColours colours = MapColours::of(this);
    QPainter painter(this);
    // An invalid colour means none was set, while a valid one with alpha 0 skips the fill and lets
    // what lies beneath show.
    const QColor background = m_background.isValid() ? m_background : colours.background;
    if (background.alpha() > 0)
        painter.fillRect(rect(), background);
    for (const std::shared_ptr<const TileLayerOptions> &layer : std::as_const(m_layers)) {
        // Smoothing is on only when tiles are drawn at another size than their own. A camera at
        // 12.5 over tiles of zoom 12 scales them by about 1.41; at equal zooms the scale is 1 and
        // the pixels are copied sharp.
        const double scale = std::exp2(m_camera.zoom() - tileZoomFor(m_camera.zoom(), layer->maxNativeZoom));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(scale - 1) > 1e-6);
        paintTiles(painter, m_camera, *layer, m_memory);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintLines(painter, colours.accent);
    paintMarkers(painter, colours.leg);
    layOutAttribution();
    m_attribution.paint(painter, colours);
}

void MapView::paintLines(QPainter &painter, const QColor &accent) const
{
    for (const MapPolyline &line : m_lines) {
        if (line.points.size() < 2)
            continue;
        // Points are converted to widget pixels before drawing, so the line keeps its width at
        // every zoom.
        QPolygonF points;
        points.reserve(line.points.size());
        for (const LatLng &point : line.points)
            points.append(m_camera.toScreen(point));
        painter.setPen(QPen(line.color.isValid() ? line.color : accent, line.width, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawPolyline(points);
    }
}

void MapView::paintMarkers(QPainter &painter, const QColor &leg)
{
    const QList<SceneItem> &items = m_scene.items(m_camera);
    // The legs of a fanned-out cluster are drawn in a pass of their own, so that no leg crosses a
    // marker's picture.
    painter.setPen(QPen(leg, 1.5));
    for (const SceneItem &item : items) {
        if (item.fanFrom)
            painter.drawLine(*item.fanFrom, item.centre);
    }
    const qreal ratio = devicePixelRatioF();
    for (const SceneItem &item : items) {
        // The picture starts a bleed outside the box and is set on whole widget pixels. A 32 pixel
        // box centred at x 100.3 with a bleed of 4 starts at 80.3 and is drawn at 80.
        const QPointF corner = item.box().topLeft() - QPointF(item.sprite.bleed, item.sprite.bleed);
        painter.drawPixmap(QPointF(std::round(corner.x()), std::round(corner.y())),
                           m_sprites.pixmap(item.sprite, ratio));
    }
}

} // namespace platform::map
