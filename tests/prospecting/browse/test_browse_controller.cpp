#include "prospecting/browse/browse_controller.h"
#include "prospecting/core/app_cache.h"
#include "prospecting/core/connection_errors.h"
#include "tests/prospecting/browse/browse_stand.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <functional>

using namespace Qt::StringLiterals;
using namespace prospecting;
using test_support::BackendStandIn;
using test_support::HttpStandIn;
using test_support::syncAwait;

using Edit = std::function<void(Filters &)>;
// Makes the function type known to Qt's meta-type system, so that a data row can carry an edit as
// a column and QFETCH can hand it back.
Q_DECLARE_METATYPE(Edit)
using Act = std::function<QCoro::Task<>(BrowseController &)>;
// Registered for the same reason as Edit; this one returns a task, so the test can await the
// change before it looks at the result.
Q_DECLARE_METATYPE(Act)

namespace {

// The rectangle is fixed and only the zoom varies. boxLoadsFollowTheZoom spells out these four
// coordinates in the request body it expects, so a change here must be made there too.
Bbox box(double zoom)
{
    return Bbox{37.9, 23.6, 38.1, 23.9, zoom};
}

// The closing part of a box request's expected body: the nine filter parameters at their defaults,
// save for the areas, which come in as ready JSON text. It is compared byte for byte, so the order
// of the keys matters, and it ends with the brace that the caller's text opened.
QByteArray nineParams(const QByteArray &areas)
{
    return R"("p_category_ids":[],"p_area_ids":)" + areas
        + R"(,"p_include_chains":false,"p_statuses":[],"p_callbacks":[],"p_web":[],"p_only_new":false,)"
          R"("p_tag_ids":[],"p_stages":[]})";
}

// One cluster per total, all at the same point, since only the totals matter to these tests:
// {1000, 500} gives two clusters that stand for 1500 businesses. An empty list gives an empty
// answer.
QJsonArray clustersOf(const QList<int> &totals)
{
    QJsonArray clusters;
    for (const int total : totals) {
        clusters.append(QJsonObject{{u"lat"_s, 38.0}, {u"lng"_s, 23.7}, {u"total"_s, total}, {u"client"_s, 0},
                                    {u"rejected"_s, 0}, {u"new_count"_s, 0}, {u"business_id"_s, QJsonValue()}});
    }
    return clusters;
}

// Ids in the order the query part holds its pins. The pin that mapPins() adds for a selection
// outside that list does not appear here.
QStringList pinIds(const BrowseController &controller)
{
    QStringList ids;
    for (const MapPin &pin : controller.query().pins())
        ids.append(pin.id);
    return ids;
}

// A server error with a JSON body of code and message, sent with status 500. The delay keeps the
// request open long enough for a test to look at the optimistic state, or to make a second write,
// before the refusal arrives.
HttpStandIn::Reply refusal(int delayMs)
{
    HttpStandIn::Reply reply = HttpStandIn::Reply::json(
        QJsonDocument(QJsonObject{{u"code"_s, u"XX000"_s}, {u"message"_s, u"boom"_s}}), 500);
    reply.delayMs = delayMs;
    return reply;
}

// A place service without a network: it notes each call in order, so a test can tell a search from
// a details request and see when the search was skipped.
class FakePlaces : public PlaceLookup
{
public:
    // What a search answers. Left empty, it stands for a search that found nothing.
    std::optional<QString> found;
    QStringList asked;

    QCoro::Task<std::optional<QString>> findPlaceId(QString name, std::optional<QString>, double, double) override
    {
        asked.append(u"find "_s + name);
        co_return found;
    }

    QCoro::Task<GoogleDetails> details(QString placeId) override
    {
        asked.append(u"details "_s + placeId);
        GoogleDetails details;
        // The id is put into the name, so that the result proves which place the details were
        // asked for.
        details.name = u"Google "_s + placeId;
        co_return details;
    }
};

// The part signals and the business changes that went out while it listened.
class Wakes
{
public:
    // Listens from construction on, so build it only after the start's own loads have answered;
    // whatever signalled earlier is not counted.
    explicit Wakes(BrowseController &controller)
    {
        const std::pair<QString, const BrowsePart *> parts[] = {
            {u"reference"_s, &controller.reference()}, {u"query"_s, &controller.query()},
            {u"selection"_s, &controller.selection()}, {u"writes"_s, &controller.writes()},
            {u"session"_s, &controller.callSession()}, {u"day"_s, &controller.day()},
            {u"connection"_s, &controller.connection()}};
        for (const auto &[name, part] : parts) {
            // The table's order is kept apart because the set of woken names has none; parts()
            // walks this list, which makes its result comparable with a fixed QStringList.
            m_order.append(name);
            // The name is copied into the lambda: the loop variable refers into a local array that
            // is gone by the time a signal arrives.
            QObject::connect(part, &BrowsePart::changed, &m_context, [this, name = name] { m_woken.insert(name); });
        }
        QObject::connect(&controller, &BrowseController::businessChanged, &m_context,
                         [this](const QString &id, const QStringList &fields) {
                             // Id and changed fields become one line, such as "b1: status", so
                             // that a data row can state the expected changes as plain strings.
                             // Repeated signals add repeated lines and would fail the comparison.
                             m_businesses.append(id + u": "_s + fields.join(u", "_s));
                         });
        QObject::connect(&controller, &BrowseController::changed, &m_context, [this] { ++m_everything; });
    }

    // The parts that signalled, in the controller's order.
    QStringList parts() const
    {
        QStringList woken;
        for (const QString &name : m_order) {
            if (m_woken.contains(name))
                woken.append(name);
        }
        return woken;
    }
    const QStringList &businesses() const { return m_businesses; }
    // How often the controller's own changed signal went out, as opposed to the signals of its
    // parts.
    int everything() const { return m_everything; }

private:
    // Receiver of all the connections made in the constructor. Their lambdas hold this, and Qt
    // drops the connections when the receiver is destroyed, so no signal can reach a Wakes that
    // has gone.
    QObject m_context;
    QStringList m_order;
    QSet<QString> m_woken;
    QStringList m_businesses;
    int m_everything = 0;
};

} // namespace

// The browse controller against the stand-in backend: start-up and its live
// channels, box loads by zoom, overlapping loads, optimistic writes with their
// roll-back and undo, live updates, and the small services around them.
class BrowseControllerTest : public QObject
{
    Q_OBJECT

private:
    // Lives for one test or one data row: init() builds it and cleanup() destroys it.
    std::unique_ptr<BrowseStand> m_stand;

    BrowseController &controller() { return *m_stand->controller; }
    BackendStandIn &backend() { return *m_stand->backend; }

