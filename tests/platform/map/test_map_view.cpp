/*
 * Drives a real map widget with synthetic mouse, wheel, touchpad and touch input, and checks the
 * camera, signals and markers that result. The helpers at the top build gestures as stored
 * functions, so a table row can pair a gesture with the switched-on gesture set and a function
 * that computes the expected camera from the starting one. Before a test or table row runs, init()
 * makes a fresh 800 by 600 view centred on Athens at zoom 12, which is why fixed pixels such as
 * (400, 300) can stand for the centre. Tests set up their signal spies before the action they
 * count, and show the view before reading a laid-out camera. Cameras are compared with a small
 * tolerance, since they come from floating-point projections.
 */
#include "platform/map/map_view.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using namespace platform::map;

namespace {

using Drive = std::function<void(MapView &view)>;
using Expect = std::function<MapCamera(const MapCamera &start)>;

const LatLng athens{37.975, 23.735};

QPointingDevice *touchScreen()
{
    // Created on first use and then shared, so that the press, move and release events of a
    // gesture come from one and the same device.
    static QPointingDevice *device = QTest::createTouchDevice();
    return device;
}

bool sameCamera(const MapCamera &a, const MapCamera &b)
{
    // World coordinates do not depend on zoom; multiplied by the world's size they become pixels
    // at a's zoom. The tolerance is thus a millionth of a pixel on the screen, whatever the zoom.
    const QPointF offset = (a.worldCentre() - b.worldCentre()) * a.worldSize();
    return std::abs(a.zoom() - b.zoom()) < 1e-9 && std::hypot(offset.x(), offset.y()) < 1e-6;
}

QString describe(const MapCamera &camera)
{
    return QStringLiteral("(%1, %2) at %3")
        .arg(camera.centre().latitude, 0, 'f', 9)
        .arg(camera.centre().longitude, 0, 'f', 9)
        .arg(camera.zoom(), 0, 'f', 6);
}

// A drag from one point to another in even steps, a move every stepMs, let go releaseMs after the last.
Drive drag(QPoint from, QPoint to, int stepMs, int releaseMs)
{
    // Captures by copy, because the function runs long after the arguments of the data row are
    // gone.
    return [=](MapView &view) {
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        // Multiplying before dividing keeps the steps even: from 200 to 400 the moves land on 240,
        // 280, 320, 360 and 400. The delay passes before the move is sent.
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(&view, from + (to - from) * step / 5, stepMs);
        // The release comes at the point of the last move, so it adds no distance; its delay alone
        // decides whether the pointer counts as resting or as flinging.
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to, releaseMs);
    };
}

Drive wheel(QPointF at, int notches)
{
    return [=](MapView &view) {
        // Qt reports 120 units of angle for one notch of a common wheel. The pixel delta stays
        // empty, as it does for a plain mouse wheel.
        QWheelEvent event(at, view.mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
}

Drive touchpadPinch(QPointF at, double value)
{
    return [=](MapView &view) {
        // Sent by hand with two fingers; the same point serves as local and as scene position
        // because the view is its own window.
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  view.mapToGlobal(at), value, {});
        QApplication::sendEvent(&view, &event);
    };
}

Drive doubleClick(QPoint at)
{
    return [=](MapView &view) {
        // A full click first, then the double click, in the order a view receives them from a
        // user. The release is a step of its own, which lets doubleTapDrag() put moves before it.
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
    };
}

Drive doubleTapDrag(QPoint at, int down)
{
    return [=](MapView &view) {
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, at);
        // Half the way, then all of it: 100 down gives moves to 50 and 100 pixels below the start.
        QTest::mouseMove(&view, at + QPoint(0, down / 2), 10);
        QTest::mouseMove(&view, at + QPoint(0, down), 10);
        // The 300 ms of rest keep a fling out of the result in the row where this gesture acts as
        // a plain drag.
        QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(0, down), 300);
    };
}

