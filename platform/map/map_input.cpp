/*
 * Turns input events into camera moves, animations and taps on the target. handle sorts the
 * events: the mouse and a single finger share press, move and release, while two or more fingers
 * go to pinch. Wheel and touchpad zooms act at once and leave the phase alone. m_phase records
 * what the current press has become, and drags and pinches are worked out from the camera saved at
 * their start. A press must therefore come before its moves and its release, which do nothing
 * while the phase is idle.
 */
#include "platform/map/map_input.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace platform::map {
namespace {

// How far back the speed of a release is measured, and how near a second tap must be to the first.
constexpr qint64 flingWindowMs = 100;
constexpr double doubleTapSlop = 24;

// Recognises mouse events that stem from a touch screen, which would otherwise count each finger a
// second time.
bool fromTouchScreen(const QMouseEvent *event)
{
    return event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

} // namespace

bool MapInput::handle(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Fingers are read from their touch events.
        if (fromTouchScreen(mouse))
            return true;
        const bool left = mouse->button() == Qt::LeftButton;
        const qint64 time = qint64(mouse->timestamp());
        if (event->type() == QEvent::MouseMove) {
            // A move event has no button of its own, so the buttons held down are asked instead.
            if (!(mouse->buttons() & Qt::LeftButton))
                return false;
            move(mouse->position(), time);
        } else if (!left) {
            return false;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            release(mouse->position(), time);
        } else {
            // Qt sends a double click in place of the second press, so it has to start a press as
            // well.
            press(mouse->position(), time, event->type() == QEvent::MouseButtonDblClick);
        }
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *touch = static_cast<QTouchEvent *>(event);
        const qint64 time = qint64(touch->timestamp());
        QList<QPointF> down;
        // Lifted fingers are still listed in the event that reports them, so they are left out of
        // the count.
        for (const QEventPoint &point : touch->points()) {
            if (point.state() != QEventPoint::Released)
                down.append(point.position());
        }
        if (event->type() == QEvent::TouchCancel) {
            // A cancelled touch ends with neither a tap nor a fling; the camera stays where it had
            // got to.
            m_phase = Phase::idle;
        } else if (down.size() >= 2) {
            pinch(down);
        } else if (m_phase == Phase::pinching) {
            // Once two fingers were down, the map waits until every finger is lifted.
            if (down.isEmpty())
                m_phase = Phase::idle;
        } else if (!touch->points().isEmpty()) {
            const QEventPoint &point = touch->points().first();
            if (point.state() == QEventPoint::Pressed) {
                const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
                const bool second = m_lastTouchTap && time - m_lastTouchTap->time <= interval
                                    && QLineF(m_lastTouchTap->point, point.position()).length() <= doubleTapSlop;
                // The tap is forgotten once compared, so a third quick tap after a double tap
                // starts afresh.
                m_lastTouchTap.reset();
                press(point.position(), time, second);
            } else if (point.state() == QEventPoint::Released) {
                // This has to be read before release, which sets the phase back to idle.
                if (m_phase == Phase::pressed)
                    m_lastTouchTap = Sample{point.position(), time};
                release(point.position(), time);
            } else {
                move(point.position(), time);
            }
        }
        // Qt sends the later updates of a touch only to a widget that accepted its beginning.
        event->accept();
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!allows(MapGesture::scrollWheelZoom))
            return false;
        // One wheel notch is 120 units and gives 0.5 levels; a finer step of 60 gives 0.25.
        const double levels = wheel->angleDelta().y() / 120.0 * wheelZoomStep;
        // A purely sideways scroll gives 0 and leaves a running animation alone.
        if (levels != 0) {
            m_target.stopCamera();
            const MapCamera camera = m_target.currentCamera();
            m_target.moveCamera(camera.zoomedAround(wheel->position(), camera.zoom() + levels));
        }
        return true;
    }
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture || !allows(MapGesture::pinchZoom))
            return false;
        m_target.stopCamera();
        const MapCamera camera = m_target.currentCamera();
        // The gesture's value is a change of scale: 0.1 adds log2(1.1), about 0.14 levels. The
        // floor of 0.01 keeps log2 away from zero and negative numbers.
        m_target.moveCamera(
            camera.zoomedAround(gesture->position(), camera.zoom() + std::log2(std::max(1 + gesture->value(), 0.01))));
        return true;
    }
    default:
        return false;
    }
}

// Starts a press and stops any camera animation first, so that the saved camera is the one on
// screen and stays put under the finger.
void MapInput::press(const QPointF &point, qint64 time, bool second)
{
    m_target.stopCamera();
    m_start = point;
    m_startCamera = m_target.currentCamera();
    m_samples = {{point, time}};
    // With both double-tap gestures off, a second press is an ordinary one that can drag or tap.
    const bool doubleTap = allows(MapGesture::doubleTapZoom) || allows(MapGesture::doubleTapDragZoom);
    m_phase = second && doubleTap ? Phase::secondPress : Phase::pressed;
}