    // Selects b1 (fetched by id) among the pins of a street-level box.
    void showB1()
    {
        // The common starting point of the write and live-update tests. When it returns, exactly
        // one box load has ended and, unless a test set another answer first, the pins are b1 then
        // b2. Tests lean on that order with pins().first() and last(), and on loadsEnded being 1.
        m_stand->start();
        Filters filters;
        filters.selectedId = u"b1"_s;
        controller().setFilters(filters);
        controller().query().setBbox(box(17));
        QTRY_COMPARE(m_stand->loadsEnded, 1);
        QTRY_VERIFY(controller().selection().selected().has_value());
    }

    // The team's status channels joined and not left again.
    int statusTopics() const
    {
        // Nets joins against leaves over the whole log: join, leave, join counts as 1, while two
        // joins with no leave between them count as 2, which is how a double subscription would
        // show.
        int open = 0;
        for (const QJsonObject &message : m_stand->backend->realtimeLog()) {
            if (message.value("topic"_L1) != u"realtime:business_status:t1"_s)
                continue;
            const QString event = message.value("event"_L1).toString();
            open += event == u"phx_join"_s ? 1 : event == u"phx_leave"_s ? -1 : 0;
        }
        return open;
    }

    // Counts from the creation of the stand, start-up calls included, so a test that wants the
    // effect of one step has to subtract an earlier count.
    int callsOf(const QString &procedure) const { return int(m_stand->backend->rpcCalls(procedure).size()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first: in test mode QStandardPaths answers with separate test folders, so the
        // recursive removal in init() cannot touch the user's real settings.
        QStandardPaths::setTestModeEnabled(true);
        AppCache::init();
    }

    void init()
    {
        // Emptied before the stand is built, so that nothing an earlier test left in this folder
        // is there when the new controller starts.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        m_stand = std::make_unique<BrowseStand>();
    }
    // Destroying the stand here, rather than with the test object, runs its waits for channel
    // leaves and background reads after each test, while the event loop can still serve them.
    void cleanup() { m_stand.reset(); }

    void startLoadsTheTeamAndSubscribes()
    {
        // The plain comparisons that follow hold as soon as start() returns; totals, reachability,
        // the day's figures and the channels arrive later and are therefore polled.
        m_stand->start();
        QVERIFY(controller().reference().ready());
        QCOMPARE(controller().reference().team()->me.id, u"m1"_s);
        QCOMPARE(controller().reference().myAreaIds(), QSet<QString>{u"A"_s});
        QCOMPARE(controller().reference().categories().size(), 2);
        QCOMPARE(controller().reference().tags().first().name, u"VIP"_s);
        QCOMPARE(controller().reference().scriptFor(u"c1"_s), u"Για φούρνους"_s);
        // Category c2 has no script of its own, so it gets the team's script whose category is
        // null; c1 has one, and that one wins.
        QCOMPARE(controller().reference().scriptFor(u"c2"_s), u"Καλημέρα"_s);
        QCOMPARE(controller().draftScopeId(), m_stand->userId() + u":t1"_s);
        QTRY_COMPARE(controller().query().total(), 3);
        QTRY_COMPARE(controller().connection().reachable(), true);
        QTRY_COMPARE(controller().day().myDay().value("goal"_L1).toInt(), 20);
        // Two topics in all, one of which is the status channel; statusTopics() then shows that it
        // was joined just once.
        QTRY_COMPARE(m_stand->backend->joinedTopics().size(), 2);
        QCOMPARE(statusTopics(), 1);
    }

    void overlappingStartsSubscribeOnce()
    {
        m_stand->start();
        QTRY_COMPARE(statusTopics(), 1);
        // Both starts are made before either is awaited, on a controller that is already
        // subscribed. Whatever joins and leaves they cause, a single status channel may remain at
        // the end.
        auto first = controller().init(Filters());
        auto second = controller().init(Filters());
        syncAwait(std::move(first));
        syncAwait(std::move(second));
        // Joins and leaves travel over the socket after the starts have ended, so a surplus one
        // needs this time to appear in the log.
        QTest::qWait(300);
        QCOMPARE(statusTopics(), 1);
        QCOMPARE(m_stand->backend->joinedTopics().size(), 2);
    }

    void aStartEndingAfterDisposalSubscribesNothing()
    {
        auto starting = controller().init(Filters());
        // Disposed while the start is still in flight. The start must then end without an
        // exception, since syncAwait would pass one on, and must neither join a channel nor mark
        // the reference data as ready.
        controller().dispose();
        syncAwait(std::move(starting));
        QTest::qWait(300);
        QVERIFY(m_stand->backend->realtimeLog().isEmpty());
        QVERIFY(!controller().reference().ready());
    }

    // The column named own holds the parameter that differs between the procedures, placed between
    // the box and the shared filters. The column shown names the one container that must be filled
    // afterwards.
    void boxLoadsFollowTheZoom_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QList<int>>("clusters");
        QTest::addColumn<QStringList>("procedures");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<QString>("shown");
        const QStringList pins{u"business_pins"_s};
        const QStringList clustersThenPins{u"business_clusters"_s, u"business_pins"_s};
        // Zoom 16 goes straight to pins, while the rows at 15.5 ask for clusters first.
        QTest::newRow("street zoom asks for pins") << false << false << 16.0 << QList<int>() << pins
                                                   << QByteArray(R"("p_limit":3000)") << u"pins"_s;
        // The totals are added up: 1000 + 500 = 1500 is still few enough to draw singly, so a
        // second call fetches the pins. The next row has 1000 + 501 = 1501 and stops after the
        // clusters. In both, zoom 15.5 is sent as the whole number 15.
        QTest::newRow("1500 in clusters become pins") << false << false << 15.5 << QList<int>{1000, 500}
                                                      << clustersThenPins << QByteArray(R"("p_zoom":15)") << u"pins"_s;
        QTest::newRow("1501 in clusters stay clusters")
            << false << false << 15.5 << QList<int>{1000, 501} << QStringList{u"business_clusters"_s}
            << QByteArray(R"("p_zoom":15)") << u"clusters"_s;
        // Zoom 9 on the map would be far below the pin level; the list ignores that and asks for
        // rows with the same limit of 3000 as the pins.
        QTest::newRow("list view asks for rows") << true << false << 9.0 << QList<int>()
                                                 << QStringList{u"businesses_in_bbox"_s}
                                                 << QByteArray(R"("p_limit":3000)") << u"rows"_s;
        QTest::newRow("only my areas") << false << true << 18.0 << QList<int>() << pins
                                       << QByteArray(R"("p_limit":3000)") << u"pins"_s;
    }