// Two fingers from a and b, moved apart to twice their distance and along by the shift.
Drive pinch(QPoint a, QPoint b, QPoint shift)
{
    return [=](MapView &view) {
        // The fingers are placed relative to their middle, so spreading them leaves the middle
        // alone and the shift alone moves it.
        const QPoint middle = (a + b) / 2;
        // The temporary sequence sends its event when the statement ends. Both fingers must
        // therefore be chained in one statement to arrive as one two-finger event.
        QTest::touchEvent(&view, touchScreen()).press(0, a).press(1, b);
        // Halfway: with fingers at (300, 300) and (500, 300) and a shift of (60, 20), the first
        // goes to (250, 300) plus (30, 10), which is (280, 310).
        QTest::touchEvent(&view, touchScreen()).move(0, middle + (a - middle) * 3 / 2 + shift / 2).move(1, middle + (b - middle) * 3 / 2 + shift / 2);
        // The end: (260, 320) and (660, 320). The distance has grown from 200 to 400 pixels, one
        // zoom level, and the middle has moved from (400, 300) to (460, 320).
        QTest::touchEvent(&view, touchScreen()).move(0, middle + (a - middle) * 2 + shift).move(1, middle + (b - middle) * 2 + shift);
        QTest::touchEvent(&view, touchScreen()).release(0, middle + (a - middle) * 2 + shift).release(1, middle + (b - middle) * 2 + shift);
    };
}

Drive fingerDrag(QPoint from, QPoint to)
{
    return [=](MapView &view) {
        QTest::touchEvent(&view, touchScreen()).press(0, from);
        // An intermediate move at the midpoint, so that the drag is followed over more than one
        // step.
        QTest::touchEvent(&view, touchScreen()).move(0, (from + to) / 2);
        QTest::touchEvent(&view, touchScreen()).move(0, to);
        QTest::qWait(150); // resting before lifting: no fling
        QTest::touchEvent(&view, touchScreen()).release(0, to);
    };
}

Drive fingerDoubleTap(QPoint at)
{
    return [=](MapView &view) {
        // No wait between the taps, which keeps them close enough in time to count as a double
        // tap.
        for (int tap = 0; tap < 2; ++tap) {
            QTest::touchEvent(&view, touchScreen()).press(0, at);
            QTest::touchEvent(&view, touchScreen()).release(0, at);
        }
    };
}

MapMarker marker(const QString &id, const LatLng &point, bool selected = false)
{
    // Markers made here share one sprite key and size, 32 by 32 pixels. Tests that tap near a
    // marker rely on that size, and hoverTooltip() on the "Marker " text.
    return {id, point, {QStringLiteral("dot"), {32, 32}, 0}, QStringLiteral("Marker ") + id, selected};
}

// A place this many pixels from the centre of the camera.
LatLng offset(const MapCamera &camera, QPointF pixels)
{
    // Screen pixels count from the top left corner, so half the size is added first: in an 800 by
    // 600 camera, {10, 0} means pixel (410, 300).
    return camera.toLatLng(QPointF(camera.size().width(), camera.size().height()) / 2 + pixels);
}

QStringList shownIds(MapView &view)
{
    QStringList ids;
    // A cluster has an empty id and is written as its count, such as "(3)". The order of the view
    // is kept, so comparing the lists checks the order too.
    for (const ShownMarker &shown : view.shownMarkers())
        ids.append(shown.id.isEmpty() ? QStringLiteral("(%1)").arg(shown.count) : shown.id);
    return ids;
}

} // namespace

// Lets these types be stored in test table columns. The macro has to stand outside the unnamed
// namespace in which the first two are declared.
Q_DECLARE_METATYPE(Drive)
Q_DECLARE_METATYPE(Expect)
Q_DECLARE_METATYPE(platform::map::MapGestures)

class MapViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MapView> m_view;

    void showView()
    {
        // The camera gets its laid-out state by showing the view, so tests wait for the exposed
        // window before they send input or read the camera.
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Rounds to a whole pixel, as mouse clicks are sent at integer positions; a box centre may be
    // fractional.
    void tapAt(QPointF point) { QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, point.toPoint()); }

