#pragma once

#include "platform/map/attribution.h"
#include "platform/map/map_camera.h"
#include "platform/map/map_input.h"
#include "platform/map/map_marker.h"
#include "platform/map/marker_scene.h"
#include "platform/map/sprite_cache.h"
#include "platform/map/tile_loader.h"
#include "platform/map/tile_memory.h"

#include <QColor>
#include <QList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace platform::map {

// A marker or cluster as the map shows it now.
struct ShownMarker
{
    QString id; // empty for a cluster
    int count = 1;
    QRectF box; // widget pixels
    bool fannedOut = false;
};

// A slippy map: raster tile layers in Web Mercator under lines, markers
// given as they are, markers the map clusters itself, and an attribution
// badge, all painted by the one widget. It knows nothing of what the markers
// mean: taps are reported by marker id and by place.
class MapView : public QWidget, private MapInput::Target
{
    Q_OBJECT

public:
    // Moving to a tapped cluster and fanning one out take this long.
    static constexpr std::chrono::milliseconds moveTime{500};
    // The pointer rests this long on a marker before its tooltip shows.
    static constexpr std::chrono::milliseconds tooltipWait{400};

    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    const MapCamera &camera() const { return m_camera; }
    // Whether the widget has been laid out (ready() was sent).
    bool isReady() const { return m_ready; }
    void setZoomRange(ZoomRange zooms);
    void jumpTo(const LatLng &centre, double zoom);
    void animateTo(const LatLng &centre, double zoom);
    // Shows the box with the padding in pixels on every side; before the
    // widget is laid out, once it is.
    void fitBounds(const LatLngBounds &bounds, double padding, bool animated = false);

    void setGestures(MapGestures gestures) { m_input.setGestures(gestures); }
    MapGestures gestures() const { return m_input.gestures(); }
    // Where no tile is; transparent lets what lies under the widget show. The
    // theme's page colour when not set.
    void setBackground(const QColor &colour);

    // The tile layers, bottom to top.
    void setTileLayers(const QList<TileLayerOptions> &layers);
    void setDiskCache(std::shared_ptr<TileDiskCache> cache) { m_loader.setDiskCache(std::move(cache)); }

    void setSpritePainter(SpritePainter painter);
    // Markers shown as given (clustered by the caller already), under the clustered ones.
    void setMarkers(const QList<MapMarker> &markers);
    // Markers the map clusters itself.
    void setClusteredMarkers(const QList<MapMarker> &markers);
    void setClusterOptions(ClusterOptions options);
    // Lines under the markers.
    void setPolylines(const QList<MapPolyline> &lines);

    void setAttribution(const QList<AttributionEntry> &entries);
    // Raises the attribution badge by the pixels.
    void setAttributionLift(int pixels);
    bool isAttributionExpanded() const { return m_attribution.isExpanded(); }

    // The markers and clusters the widget shows, in painting order.
    QList<ShownMarker> shownMarkers();

Q_SIGNALS:
    // Once, when the widget is first laid out and shown.
    void ready();
    // After every change of the camera once the map is ready.
    void cameraChanged(const platform::map::MapCamera &camera);
    void markerTapped(const QString &id);
    // A tap on the map where no marker, cluster or attribution is.
    void mapTapped(const platform::map::LatLng &place);
    void attributionLinkActivated(const QUrl &link);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MapCamera currentCamera() const override { return m_camera; }
    void moveCamera(const MapCamera &camera) override;
    void animateCamera(const MapCamera &camera, std::chrono::milliseconds time, QEasingCurve curve) override;
    void stopCamera() override;
    void tap(const QPointF &point) override;

    void becomeReady();
    void tapCluster(int group);
    void hover(const QPointF &point);
    void hideTooltip();
    void requestTiles();
    void layOutAttribution();
    void paintLines(QPainter &painter, const QColor &accent) const;
    void paintMarkers(QPainter &painter, const QColor &leg);

    MapCamera m_camera;
    bool m_ready = false;
    struct Fit
    {
        LatLngBounds bounds;
        double padding = 0;
    };
    std::optional<Fit> m_pendingFit;
    MapInput m_input{*this};
    QVariantAnimation m_cameraMove;
    MapCamera m_moveFrom;
    MapCamera m_moveTo;
    QVariantAnimation m_fanMove;

    QColor m_background;
    QList<std::shared_ptr<const TileLayerOptions>> m_layers;
    TileLoader m_loader;
    TileMemory m_memory;

    SpriteCache m_sprites;
    MarkerScene m_scene;
    QList<MapPolyline> m_lines;
    AttributionBadge m_attribution;

    QTimer m_tooltipTimer;
    QString m_tooltipMarker; // the id of the marker under the pointer
    QPointF m_tooltipPoint;
};

} // namespace platform::map