    void boxLoadsFollowTheZoom()
    {
        QFETCH(bool, list);
        QFETCH(bool, mine);
        QFETCH(double, zoom);
        QFETCH(QList<int>, clusters);
        QFETCH(QStringList, procedures);
        QFETCH(QByteArray, own);
        QFETCH(QString, shown);
        // Both answers are set for every row of data, whether needed or not; which procedures are
        // really called is checked below.
        m_stand->answer(u"business_clusters"_s, clustersOf(clusters));
        m_stand->answer(u"businesses_in_bbox"_s, QJsonArray{BrowseStand::businessRow(u"b9"_s)});
        Filters filters;
        filters.view = list ? ViewMode::list : ViewMode::map;
        filters.mine = mine;
        m_stand->start(filters);
        controller().query().setBbox(box(zoom));
        QTRY_COMPARE(m_stand->loadsEnded, 1);

        // Collected procedure by procedure, not by time of arrival. The comparison therefore shows
        // which procedures were called and how often, and the expected lists must follow the order
        // of this loop.
        QStringList called;
        for (const QString &procedure : {u"business_clusters"_s, u"business_pins"_s, u"businesses_in_bbox"_s}) {
            for (const auto &call : backend().rpcCalls(procedure))
                called.append(call.name);
        }
        QCOMPARE(called, procedures);
        // With only the member's own areas wanted, the assigned area A is widened to its child A1.
        // Area B, assigned to nobody, stays out.
        const QByteArray areas = mine ? R"(["A","A1"])" : "[]";
        const QByteArray body = backend().rpcCalls(procedures.first()).first().body;
        // Compared as raw text, so a renamed, missing, extra or reordered parameter fails here.
        // Only the first call is looked at; for the 1500 case that is the cluster call.
        QCOMPARE(body, R"({"p_min_lat":37.9,"p_min_lng":23.6,"p_max_lat":38.1,"p_max_lng":23.9,)" + own + ","
                           + nineParams(areas));
        // Three comparisons that together demand exactly one filled container: pins, clusters or
        // rows, whichever the data row names.
        QCOMPARE(controller().query().pins().isEmpty(), shown != u"pins"_s);
        QCOMPARE(controller().query().clusters().isEmpty(), shown != u"clusters"_s);
        QCOMPARE(controller().query().rows().isEmpty(), shown != u"rows"_s);
        QVERIFY(!controller().query().loading());
        QCOMPARE(controller().query().error(), std::nullopt);
    }

    void boxChangesSettleIntoOneLoad()
    {
        m_stand->start();
        // Ten changes 25 ms apart last about 250 ms, well over the settling time of 100 ms, though
        // each gap is shorter than it. A single load is possible only if every change starts the
        // wait anew; a wait counted from the first change would have loaded in mid-loop.
        for (int i = 0; i < 10; ++i) {
            controller().query().setBbox(box(17 + i * 0.01));
            QTest::qWait(25);
        }
        QTRY_COMPARE(m_stand->loadsEnded, 1);
        // Twice the settling time, so that a second load still waiting would have gone out before
        // the calls are counted.
        QTest::qWait(200);
        QCOMPARE(backend().rpcCalls(u"business_pins"_s).size(), 1);
        QVERIFY(backend().rpcCalls(u"business_pins"_s).first().body.contains(R"("p_min_lat":37.9)"));
    }

    void overlappingLoadsKeepTheNewest()
    {
        m_stand->start();
        HttpStandIn::Reply slow
            = HttpStandIn::Reply::json(QJsonDocument(QJsonArray{BrowseStand::pinRow(u"old"_s)}));
        // Slow enough that the second load can settle (100 ms) and be answered first.
        slow.delayMs = 400;
        backend().replyOnce("POST", "/rest/v1/rpc/business_pins", slow);
        controller().query().setBbox(box(17));
        // The second box may only be set once the first load is under way. Otherwise the two would
        // settle into one load and nothing would overlap.
        QTRY_VERIFY(controller().query().loading());
        m_stand->answer(u"business_pins"_s, QJsonArray{BrowseStand::pinRow(u"new"_s)});
        controller().query().setBbox(box(18));
        QTRY_COMPARE(pinIds(controller()), QStringList{u"new"_s});
        QVERIFY(!controller().query().loading());
        QTest::qWait(500); // the older answer has come and gone
        QCOMPARE(pinIds(controller()), QStringList{u"new"_s});
        // Loading stayed on from the first request until the newer answer, so it went off once for
        // two loads, and the late answer did not switch it again.
        QCOMPARE(m_stand->loadsEnded, 1);
    }

    void aStartWithoutTheBackendRunsFromTheCache()
    {
        m_stand->start(); // leaves categories and areas in the cache
        // One refused read is enough: the start falls back on the cache although the other tables
        // would still answer.
        backend().replyOnce("GET", "/rest/v1/categories", refusal(0));
        // A second controller on the same repository has no reference data in memory, so the two
        // categories and three areas it shows can only be those the first start stored.
        BrowseController offline(*m_stand->repository);
        syncAwait(offline.init(Filters()));
        QVERIFY(offline.reference().ready());
        QCOMPARE(offline.reference().categories().size(), 2);
        QCOMPARE(offline.reference().areas().size(), 3);
        QVERIFY(offline.query().error().has_value());
        // The team is not filled in after such a start, so code that runs then has to cope with an
        // empty team even though ready() is true.
        QVERIFY(!offline.reference().team().has_value());
    }

    void theViewIsSavedWithoutTheSelection()
    {
        m_stand->start();
        // Set before the filters, so that the view saved after the short delay holds both: the
        // place on the map from here and the location text from the filters.
        controller().query().setLastView(MapView{38.1, 23.7, 12.5});
        Filters filters;
        filters.mine = true;
        filters.selectedId = u"b1"_s;
        controller().setFilters(filters);
        QTRY_VERIFY(AppCache::lastView(m_stand->userId()).has_value());
        const AppCache::MapView saved = *AppCache::lastView(m_stand->userId());
        // Only the filter is in the saved location. The selection b1 was set in the same call and
        // must leave no trace in it.
        QCOMPARE(saved.location, u"/?mine=1"_s);
        QCOMPARE(saved.zoom, 12.5);
        QCOMPARE(saved.lat, 38.1);
    }