private Q_SLOTS:
    void initTestCase()
    {
        platform::ui::installKit();
        // With durations scaled to nothing, the camera can be compared directly after a gesture,
        // without waiting for a movement to play out.
        platform::ui::Durations::setScale(0);
        // Registers the touch device before the first view exists.
        touchScreen();
    }

    void init()
    {
        // A new view for every row keeps gestures, markers and camera of one from reaching the
        // next.
        m_view = std::make_unique<MapView>();
        m_view->resize(800, 600);
        m_view->jumpTo(athens, 12);
        // A plain ellipse stands in for real pictures, so the tests need no image files.
        // spritesPaintedOnce() replaces this painter with a counting one.
        m_view->setSpritePainter([](QPainter &painter, const QString &, const QSize &size) {
            painter.setBrush(Qt::darkCyan);
            painter.drawEllipse(QRect(QPoint(), size));
        });
    }
    void cleanup() { m_view.reset(); }

    // Each gesture moves the camera as it should, and not at all (or only as
    // the gestures left on do) when switched off.
    void gestures_data()
    {
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<MapGestures>("gestures");
        QTest::addColumn<Expect>("expect");
        const MapGestures all = allMapGestures;
        // The expectations are functions of the starting camera, as that is known only once the
        // view is shown. Rows wrap them in Expect because a table column takes exactly its
        // declared type, not a lambda.
        const auto same = [](const MapCamera &start) { return start; };
        const auto panned = [](QPointF by) { return [by](const MapCamera &start) { return start.pannedBy(by); }; };
        const auto zoomed = [](QPointF at, double levels) {
            return [at, levels](const MapCamera &start) { return start.zoomedAround(at, start.zoom() + levels); };
        };
        // Five moves of 40 pixels 10 ms apart: 4,000 px/s, which flings as far as the view is wide.
        QTest::newRow("drag") << drag({400, 300}, {500, 350}, 50, 300) << all << Expect(panned({100, 50}));
        // Clearing one flag from the full set shows that no other gesture steps in to move the
        // map.
        QTest::newRow("drag off") << drag({400, 300}, {500, 350}, 50, 300) << (all & ~MapGestures(MapGesture::drag))
                                  << Expect(same);
        // The drag itself moves the map by 200 pixels and the fling by the view's width of 800
        // more, 1,000 in all.
        QTest::newRow("fling") << drag({200, 300}, {400, 300}, 10, 10) << all << Expect(panned({200 + 800, 0}));
        QTest::newRow("fling off") << drag({200, 300}, {400, 300}, 10, 10) << (all & ~MapGestures(MapGesture::fling))
                                   << Expect(panned({200, 0}));
        // The same fast moves as in the fling, but 200 ms of rest before the release instead of
        // 10: the speed is forgotten.
        QTest::newRow("resting before release") << drag({200, 300}, {400, 300}, 10, 200) << all
                                                << Expect(panned({200, 0}));
        // One notch is half a level, and the place under the pointer stays where it is. Two
        // notches back give a whole level out.
        QTest::newRow("wheel") << wheel({200, 150}, 1) << all << Expect(zoomed({200, 150}, 0.5));
        QTest::newRow("wheel back") << wheel({600, 450}, -2) << all << Expect(zoomed({600, 450}, -1));
        QTest::newRow("wheel off") << wheel({200, 150}, 1) << (all & ~MapGestures(MapGesture::scrollWheelZoom))
                                   << Expect(same);
        QTest::newRow("touchpad pinch") << touchpadPinch({300, 200}, 1.0) << all << Expect(zoomed({300, 200}, 1));
        QTest::newRow("touchpad pinch off") << touchpadPinch({300, 200}, 1.0)
                                            << (all & ~MapGestures(MapGesture::pinchZoom)) << Expect(same);
        QTest::newRow("double click") << doubleClick({250, 400}) << all << Expect(zoomed({250, 400}, 1));
        QTest::newRow("double click off") << doubleClick({250, 400})
                                          << (all & ~MapGestures(MapGesture::doubleTapZoom)) << Expect(same);
        // Pulling down zooms in and pushing up zooms out, one level for 100 pixels, around the
        // point of the tap.
        QTest::newRow("double tap, drag down") << doubleTapDrag({250, 200}, 100) << all
                                               << Expect(zoomed({250, 200}, 1));
        QTest::newRow("double tap, drag up") << doubleTapDrag({250, 200}, -50) << all
                                             << Expect(zoomed({250, 200}, -0.5));
        // With both double tap gestures off, the held second press falls back to an ordinary drag,
        // and the map follows by 100 pixels.
        QTest::newRow("double tap drag off: a drag")
            << doubleTapDrag({250, 200}, 100)
            << (all & ~MapGestures(MapGesture::doubleTapDragZoom) & ~MapGestures(MapGesture::doubleTapZoom))
            << Expect(panned({0, 100}));
        QTest::newRow("pinch") << pinch({300, 300}, {500, 300}, {60, 20}) << all
                               << Expect([](const MapCamera &start) {
                                      // Zooming comes before panning: the shift is in pixels of
                                      // the final zoom. The other way round, (60, 20) would be
                                      // doubled to (120, 40).
                                      return start.zoomedAround({400, 300}, start.zoom() + 1).pannedBy({60, 20});
                                  });
        QTest::newRow("pinch without zoom") << pinch({300, 300}, {500, 300}, {60, 20})
                                            << (all & ~MapGestures(MapGesture::pinchZoom)) << Expect(panned({60, 20}));
        // The zoom is then anchored at the middle where the fingers started, (400, 300), however
        // far they travel.
        QTest::newRow("pinch without move") << pinch({300, 300}, {500, 300}, {60, 20})
                                            << (all & ~MapGestures(MapGesture::pinchMove))
                                            << Expect(zoomed({400, 300}, 1));
        QTest::newRow("finger drag") << fingerDrag({400, 300}, {340, 380}) << all << Expect(panned({-60, 80}));
        QTest::newRow("finger double tap") << fingerDoubleTap({300, 200}) << all << Expect(zoomed({300, 200}, 1));
        QTest::newRow("finger double tap off") << fingerDoubleTap({300, 200})
                                               << (all & ~MapGestures(MapGesture::doubleTapZoom)) << Expect(same);
        QTest::newRow("finger drag off") << fingerDrag({400, 300}, {340, 380})
                                         << (all & ~MapGestures(MapGesture::drag)) << Expect(same);
    }
    void gestures()
    {
        QFETCH(Drive, drive);
        QFETCH(MapGestures, gestures);
        QFETCH(Expect, expect);
        showView();
        m_view->setGestures(gestures);
        // Read after showing, so that it holds the laid-out size, and copied before the gesture
        // changes the view's camera.
        const MapCamera start = m_view->camera();
        drive(*m_view);
        QVERIFY2(sameCamera(m_view->camera(), expect(start)),
                 qPrintable(describe(m_view->camera()) + QStringLiteral(" instead of ") + describe(expect(start))));
    }

    // A tap on the map gives its place; the map's camera is announced once laid out and on every change.
    void tapsAndCameraSignals()
    {
        // Connected before the view is shown; a spy made later would miss the announcement that
        // comes with layout.
        QSignalSpy ready(m_view.get(), &MapView::ready);
        QSignalSpy changed(m_view.get(), &MapView::cameraChanged);
        QSignalSpy tapped(m_view.get(), &MapView::mapTapped);
        showView();
        QCOMPARE(ready.size(), 1);
        // The first layout counts as being ready, not as a change of camera.
        QCOMPARE(changed.size(), 0);
        tapAt({123, 456});
        QCOMPARE(tapped.size(), 1);
        const LatLng place = tapped.first().first().value<LatLng>();
        // The tap leaves the camera as it was, so the current one can turn the same pixel into the
        // expected place.
        const LatLng expected = m_view->camera().toLatLng({123, 456});
        QVERIFY(std::abs(place.latitude - expected.latitude) < 1e-12 && std::abs(place.longitude - expected.longitude) < 1e-12);
        m_view->jumpTo({40.64, 22.94}, 13);
        QCOMPARE(changed.size(), 1);
        // Jumping to where the camera already is stays silent, so listeners that answer a change
        // with a jump do not loop.
        m_view->jumpTo({40.64, 22.94}, 13);
        QCOMPARE(changed.size(), 1);
        // The camera includes the view's size, so resizing is a change, but the view does not
        // become ready a second time.
        m_view->resize(600, 600);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(ready.size(), 1);
    }

    // A transparent map shows what lies under it where no tile is.
    void transparentBackground()
    {
        QWidget under;
        under.resize(200, 100);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::magenta);
        under.setPalette(palette);
        under.setAutoFillBackground(true);
        // Owned by its parent, which deletes it at the end of the test. The shared view of the
        // other tests is not used here.
        auto *map = new MapView(&under);
        map->resize(200, 100);
        under.show();
        QVERIFY(QTest::qWaitForWindowExposed(&under));
        // By default the map paints its own background over the parent. Without this check, the
        // next one could pass with a map that never painted at all.
        QVERIFY(under.grab().toImage().pixelColor(100, 50) != QColor(Qt::magenta));
        map->setBackground(Qt::transparent);
        QCOMPARE(under.grab().toImage().pixelColor(100, 50), QColor(Qt::magenta));
    }

    // A box asked for before the widget is laid out is shown once it is.
    void fitBeforeLayout()
    {
        const LatLngBounds stops{37.90, 23.60, 38.10, 23.90};
        m_view->fitBounds(stops, 45);
        showView();
        // The expected camera is built by hand from the values init() sets, because the view's own
        // has already been fitted.
        QVERIFY(sameCamera(m_view->camera(), MapCamera(athens, 12, {800, 600}).fitted(stops, 45)));
    }

    void clusteringAt17()
    {
        showView();
        // The pair is 10 pixels apart at zoom 17, so close that it is the zoom limit and not the
        // distance that parts it at 17.01. At 16.2 the level is rounded up to 17.
        const QList<MapMarker> markers{marker("a", athens), marker("b", offset(MapCamera(athens, 17, {800, 600}), {10, 0}))};
        m_view->setClusteredMarkers(markers);
        m_view->jumpTo(athens, 17.0);
        QCOMPARE(shownIds(*m_view), QStringList{"(2)"});
        m_view->jumpTo(athens, 17.01);
        QCOMPARE(shownIds(*m_view), QStringList({"a", "b"}));
        m_view->jumpTo(athens, 16.2);
        QCOMPARE(shownIds(*m_view), QStringList{"(2)"});
    }

    // A tapped cluster zooms to its markers' bounds; one that zooming cannot
    // part fans out; a tap on the map folds it again.
    void clusterTaps()
    {
        showView();
        QSignalSpy markerTapped(m_view.get(), &MapView::markerTapped);
        QSignalSpy mapTapped(m_view.get(), &MapView::mapTapped);
        const MapCamera start = m_view->camera();
        // The box around these is 40 by 25 pixels at zoom 12. Growing it 20 times to the view's
        // width takes about 4.3 levels, which stays below the limit of 17.
        const QList<MapMarker> spread{marker("a", offset(start, {-20, 0})), marker("b", offset(start, {20, 10})),
                                      marker("c", offset(start, {0, -15}))};
        m_view->setClusteredMarkers(spread);
        QCOMPARE(shownIds(*m_view), QStringList{"(3)"});
        tapAt(m_view->shownMarkers().first().box.center());
        QVERIFY(sameCamera(m_view->camera(), start.fitted(LatLngBounds::around({spread[0].point, spread[1].point, spread[2].point}), 0, 17)));
        QCOMPARE(shownIds(*m_view), QStringList({"a", "b", "c"}));
        // Tapping a cluster is handled by the view and is not reported as a tap on a marker.
        QCOMPARE(markerTapped.size(), 0);

        // Three markers on one spot: the first tap zooms to the highest zoom, the second fans them out.
        m_view->jumpTo(athens, 14);
        const QList<MapMarker> together{marker("x", athens), marker("y", athens), marker("z", athens)};
        m_view->setClusteredMarkers(together);
        // The markers lie at the camera's centre, so the cluster is at (400, 300) before and after
        // the zoom.
        tapAt({400, 300});
        QCOMPARE(m_view->camera().zoom(), 17.0);
        QCOMPARE(shownIds(*m_view), QStringList{"(3)"});
        tapAt({400, 300});
        const QList<ShownMarker> fanned = m_view->shownMarkers();
        QCOMPARE(shownIds(*m_view), QStringList({"x", "y", "z"}));
        const QList<QPointF> offsets = fanOutOffsets(3);
        for (int i = 0; i < 3; ++i) {
            // The fan is laid around the cluster's place with the offsets of fanOutOffsets(), in
            // list order; a pixel of play allows for rounding.
            QVERIFY(fanned[i].fannedOut);
            QVERIFY(QLineF(fanned[i].box.center(), QPointF(400, 300) + offsets[i]).length() < 1);
        }
        tapAt(fanned[1].box.center().toPoint());
        QCOMPARE(markerTapped.size(), 1);
        QCOMPARE(markerTapped.first().first().toString(), QStringLiteral("y"));
        // None of the taps so far, on clusters or on a fanned marker, has leaked through to the
        // map.
        QCOMPARE(mapTapped.size(), 0);
        tapAt({100, 100});
        QCOMPARE(mapTapped.size(), 1);
        QCOMPARE(shownIds(*m_view), QStringList{"(3)"});

        // From nine markers on, a spiral.
        QList<MapMarker> many;
        for (int i = 0; i < 10; ++i)
            many.append(marker(QString::number(i), athens));
        m_view->setClusteredMarkers(many);
        // The camera is still at zoom 17, so there is nothing left to zoom and the first tap fans
        // out at once.
        tapAt({400, 300});
        const QList<ShownMarker> spiral = m_view->shownMarkers();
        QCOMPARE(spiral.size(), 10);
        for (int i = 1; i < 10; ++i) {
            QVERIFY(QLineF(spiral[i].box.center(), QPointF(400, 300)).length()
                    > QLineF(spiral[i - 1].box.center(), QPointF(400, 300)).length());
        }
        // Zooming within the level keeps the fan; to another level, folds it.
        m_view->jumpTo(athens, 16.5);
        // 16.5 rounds up to level 17, the one the fan was opened on.
        QCOMPARE(m_view->shownMarkers().size(), 10);
        // 15.5 rounds up to level 16, where the groups are different ones, so the fan cannot be
        // kept.
        m_view->jumpTo(athens, 15.5);
        QCOMPARE(shownIds(*m_view), QStringList{"(10)"});
    }

    // The topmost marker takes a tap: the one added later, the selected one
    // above all; the hit grid's cell edges change nothing.
    void overlappingMarkers_data()
    {
        QTest::addColumn<QPointF>("first");     // pixels from the centre
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<bool>("firstSelected");
        QTest::addColumn<QPointF>("tap");
        QTest::addColumn<QString>("tapped");
        // Markers reach 16 pixels to either side: the first covers -16 to 16 and the second -6 to
        // 26, so a tap at 5 hits both and one at -12 the first alone.
        QTest::newRow("later on top") << QPointF(0, 0) << QPointF(10, 0) << false << QPointF(5, 0) << "second";
        QTest::newRow("selected on top") << QPointF(0, 0) << QPointF(10, 0) << true << QPointF(5, 0) << "first";
        QTest::newRow("only the first there") << QPointF(0, 0) << QPointF(10, 0) << false << QPointF(-12, 0)
                                              << "first";
        // The centre is (400, 300); cells are 64 pixels: 384 and 448 are edges.
        QTest::newRow("across a cell edge") << QPointF(-20, 0) << QPointF(-10, 0) << false << QPointF(-17, 0)
                                            << "second";
        // The first covers 344 to 376 and the second 374 to 406, so the tap at 365 meets just the
        // first. In the row before, the tap at 383 lies left of the edge at 384 while the second
        // marker's centre, 390, lies right of it.
        QTest::newRow("across a cell edge, the first alone") << QPointF(-40, 0) << QPointF(-10, 0) << false
                                                             << QPointF(-35, 0) << "first";
        // 20 pixels below the centre is past the 16 that a marker reaches, so no signal is
        // expected, written as an empty id.
        QTest::newRow("beside both") << QPointF(0, 0) << QPointF(10, 0) << false << QPointF(0, 20) << "";
    }
    void overlappingMarkers()
    {
        QFETCH(QPointF, first);
        QFETCH(QPointF, second);
        QFETCH(bool, firstSelected);
        QFETCH(QPointF, tap);
        QFETCH(QString, tapped);
        showView();
        QSignalSpy spy(m_view.get(), &MapView::markerTapped);
        const MapCamera camera = m_view->camera();
        // List order is the stacking order, so "second" lies on top unless "first" is selected.
        m_view->setMarkers({marker("first", offset(camera, first), firstSelected), marker("second", offset(camera, second))});
        tapAt(QPointF(400, 300) + tap);
        QCOMPARE(spy.isEmpty() ? QString() : spy.first().first().toString(), tapped);
    }

    // The pointer resting on a marker shows its tooltip.
    void hoverTooltip()
    {
        showView();
        m_view->setMarkers({marker("a", athens)});
        // A move with no button held, which makes it hovering and not a drag. The point is 5
        // pixels right and 2 above the marker's centre.
        QMouseEvent move(QEvent::MouseMove, QPointF(405, 298), m_view->mapToGlobal(QPointF(405, 298)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &move);
        // Polls, as tooltips appear and vanish with a delay of their own.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Marker a"));
        QMouseEvent away(QEvent::MouseMove, QPointF(100, 100), m_view->mapToGlobal(QPointF(100, 100)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &away);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // The attribution opens and closes with its button; a source's link is
    // sent; taps on it never reach the map.
    void attribution()
    {
        showView();
        QSignalSpy links(m_view.get(), &MapView::attributionLinkActivated);
        QSignalSpy mapTapped(m_view.get(), &MapView::mapTapped);
        const QUrl licence(QStringLiteral("https://www.openstreetmap.org/copyright"));
        m_view->setAttribution({{QStringLiteral("© OpenStreetMap contributors"), licence},
                                {QStringLiteral("Businesses: Overture Maps Foundation"), {}}});
        // Distance from the view's bottom right corner to the middle of the button, the same in
        // both directions.
        const int edge = AttributionBadge::margin + AttributionBadge::buttonSize / 2;
        const QPoint button(800 - edge, 600 - edge);
        QVERIFY(!m_view->isAttributionExpanded());
        tapAt(button);
        QVERIFY(m_view->isAttributionExpanded());
        // The panel's lines sit above the button, the first at the top.
        QPoint line = button - QPoint(20, 14 + 2 * 20 - 6);
        // The point is 20 pixels left of and 48 above the button's middle, inside the first line;
        // the second line is 20 pixels further down.
        tapAt(line);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().first().toUrl(), licence);
        tapAt(line + QPoint(0, 20)); // the text without a link
        QCOMPARE(links.size(), 1);
        QCOMPARE(mapTapped.size(), 0);
        tapAt(button);
        QVERIFY(!m_view->isAttributionExpanded());
        // With the panel closed, the same spot belongs to the map again.
        tapAt(line);
        QCOMPARE(mapTapped.size(), 1);
        // Lifted, the button is higher up.
        m_view->setAttributionLift(30);
        tapAt(button - QPoint(0, 30));
        QVERIFY(m_view->isAttributionExpanded());
    }

    // Thousands of markers of a few kinds: each kind is painted once.
    void spritesPaintedOnce()
    {
        int painted = 0;
        m_view->setSpritePainter([&painted](QPainter &painter, const QString &key, const QSize &size) {
            ++painted;
            painter.setBrush(key == QStringLiteral("red") ? Qt::red : Qt::blue);
            painter.drawEllipse(QRect(QPoint(), size));
        });
        showView();
        QList<MapMarker> markers;
        for (int i = 0; i < 3000; ++i) {
            // Wraps the index so that offsets run from -350 to 349 and from -250 to 249, which
            // keeps the markers inside the 800 by 600 view.
            MapMarker made = marker(QString::number(i), offset(m_view->camera(), {double(i % 700) - 350, double(i % 500) - 250}));
            // Every third marker is blue and the rest red, so two keys are shared by 3,000
            // markers.
            made.sprite.key = i % 3 ? QStringLiteral("red") : QStringLiteral("blue");
            markers.append(made);
        }
        m_view->setMarkers(markers);
        m_view->grab();
        // Moves and zooms a little before painting again: the pictures must be kept across camera
        // changes, not just within one paint.
        m_view->jumpTo(offset(m_view->camera(), {5, 5}), 12.2);
        m_view->grab();
        QCOMPARE(painted, 2);
    }
};

TESSARO_TEST_MAIN(MapViewTest)
#include "test_map_view.moc"