void MapInput::move(const QPointF &point, qint64 time)
{
    const QPointF offset = point - m_start;
    const bool beyondSlop = QLineF(m_start, point).length() > tapSlop;
    switch (m_phase) {
    case Phase::pressed:
        if (!beyondSlop || !allows(MapGesture::drag))
            return;
        // The fall-through applies the whole offset since the press at once, including the pixels
        // spent within the slop.
        m_phase = Phase::dragging;
        [[fallthrough]];
    case Phase::dragging:
        // Each move starts from the camera at the press, so neither rounding nor a stop at the
        // world's edge adds up over the drag.
        m_target.moveCamera(m_startCamera.pannedBy(offset));
        m_samples.append({point, time});
        m_samples.removeIf([time](const Sample &sample) { return time - sample.time > flingWindowMs; });
        return;
    case Phase::secondPress:
        // Only the vertical way counts here; a sideways move leaves the press able to end as a
        // double tap.
        if (!allows(MapGesture::doubleTapDragZoom) || std::abs(offset.y()) <= tapSlop)
            return;
        m_phase = Phase::zoomDragging;
        [[fallthrough]];
    case Phase::zoomDragging:
        // Dragging 100 pixels down adds one level and 50 pixels up takes off half, around the
        // point of the press.
        m_target.moveCamera(
            m_startCamera.zoomedAround(m_start, m_startCamera.zoom() + offset.y() / dragPixelsPerZoom));
        return;
    case Phase::idle:
    case Phase::pinching:
        return;
    }
}

void MapInput::release(const QPointF &point, qint64 time)
{
    // The phase is idle before the target is called, so a tap or animation begins with the press
    // already closed.
    const Phase phase = std::exchange(m_phase, Phase::idle);
    switch (phase) {
    case Phase::pressed:
        m_target.tap(point);
        return;
    case Phase::dragging:
        // The release counts as a sample, so the time a finger rested before lifting is part of
        // the measure.
        m_samples.append({point, time});
        if (allows(MapGesture::fling))
            fling(time);
        return;
    case Phase::secondPress:
        if (allows(MapGesture::doubleTapZoom)) {
            const MapCamera camera = m_target.currentCamera();
            m_target.animateCamera(camera.zoomedAround(point, camera.zoom() + 1), zoomTime, QEasingCurve::OutCubic);
        } else {
            m_target.tap(point);
        }
        return;
    case Phase::zoomDragging:
    case Phase::idle:
    case Phase::pinching:
        return;
    }
}

// Carries a drag on in the direction of its last samples, if they were fast enough.
void MapInput::fling(qint64 time)
{
    // After a rest longer than the window only the release is left, and one sample gives no speed.
    m_samples.removeIf([time](const Sample &sample) { return time - sample.time > flingWindowMs; });
    if (m_samples.size() < 2)
        return;
    // Samples with the same timestamp would lead to a division by zero below.
    const qint64 elapsed = m_samples.last().time - m_samples.first().time;
    if (elapsed <= 0)
        return;
    // 60 pixels in 100 ms make 600 pixels per second, which flings the map 600 * 0.3 = 180 pixels.
    const QPointF velocity = (m_samples.last().point - m_samples.first().point) * (1000.0 / double(elapsed));
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < flingMinSpeed)
        return;
    const MapCamera camera = m_target.currentCamera();
    const double longest = std::max(camera.size().width(), camera.size().height());
    // A very fast release goes no further than the widget's longer side.
    const double reach = std::min(speed * flingReach, longest);
    m_target.animateCamera(camera.pannedBy(velocity / speed * reach), flingTime, QEasingCurve::OutCubic);
}

// Follows the first two fingers that are down. The first call only records the start, and later
// calls move the camera relative to it.
void MapInput::pinch(const QList<QPointF> &points)
{
    const QPointF middle = (points[0] + points[1]) / 2;
    const double distance = QLineF(points[0], points[1]).length();
    // A drag or press under way is given up here, so it ends without a tap or a fling.
    if (m_phase != Phase::pinching) {
        m_target.stopCamera();
        m_phase = Phase::pinching;
        m_startCamera = m_target.currentCamera();
        m_pinchMiddle = middle;
        // At least one pixel, because later distances are divided by it.
        m_pinchDistance = std::max(distance, 1.0);
        return;
    }
    double zoom = m_startCamera.zoom();
    // Fingers going from 100 to 200 pixels apart add log2(2) = 1 level.
    if (allows(MapGesture::pinchZoom))
        zoom += std::log2(std::max(distance, 1.0) / m_pinchDistance);
    // Zooming around the starting middle comes first and panning second, so the place first
    // between the fingers follows their middle at the new scale.
    MapCamera camera = m_startCamera.zoomedAround(m_pinchMiddle, zoom);
    if (allows(MapGesture::pinchMove))
        camera = camera.pannedBy(middle - m_pinchMiddle);
    m_target.moveCamera(camera);
}

} // namespace platform::map