    // The numbers are the requests each edit may cause: fetches of the selected business, status
    // counts, and box loads of either kind.
    void aNewFilterReloadsOnlyWhatChanged_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("selections");
        QTest::addColumn<int>("counts");
        QTest::addColumn<int>("boxes");
        QTest::newRow("selection") << Edit([](Filters &f) { f.selectedId = u"b1"_s; }) << 1 << 0 << 0;
        QTest::newRow("view") << Edit([](Filters &f) { f.view = ViewMode::list; }) << 0 << 0 << 1;
        QTest::newRow("search") << Edit([](Filters &f) { f.onlyNew = true; }) << 0 << 1 << 1;
        // The edit does nothing, which leaves only the reordering that the test applies to every
        // row. It must cause no request at all.
        QTest::newRow("same search reordered") << Edit([](Filters &) {}) << 0 << 0 << 0;
    }

    void aNewFilterReloadsOnlyWhatChanged()
    {
        QFETCH(Edit, edit);
        m_stand->answer(u"businesses_in_bbox"_s, QJsonArray());
        Filters filters;
        filters.categoryIds = {u"c1"_s, u"c2"_s};
        m_stand->start(filters);
        controller().query().setBbox(box(17));
        QTRY_COMPARE(m_stand->loadsEnded, 1);
        QTRY_COMPARE(callsOf(u"status_counts"_s), 1);
        // Both procedures are added up because the edit to list view turns the next box load from
        // pins into rows.
        const auto boxes = [this] { return callsOf(u"business_pins"_s) + callsOf(u"businesses_in_bbox"_s); };
        const int before = boxes();
        // c1, c2 becomes c2, c1 in each data row, so the other rows also show that a mere change
        // of order adds nothing to their counts.
        filters.categoryIds = {u"c2"_s, u"c1"_s};
        edit(filters);
        controller().setFilters(filters);
        // Longer than the settling time of 100 ms, so a box load started by the new filter has
        // gone out by now.
        QTest::qWait(150);
        QTEST(callsOf(u"business_by_id"_s), "selections");
        // One count belongs to the start and is taken off; it was awaited above, so it cannot
        // arrive late and be mistaken for an effect of the edit.
        QTEST(callsOf(u"status_counts"_s) - 1, "counts");
        QTEST(boxes() - before, "boxes");
    }

    // The limit sent with the requests is 3000. An answer of exactly that length counts as capped,
    // since it cannot show whether more rows were left out; 2999 proves that the answer was
    // complete.
    void theRowCapIsReported_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("hit");
        QTest::newRow("3000 rows") << true << 3000 << true;
        QTest::newRow("2999 rows") << true << 2999 << false;
        QTest::newRow("3000 pins") << false << 3000 << true;
        QTest::newRow("2999 pins") << false << 2999 << false;
    }

    void theRowCapIsReported()
    {
        QFETCH(bool, list);
        QFETCH(int, shown);
        QJsonArray answer;
        for (int i = 0; i < shown; ++i)
            answer.append(list ? BrowseStand::businessRow(u"r%1"_s.arg(i)) : BrowseStand::pinRow(u"p%1"_s.arg(i)));
        m_stand->answer(list ? u"businesses_in_bbox"_s : u"business_pins"_s, answer);
        Filters filters;
        filters.view = list ? ViewMode::list : ViewMode::map;
        m_stand->start(filters);
        controller().query().setBbox(box(17));
        QTRY_COMPARE(m_stand->loadsEnded, 1);
        QTEST(controller().query().hitLimit(), "hit");
    }

    void clustersNeverHitTheCap()
    {
        // A single cluster of 5000 is above the 1500 at which clusters turn into pins, and above
        // the row cap as well. The cap applies to rows and pins received, not to the businesses a
        // cluster stands for.
        m_stand->answer(u"business_clusters"_s, clustersOf({5000}));
        m_stand->start();
        controller().query().setBbox(box(10));
        QTRY_COMPARE(m_stand->loadsEnded, 1);
        QCOMPARE(controller().query().clusters().size(), 1);
        QVERIFY(!controller().query().hitLimit());
    }

    void theSelectionIsAlwaysDrawn()
    {
        // The box answers b2 alone, while showB1() selects b1 by its id, so the selected business
        // is not among the loaded pins.
        m_stand->answer(u"business_pins"_s, QJsonArray{BrowseStand::pinRow(u"b2"_s)});
        showB1();
        const QList<MapPin> drawn = controller().mapPins();
        QCOMPARE(drawn.size(), 2);
        // The selection's pin is appended last and only to the list that is drawn; the query part
        // still holds the one pin it loaded.
        QCOMPARE(drawn.last().id, u"b1"_s);
        QCOMPARE(controller().query().pins().size(), 1);
    }

    void aLiveRowOutsideTheViewReloadsTheClusters()
    {
        m_stand->answer(u"business_clusters"_s, clustersOf({5000}));
        m_stand->start();
        // The channel has to be joined before the row is written, or the change would go out with
        // nobody listening.
        QTRY_COMPARE(statusTopics(), 1);
        controller().query().setBbox(box(10));
        QTRY_COMPARE(m_stand->loadsEnded, 1);
        // Taken after the first box load, so that the check below sees only the count caused by
        // the live row.
        const int counted = callsOf(u"status_counts"_s);
        // b9 is neither selected nor among any pins, so nothing on the screen can be corrected in
        // place. The clusters carry sums, and only a fresh load can bring them up to date.
        backend().writeRow(u"business_status"_s,
                           {{u"business_id"_s, u"b9"_s}, {u"team_id"_s, u"t1"_s}, {u"status"_s, u"client"_s}});
        QTRY_COMPARE(m_stand->loadsEnded, 2);
        QCOMPARE(callsOf(u"business_clusters"_s), 2);
        QCOMPARE(callsOf(u"status_counts"_s), counted + 1);
    }

    void aRetryStartsAgainOnlyWhenTeamDataChanged()
    {
        m_stand->start();
        // Reads of the categories table serve as the mark of a full start, as each start that
        // reaches the backend reads it.
        const auto categoryReads = [this] {
            int reads = 0;
            for (const auto &request : m_stand->restRequests())
                reads += request.path == "/rest/v1/categories" ? 1 : 0;
            return reads;
        };
        QCOMPARE(categoryReads(), 1);
        syncAwait(controller().retryConnection());
        QCOMPARE(categoryReads(), 1);
        // markDirty() reports that the mark was taken. The next retry then runs the start again
        // and clears the mark, while the retry before it, with clean data, left the tables alone.
        QVERIFY(controller().reference().markDirty());
        syncAwait(controller().retryConnection());
        QCOMPARE(categoryReads(), 2);
        QVERIFY(!controller().reference().dirty());
    }

    void aRefusedWriteRollsBack()
    {
        showB1();
        backend().replyOnce("POST", "/rest/v1/business_status", refusal(200));
        // Not awaited yet: the refusal is 200 ms away, so the next two lines see the new status
        // that was put on the screen before the server had answered.
        auto writing = controller().setStatus(u"b1"_s, LeadStatus::client);
        QCOMPARE(controller().selection().selected()->status, LeadStatus::client);
        QCOMPARE(controller().query().pins().first().status, LeadStatus::client);
        QVERIFY_THROWS_EXCEPTION(platform::AppError, syncAwait(std::move(writing)));
        // Selection and pin hold the status separately, so both must return to open. The error
        // stays visible, and a write that failed leaves nothing to undo.
        QCOMPARE(controller().selection().selected()->status, LeadStatus::open);
        QCOMPARE(controller().query().pins().first().status, LeadStatus::open);
        QVERIFY(controller().query().error().has_value());
        QVERIFY(!controller().writes().lastChange().has_value());
    }

    // In the first row both writes set the status, and the second value must stand after the first
    // is refused. In the second row the refused status falls back to open, while the contact name
    // from the other write stays.
    void writesToOneBusinessEndAsTheServerHasThem_data()
    {
        QTest::addColumn<QString>("firstKey");
        QTest::addColumn<QString>("firstValue");
        QTest::addColumn<QString>("secondKey");
        QTest::addColumn<QString>("secondValue");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QJsonValue>("contact");
        QTest::newRow("the same field") << u"status"_s << u"client"_s << u"status"_s << u"rejected"_s
                                        << u"rejected"_s << QJsonValue();
        QTest::newRow("another field") << u"status"_s << u"client"_s << u"contact_name"_s << u"Νίκος"_s << u"open"_s
                                       << QJsonValue(u"Νίκος"_s);
    }

    void writesToOneBusinessEndAsTheServerHasThem()
    {
        QFETCH(QString, firstKey);
        QFETCH(QString, firstValue);
        QFETCH(QString, secondKey);
        QFETCH(QString, secondValue);
        showB1();
        // No live rows: the controller alone must get the screen right.
        backend().setRealtimeDown(true);
        backend().dropRealtime();
        // The first write is refused late, after the second was made.
        backend().replyOnce("POST", "/rest/v1/business_status", refusal(300));
        // Both writes are made before either is awaited, so the second change is on the screen
        // when the first is refused. Restoring a full copy of the business from before the first
        // write would wipe out the second.
        auto first = controller().updateStatus(u"b1"_s, {{firstKey, firstValue}});
        auto second = controller().updateStatus(u"b1"_s, {{secondKey, secondValue}});
        QVERIFY_THROWS_EXCEPTION(platform::AppError, syncAwait(std::move(first)));
        syncAwait(std::move(second));

        const Business shown = *controller().selection().selected();
        QTEST(leadStatus::name(shown.status), "status");
        QFETCH(QJsonValue, contact);
        // A null in the data row means that no contact name is expected, which the business
        // expresses as an empty optional.
        QCOMPARE(shown.contactName, contact.isNull() ? std::nullopt : std::optional(contact.toString()));
        const QList<QJsonObject> stored = backend().rows(u"business_status"_s);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().value(secondKey).toString(), secondValue);
        // When the fields differ, the stored row must lack the refused one altogether: the second
        // write sends its own field and does not carry the first one along.
        if (firstKey != secondKey)
            QVERIFY(!stored.first().contains(firstKey));
        QCOMPARE(controller().query().pins().first().status, shown.status);
    }

    // How the first write ends must make no difference to the second, so both endings are run
    // through the same steps.
    void aSecondWriteWaitsForTheFirst_data()
    {
        QTest::addColumn<bool>("firstRefused");
        QTest::newRow("the first refused") << true;
        QTest::newRow("the first taken") << false;
    }

    // The second write to a business goes out only once the first has ended,
    // and the first one's end never undoes what the second shows.
    void aSecondWriteWaitsForTheFirst()
    {
        QFETCH(bool, firstRefused);
        showB1();
        backend().setRealtimeDown(true);
        backend().dropRealtime();
        HttpStandIn &server = backend().http();
        // Requests to this path are now parked until release(), which lets the test look at the
        // screen at each stage without depending on delays.
        server.hold("POST", "/rest/v1/business_status");
        // Meant for one request only: the first write takes the refusal, and the second gets the
        // backend's normal handling.
        if (firstRefused)
            backend().replyOnce("POST", "/rest/v1/business_status", refusal(0));
        auto first = controller().updateStatus(u"b1"_s, {{u"status"_s, u"client"_s}});
        auto second = controller().updateStatus(u"b1"_s, {{u"status"_s, u"rejected"_s}});
        QTRY_COMPARE(server.heldCount(), 1);
        // Time for a second request to arrive, had it gone out.
        QTest::qWait(150);
        QCOMPARE(server.heldCount(), 1);
        QCOMPARE(controller().selection().selected()->status, LeadStatus::rejected);

        // Lets the first write's request through; the second write's request may appear only after
        // that.
        QVERIFY(server.release());
        if (firstRefused)
            QVERIFY_THROWS_EXCEPTION(platform::AppError, syncAwait(std::move(first)));
        else
            syncAwait(std::move(first));
        // The second is still unanswered: the screen keeps showing it.
        QCOMPARE(controller().selection().selected()->status, LeadStatus::rejected);
        // The held count is back at one: the first request has left and the second has now
        // arrived.
        QTRY_COMPARE(server.heldCount(), 1);
        // Nothing is stored yet if the first write was refused, and one row if it was taken. In
        // both cases the second is still held and has not reached the table.
        QCOMPARE(backend().rows(u"business_status"_s).size(), firstRefused ? 0 : 1);
        QVERIFY(server.release());
        syncAwait(std::move(second));

        QCOMPARE(controller().selection().selected()->status, LeadStatus::rejected);
        QCOMPARE(controller().query().pins().first().status, LeadStatus::rejected);
        const QList<QJsonObject> stored = backend().rows(u"business_status"_s);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().value("status"_L1).toString(), u"rejected"_s);
    }

    // The server decides whether an undo still applies, and its answer of true or false is set
    // directly here.
    void undoRestoresTheLastTrackedChange_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::newRow("restored") << true;
        QTest::newRow("changed meanwhile") << false;
    }

    void undoRestoresTheLastTrackedChange()
    {
        QFETCH(bool, restored);
        showB1();
        syncAwait(controller().setStatus(u"b1"_s, LeadStatus::client));
        QVERIFY(controller().writes().lastChange().has_value());
        // Calls and tags are never undone and leave the record in place.
        syncAwait(controller().logCall(u"b1"_s));
        syncAwait(controller().toggleTag(u"b1"_s, u"g1"_s));
        QCOMPARE(controller().selection().selected()->tagIds, QSet<QString>{u"g1"_s});
        QCOMPARE(controller().writes().lastChange()->expected, (platform::OrderedMembers{{u"status"_s, u"client"_s}}));

        // False stands for a row that no longer holds the expected values, so the server left it
        // as it was.
        m_stand->answer(u"undo_business_change"_s, restored);
        const int pinLoads = int(backend().rpcCalls(u"business_pins"_s).size());
        QCOMPARE(syncAwait(controller().undoLastChange()), restored);
        // The request carries the values the change wrote and those from before it, so the server
        // can compare before it restores: it expects client and would put back open.
        QCOMPARE(backend().rpcCalls(u"undo_business_change"_s).first().body,
                 QByteArray(R"({"p_id":"b1","p_team":"t1","p_expected":{"status":"client"},)"
                            R"("p_before":{"status":"open"}})"));
        // The record is used up by either answer, which is why a further undo at the end of the
        // test returns false.
        QVERIFY(!controller().writes().lastChange().has_value());
        QVERIFY(!controller().writes().undoing());
        // The stand-in's business_by_id answers the business as open.
        QCOMPARE(controller().selection().selected()->status, restored ? LeadStatus::open : LeadStatus::client);
        // A successful undo loads the box once more; a refused one changes nothing and loads
        // nothing.
        QTRY_COMPARE(backend().rpcCalls(u"business_pins"_s).size(), pinLoads + (restored ? 1 : 0));
        QVERIFY(!syncAwait(controller().undoLastChange()));
    }

    void aNoteChangeReplacesTheUndoRecord()
    {
        showB1();
        syncAwait(controller().setStatus(u"b1"_s, LeadStatus::client));
        // The tags travel in the same write as the note but stay out of the undo record, which
        // keeps just the note.
        syncAwait(controller().updateStatus(u"b1"_s, {{u"notes"_s, u"πέρασε"_s}, {u"tag_ids"_s, QJsonArray()}}));
        QCOMPARE(controller().writes().lastChange()->expected,
                 (platform::OrderedMembers{{u"notes"_s, u"πέρασε"_s}}));
        // b1 had no note before, and the record says so with a null, so an undo clears the field
        // instead of leaving it alone. The earlier status change can no longer be undone, as only
        // the latest record is kept.
        QCOMPARE(controller().writes().lastChange()->before, (platform::OrderedMembers{{u"notes"_s, QJsonValue()}}));
    }

    void liveRowsUpdateWhatIsShown()
    {
        showB1();
        QTRY_COMPARE(statusTopics(), 1);
        backend().writeRow(u"business_status"_s, {{u"business_id"_s, u"b1"_s},
                                                 {u"team_id"_s, u"t1"_s},
                                                 {u"status"_s, u"client"_s},
                                                 {u"notes"_s, u"από αλλού"_s}});
        // The note is polled first because it arrives with the live row; status and pin come from
        // the same row and can then be compared at once.
        QTRY_COMPARE(controller().selection().selected()->notes, u"από αλλού"_s);
        QCOMPARE(controller().selection().selected()->status, LeadStatus::client);
        QCOMPARE(controller().query().pins().first().status, LeadStatus::client);

        // A business shown only as a pin changes colour without a box load.
        backend().writeRow(u"business_status"_s,
                           {{u"business_id"_s, u"b2"_s}, {u"team_id"_s, u"t1"_s}, {u"status"_s, u"rejected"_s}});
        QTRY_COMPARE(controller().query().pins().last().status, LeadStatus::rejected);

        // A hidden business leaves both the selection and the pins.
        backend().writeRow(u"business_status"_s,
                           {{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"hidden"_s, true}});
        QTRY_VERIFY(!controller().selection().selected().has_value());
        QCOMPARE(pinIds(controller()), QStringList{u"b2"_s});
        // One call in all, the one from showB1(): live rows for businesses on the screen are
        // applied in place, unlike the row for an unseen business over clusters.
        QCOMPARE(backend().rpcCalls(u"business_pins"_s).size(), 1);
    }

    void reportsRemoveOnlyClosedAndDuplicates()
    {
        showB1();
        // A wrong location still describes a business that exists, so it stays selected; the
        // report of a closed one takes it out of the selection and the pins.
        syncAwait(controller().report(u"b1"_s, ReportKind::wrongLocation, u"λίγο πιο κάτω"_s));
        QVERIFY(controller().selection().selected().has_value());
        syncAwait(controller().report(u"b1"_s, ReportKind::closed, QString()));
        QVERIFY(!controller().selection().selected().has_value());
        QCOMPARE(pinIds(controller()), QStringList{u"b2"_s});
        QCOMPARE(backend().rows(u"business_reports"_s).last().value("kind"_L1).toString(), u"closed"_s);
    }

    void googleLookupFindsAndKeepsThePlace()
    {
        m_stand->start();
        m_stand->answer(u"register_google_lookup"_s, 7);
        m_stand->answer(u"set_google_place_id"_s, QJsonValue());
        FakePlaces places;
        places.found = u"gp1"_s;
        // Nothing is selected yet, so the lookup fails before it is registered, and the check
        // after it shows that the failure used up no lookup.
        QCOMPARE(test_support::failureOf(controller().googleDetails(places, u"b1"_s)),
                 u"Η επιχείρηση δεν είναι φορτωμένη"_s);
        QVERIFY(backend().rpcCalls(u"register_google_lookup"_s).isEmpty());

        Filters filters;
        filters.selectedId = u"b1"_s;
        controller().setFilters(filters);
        QTRY_VERIFY(controller().selection().selected().has_value());
        // The full path: register the lookup (7 remain), search by name, store the place id found,
        // then ask for its details.
        const GoogleLookup found = syncAwait(controller().googleDetails(places, u"b1"_s));
        QCOMPARE(found.remaining, 7);
        QCOMPARE(found.details->name, std::optional<QString>(u"Google gp1"_s));
        QCOMPARE(controller().selection().selected()->googlePlaceId, u"gp1"_s);
        QCOMPARE(backend().rpcCalls(u"set_google_place_id"_s).first().body,
                 QByteArray(R"({"p_business_id":"b1","p_place_id":"gp1"})"));
        // Known from now on: no second search.
        syncAwait(controller().googleDetails(places, u"b1"_s));
        // One search and two details requests: the second lookup took the place id from the
        // selected business, where the first had put it.
        QCOMPARE(places.asked, (QStringList{u"find Φούρνος b1"_s, u"details gp1"_s, u"details gp1"_s}));
    }

    void tagsAreCreatedTrimmedAndSorted()
    {
        m_stand->start();
        // A name of blanks is empty once trimmed; it yields no tag and writes none, so the table
        // later holds just VIP and Apple.
        QCOMPARE(syncAwait(controller().createTag(u"   "_s, u"#FF0000"_s)), std::nullopt);
        const std::optional<TeamTag> made = syncAwait(controller().createTag(u" Apple "_s, u"#FF0000"_s));
        QCOMPARE(made->name, u"Apple"_s);
        QCOMPARE(backend().rows(u"team_tags"_s).size(), 2);
        QStringList names;
        for (const TeamTag &tag : controller().reference().tags())
            names.append(tag.name);
        // Apple was added after VIP but stands before it, so a new tag is put in its sorted place
        // and not at the end.
        QCOMPARE(names, (QStringList{u"Apple"_s, u"VIP"_s}));
    }

    void theTeamsInterestsLimitTheCategories()
    {
        // zz matches no known category. The visible list therefore holds c2 alone, whereas the
        // description counts the team's interests as they are, which makes 2.
        m_stand->answer(u"current_team_interests"_s, QJsonArray{u"zz"_s, u"c2"_s});
        m_stand->start();
        QCOMPARE(controller().reference().visibleCategories().size(), 1);
        QCOMPARE(controller().reference().visibleCategories().first().id, u"c2"_s);
        QVERIFY(controller().describeFilters().endsWith(u"Κατηγορίες ομάδας: 2"_s));
    }

    // Needs no start(), as a call session works on the list of stops it is given. An empty list
    // begins no session.
    void callSessionSteps()
    {
        controller().callSession().startSession({});
        QVERIFY(!controller().callSession().inSession());
        QCOMPARE(controller().callSession().sessionLabel(), QString());
        QList<MapSpot> stops;
        for (int i = 0; i < 12; ++i)
            stops.append(MapSpot{u"s%1"_s.arg(i), 38, 23});
        controller().callSession().startSession(stops);
        QCOMPARE(controller().callSession().sessionLabel(), u"1 / 12"_s);
        // An unknown id leaves the position alone; a known one moves to it. s10 has index 10 and
        // shows as 11 / 12, because the label counts from one.
        controller().callSession().syncSession(u"nowhere"_s);
        QCOMPARE(controller().callSession().sessionIndex(), 0);
        controller().callSession().syncSession(u"s10"_s);
        QCOMPARE(controller().callSession().sessionLabel(), u"11 / 12"_s);
        QCOMPARE(controller().callSession().nextInSession()->id, u"s11"_s);
        QVERIFY(!controller().callSession().hasNext());
        // Stepping past the last stop returns nothing and also ends the session.
        QCOMPARE(controller().callSession().nextInSession(), std::nullopt);
        QVERIFY(!controller().callSession().inSession());
        // Three stops have the indexes 0 to 2, so a start at 3 lies past the end and begins no
        // session.
        controller().callSession().startSession(stops.mid(0, 3), 3);
        QVERIFY(!controller().callSession().inSession());
    }

    void markReadTouchesOnlyTheUnread()
    {
        const QString user = m_stand->userId();
        const auto note = [&user](const QString &id, const QJsonValue &readAt) {
            return QJsonObject{{u"id"_s, id},          {u"user_id"_s, user},    {u"business_id"_s, u"b1"_s},
                               {u"business_name"_s, u"Φούρνος"_s}, {u"category"_s, u"c1"_s}, {u"area"_s, u"A"_s},
                               {u"lat"_s, 38.0},       {u"lng"_s, 23.7},        {u"created_at"_s, u"2025-03-01T10:00:00Z"_s},
                               {u"read_at"_s, readAt}};
        };
        const QJsonObject read = note(u"n1"_s, u"2025-03-02T10:00:00Z"_s);
        const QJsonObject unread = note(u"n2"_s, QJsonValue());
        // The rows go into the table as well as into the procedure's answer, because that answer
        // is fixed and is not read from the table.
        backend().writeRow(u"notifications"_s, read);
        backend().writeRow(u"notifications"_s, unread);
        m_stand->answer(u"my_notifications"_s, QJsonArray{read, unread});
        m_stand->start();
        QTRY_COMPARE(controller().day().unreadCount(), 1);
        syncAwait(controller().day().markRead({u"n1"_s, u"n2"_s}));
        QCOMPARE(controller().day().unreadCount(), 0);
        // Both ids were passed, yet n1 keeps the time at which it was first read. The comparison
        // is made in UTC so that the machine's time zone plays no part.
        QCOMPARE(controller().day().notifications().first().readAt->toUTC(),
                 QDateTime(QDate(2025, 3, 2), QTime(10, 0), QTimeZone::utc()));
    }

    void aFailedDayLoadKeepsTheFigures()
    {
        m_stand->start();
        QTRY_COMPARE(controller().day().myDay().value("goal"_L1).toInt(), 20);
        // Replaced only after the first figures have arrived, so there is something to keep. The
        // refresh must also swallow the error: syncAwait would throw it into the test.
        backend().onRpc(u"my_day"_s, [](const BackendStandIn::RpcCall &) {
            return BackendStandIn::RpcReply::error(500, u"XX000"_s, u"boom"_s);
        });
        syncAwait(controller().day().refreshDay());
        QCOMPARE(controller().day().myDay().value("goal"_L1).toInt(), 20);
    }

    void aSlowPingCountsAsUnreachable()
    {
        HttpStandIn::Reply slow = HttpStandIn::Reply::json(QJsonDocument(QJsonArray{true}));
        // A QJsonDocument holds an array or an object, so the bare value that the procedure
        // answers with is written over the body by hand.
        slow.body = "true";
        // Far beyond the stand's ping timeout of 300 ms, so the check gives up before the answer
        // arrives.
        slow.delayMs = 1000;
        backend().replyOnce("POST", "/rest/v1/rpc/database_ping", slow);
        auto first = controller().connection().checkConnection();
        // A check made while one is running returns without a request of its own. It has ended
        // when the first is still at work, and the count below finds a single ping.
        auto second = controller().connection().checkConnection();
        syncAwait(std::move(second));
        QVERIFY(controller().connection().checking());
        syncAwait(std::move(first));
        QCOMPARE(controller().connection().reachable(), false);
        QVERIFY(!controller().connection().checking());
        QCOMPARE(int(std::count_if(backend().http().requests().begin(), backend().http().requests().end(),
                                   [](const auto &request) { return request.path.endsWith("database_ping"); })),
                 1);
    }

    void aChangeWakesOnlyThePartsThatShowIt_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<Act>("change");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("businesses");
        // This runs before init() has built a stand, so the row is prepared here and the backend
        // is reached only when the change is carried out.
        const auto liveRow = [this](const QString &id, const QString &key, const QJsonValue &value) {
            const QJsonObject row{{u"business_id"_s, id}, {u"team_id"_s, u"t1"_s}, {key, value}};
            // The coroutine reads its captures from the function object, which must therefore
            // outlive the task; the test's local copy of the column does.
            return Act([this, row](BrowseController &) -> QCoro::Task<> {
                backend().writeRow(u"business_status"_s, row);
                co_return;
            });
        };
        QTest::newRow("live status of a business shown only as a pin")
            << true << liveRow(u"b2"_s, u"status"_s, u"rejected"_s) << QStringList{u"query"_s}
            << QStringList{u"b2: status"_s};
        QTest::newRow("live status of the selected business")
            << true << liveRow(u"b1"_s, u"status"_s, u"client"_s) << QStringList{u"query"_s, u"selection"_s}
            << QStringList{u"b1: status"_s};
        QTest::newRow("live row hiding the selected business")
            << true << liveRow(u"b1"_s, u"hidden"_s, true) << QStringList{u"query"_s, u"selection"_s}
            << QStringList{u"b1: hidden"_s};
        QTest::newRow("own status change")
            << false << Act([](BrowseController &c) { return c.setStatus(u"b1"_s, LeadStatus::client); })
            << QStringList{u"query"_s, u"selection"_s, u"writes"_s} << QStringList{u"b1: status"_s};
        // The callback date is not part of a pin, so the query part stays quiet, while the day
        // part, which deals with callbacks, wakes up.
        QTest::newRow("own callback date")
            << false << Act([](BrowseController &c) {
                   return c.updateStatus(u"b1"_s, {{u"callback_date"_s, u"2025-03-05T10:00:00.000Z"_s}});
               })
            << QStringList{u"selection"_s, u"writes"_s, u"day"_s} << QStringList{u"b1: callback_date"_s};
        // Tags make no undo record, so the writes part does not signal, unlike for the status
        // change above.
        QTest::newRow("own tag") << false << Act([](BrowseController &c) { return c.toggleTag(u"b1"_s, u"g1"_s); })
                                 << QStringList{u"selection"_s} << QStringList{u"b1: tag_ids"_s};
        // Favourites belong to the reference data, not to the business, hence no business change
        // is announced.
        QTest::newRow("favourite") << false
                                   << Act([](BrowseController &c) { return c.toggleFavorite(u"b1"_s); })
                                   << QStringList{u"reference"_s} << QStringList();
        QTest::newRow("call session") << false << Act([](BrowseController &c) -> QCoro::Task<> {
            c.callSession().startSession({MapSpot{u"b1"_s, 38, 23}});
            co_return;
        }) << QStringList{u"session"_s} << QStringList();
        QTest::newRow("focus request") << false << Act([](BrowseController &c) -> QCoro::Task<> {
            c.selection().focusOn(u"b2"_s, 38, 23);
            co_return;
        }) << QStringList{u"selection"_s} << QStringList();
        QTest::newRow("server check") << false
                                      << Act([](BrowseController &c) { return c.connection().checkConnection(); })
                                      << QStringList{u"connection"_s} << QStringList();
        // Marking the data as stale is only a note for the next retry. Nothing on the screen
        // changes, so neither the parts nor the controller may signal.
        QTest::newRow("team data changed elsewhere") << false << Act([](BrowseController &c) -> QCoro::Task<> {
            c.reference().markDirty();
            co_return;
        }) << QStringList() << QStringList();
    }

    void aChangeWakesOnlyThePartsThatShowIt()
    {
        QFETCH(bool, live);
        QFETCH(Act, change);
        showB1();
        QTRY_COMPARE(statusTopics(), 1);
        if (!live) {
            // The change alone, without its echo from the live channel.
            backend().setRealtimeDown(true);
            backend().dropRealtime();
        }
        // Wakes must not be built earlier, or late answers to the start would be counted as
        // effects of the change.
        QTest::qWait(300); // the start's own reads have all answered
        const Wakes wakes(controller());
        syncAwait(change(controller()));
        QTest::qWait(300); // and the reads the change started
        QTEST(wakes.parts(), "parts");
        QTEST(wakes.businesses(), "businesses");
        // The controller's own signal has to go out exactly when some part has signalled, and stay
        // silent when none has.
        QCOMPARE(wakes.everything() > 0, !wakes.parts().isEmpty());
    }

    void aPartSignalsOnceTheWholeStateAgrees()
    {
        showB1();
        QTRY_COMPARE(statusTopics(), 1);
        // The pins drawn as the pins' own signal goes out: a removed
        // selection must not come back as the selection's pin.
        QStringList drawn;
        // Reads the whole state from inside the signal, as a view would. If the pins signalled
        // before the selection was cleared, mapPins() would append b1 again and the list would be
        // b2, b1.
        connect(&controller().query(), &BrowsePart::changed, this, [this, &drawn] {
            drawn.clear();
            for (const MapPin &pin : controller().mapPins())
                drawn.append(pin.id);
        });
        backend().writeRow(u"business_status"_s,
                           {{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"hidden"_s, true}});
        QTRY_VERIFY(!controller().selection().selected().has_value());
        QCOMPARE(drawn, QStringList{u"b2"_s});
    }

    void describesTheFilterForTheExport()
    {
        m_stand->start();
        // With an empty filter the one thing worth telling is that chains are left out.
        QCOMPARE(controller().describeFilters(), u"Χωρίς αλυσίδες"_s);
        Filters filters;
        // Names appear in the filter's order, c2 before c1, and an id that matches no category is
        // dropped without a gap or a stray comma.
        filters.categoryIds = {u"c2"_s, u"nope"_s, u"c1"_s};
        filters.areaIds = {u"A"_s};
        filters.mine = filters.includeChains = true;
        filters.statuses = {LeadStatus::client};
        filters.callbacks = {CallbackFilter::today};
        filters.web = {WebStatus::dead};
        controller().setFilters(filters);
        // Each active part of the filter adds one piece, in a fixed order, joined by a middle dot.
        // The last piece is there in both cases, since chains are either included or left out.
        QCOMPARE(controller().describeFilters(),
                 u"Κατηγορίες: Καφετέρια, Φούρνος · Περιοχές: Περιοχή A · Μόνο οι περιοχές μου · Κατάσταση: Πελάτης"
                 u" · Επανακλήσεις/ραντεβού: Σήμερα · Ίντερνετ: Νεκρή ιστοσελίδα · Με αλυσίδες"_s);
    }
};

// The generated file included after this is needed because the Q_OBJECT class is declared in a
// source file, where its meta-object code has to be compiled along with it.
TESSARO_TEST_MAIN(BrowseControllerTest)
#include "test_browse_controller.moc"
