#pragma once

#include "platform/map/map_camera.h"

#include <QEasingCurve>
#include <QFlags>
#include <QList>
#include <QPointF>

#include <chrono>
#include <optional>

class QEvent;

namespace platform::map {

// The ways a user may move the map; each can be switched off.
enum class MapGesture {
    drag = 0x01,              // with the mouse or one finger
    fling = 0x02,             // a drag let go fast goes on for a moment
    pinchMove = 0x04,         // two fingers move the map
    pinchZoom = 0x08,         // two fingers, or a touchpad pinch, zoom
    doubleTapZoom = 0x10,     // a double click or tap zooms in one level there
    doubleTapDragZoom = 0x20, // a second press dragged down zooms in, up zooms out
    scrollWheelZoom = 0x40,   // the wheel or a touchpad's scroll zooms around the pointer
};
Q_DECLARE_FLAGS(MapGestures, MapGesture)
Q_DECLARE_OPERATORS_FOR_FLAGS(MapGestures)

inline constexpr MapGestures allMapGestures{0x7F};

// Turns mouse, touch, wheel and touchpad events into camera moves and taps.
class MapInput
{
public:
    // What the input moves.
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual MapCamera currentCamera() const = 0;
        virtual void moveCamera(const MapCamera &camera) = 0;
        // Moves over the time (scaled by platform::ui::Durations) along the curve.
        virtual void animateCamera(const MapCamera &camera, std::chrono::milliseconds time, QEasingCurve curve) = 0;
        virtual void stopCamera() = 0;
        // A press let go where it was made: a marker, a cluster, the attribution or the map.
        virtual void tap(const QPointF &point) = 0;
    };

    // Pixels a press may move and still be a tap; pixels of a double-tap
    // drag per zoom level; zoom levels per wheel notch.
    static constexpr double tapSlop = 6;
    static constexpr double dragPixelsPerZoom = 100;
    static constexpr double wheelZoomStep = 0.5;
    // The fling: the slowest release that flings (pixels per second), how
    // far it goes (seconds of the release speed) and how long it takes.
    static constexpr double flingMinSpeed = 300;
    static constexpr double flingReach = 0.3;
    static constexpr std::chrono::milliseconds flingTime{700};
    static constexpr std::chrono::milliseconds zoomTime{250};

    explicit MapInput(Target &target)
        : m_target(target)
    {
    }

    void setGestures(MapGestures gestures) { m_gestures = gestures; }
    MapGestures gestures() const { return m_gestures; }

    // Handles an input event of the map's widget; true when it was one.
    bool handle(QEvent *event);

private:
    enum class Phase { idle, pressed, dragging, secondPress, zoomDragging, pinching };

    struct Sample
    {
        QPointF point;
        qint64 time; // milliseconds
    };

    void press(const QPointF &point, qint64 time, bool second);
    void move(const QPointF &point, qint64 time);
    void release(const QPointF &point, qint64 time);
    void pinch(const QList<QPointF> &points);
    void fling(qint64 time);
    bool allows(MapGesture gesture) const { return m_gestures.testFlag(gesture); }

    Target &m_target;
    MapGestures m_gestures = allMapGestures;
    Phase m_phase = Phase::idle;
    QPointF m_start;
    MapCamera m_startCamera;
    QList<Sample> m_samples;
    // The last tap of a finger, to find a double tap (the mouse has its own).
    std::optional<Sample> m_lastTouchTap;
    // The pinch's start: its two fingers' middle and distance.
    QPointF m_pinchMiddle;
    double m_pinchDistance = 0;
};

} // namespace platform::map
