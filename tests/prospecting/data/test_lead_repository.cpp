#include "platform/backend/backend_errors.h"
#include "platform/backend/realtime_client.h"
#include "prospecting/data/row_reader.h"
#include "tests/prospecting/data/repository_stand.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <functional>

using namespace Qt::StringLiterals;
using namespace prospecting;
using platform::OrderedMembers;
using platform::RealtimeChannel;
using test_support::BackendStandIn;
using test_support::syncAwait;

namespace {

// South, west, north and east edges, then the zoom. The zoom has a fraction on purpose: 11.9 has
// to go out as 11, which tells cutting off from rounding to 12.
const Bbox athens{37.9, 23.6, 38.1, 23.9, 11.9};

// Two of the nine filter parameters, enough to see where they go.
const OrderedMembers filters{{u"p_category_ids"_s, QJsonArray{u"c1"_s}}, {u"p_only_new"_s, false}};

// Leaves out status, notes and callback date, so the tests that parse it also show that a business
// can be read without them. The name is built from the id, which keeps rows distinguishable.
QJsonObject businessRow(const QString &id)
{
    return QJsonObject{{u"id"_s, id},       {u"name"_s, u"Φούρνος "_s + id}, {u"category_id"_s, u"c1"_s},
                       {u"area_id"_s, u"a1"_s}, {u"lat"_s, 37.98},              {u"lng"_s, 23.72}};
}

// Ids are padded to six digits so that their order as text is also their numeric order. Reversed
// with a count of 3 gives b000002, b000001, b000000; the plain form starts at b000000.
QJsonArray numberedRows(int count, bool reversed)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const int n = reversed ? count - 1 - i : i;
        rows.append(QJsonObject{{u"id"_s, u"b%1"_s.arg(n, 6, 10, QLatin1Char('0'))}});
    }
    return rows;
}

} // namespace

// Map reads, the work on one business and the live channels of the lead
// repository against the stand-in backend: the requests on the wire and what
// their answers become.
class LeadRepositoryTest : public QObject
{
    Q_OBJECT

private:
    // Set only between init and cleanup, so it can be dereferenced in test functions but not in
    // the _data functions, which Qt Test calls outside that pair.
    std::unique_ptr<RepositoryStand> m_stand;

    // The reference belongs to the current stand and ends with it; do not keep it beyond one test.
    LeadRepository &repository() { return *m_stand->repository; }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row. The fresh stand
    // means the request records start empty, which is why tests can take the first recorded call
    // of a procedure as their own.
    void init() { m_stand = std::make_unique<RepositoryStand>(); }
    void cleanup() { m_stand.reset(); }

    // The four reads share one set of filters, but only three take a box. The expected key order
    // is not alphabetical, so a body built as a plain QJsonObject, which sorts its keys, would
    // fail here.
    void mapReadsSendTheBoxThenTheirOwnThenTheFilters()
    {
        m_stand->answer(u"business_pins"_s, jsonOf(R"([{"id":"b1","lat":37.9,"lng":23.7,"category_id":"c1",
                                                       "name":"Φούρνος","status":"client","is_new":true}])"));
        // A cluster of many businesses has a null business_id, and that null has to parse without
        // an error.
        m_stand->answer(u"business_clusters"_s, jsonOf(R"([{"lat":38,"lng":23.7,"total":40,"client":3,
                                                           "rejected":1,"new_count":2,"business_id":null}])"));
        m_stand->answer(u"businesses_in_bbox"_s, QJsonArray{businessRow(u"b1"_s), businessRow(u"b2"_s)});
        // The count 12.7 has to become 12: fractions are cut off, where rounding would give 13.
        m_stand->answer(u"status_counts"_s, jsonOf(R"({"open":12.7,"client":3})"));

        const QList<MapPin> pins = syncAwait(repository().pins(athens, filters));
        QCOMPARE(pins.size(), 1);
        QCOMPARE(pins.first().status, LeadStatus::client);
        QVERIFY(pins.first().isNew);
        const QList<MapCluster> clusters = syncAwait(repository().clusters(athens, filters));
        QCOMPARE(clusters.first().total, 40);
        QCOMPARE(syncAwait(repository().inBbox(athens, filters)).size(), 2);
        const QMap<QString, qint64> counts = syncAwait(repository().statusCounts(filters));
        QCOMPARE(counts, (QMap<QString, qint64>{{u"open"_s, 12}, {u"client"_s, 3}}));

        // The trailing comma lets the box be joined to the member that follows it. The pieces are
        // put together in the order of the wire: box, then limit or zoom, then filters.
        const QByteArray box = R"("p_min_lat":37.9,"p_min_lng":23.6,"p_max_lat":38.1,"p_max_lng":23.9,)";
        const QByteArray filtered = R"("p_category_ids":["c1"],"p_only_new":false})";
        QCOMPARE(m_stand->backend->rpcCalls(u"business_pins"_s).first().body, "{" + box + R"("p_limit":3000,)" + filtered);
        // Clusters send the zoom in the place where the pins and the business list send their
        // limit of 3000.
        QCOMPARE(m_stand->backend->rpcCalls(u"business_clusters"_s).first().body, "{" + box + R"("p_zoom":11,)" + filtered);
        QCOMPARE(m_stand->backend->rpcCalls(u"businesses_in_bbox"_s).first().body,
                 "{" + box + R"("p_limit":3000,)" + filtered);
        // The status counts have no box and no limit, so the filters alone make up the body.
        QCOMPARE(m_stand->backend->rpcCalls(u"status_counts"_s).first().body, "{" + filtered);
        // The pins were read first, so the first REST request is theirs. It stands for the others
        // in showing that a procedure call is a POST under rpc and carries a bearer token.
        const RepositoryStand::Request sent = m_stand->restRequests().first();
        QCOMPARE(sent.method, "POST");
        QCOMPARE(sent.path, "/rest/v1/rpc/business_pins");
        QVERIFY(sent.header("authorization").startsWith("Bearer "));
    }

    // Covers one read that parses a list of rows and one that parses an object, since a refusal
    // has to pass through both without turning into a parsing error.
    void refusalsReachTheCallerUnchanged()
    {
        for (const QString &procedure : {u"business_pins"_s, u"status_counts"_s}) {
            m_stand->backend->onRpc(procedure, [](const BackendStandIn::RpcCall &) {
                return BackendStandIn::RpcReply::error(403, u"42501"_s, u"permission denied"_s);
            });
        }
        const auto pins = test_support::errorOf<platform::RestError>(repository().pins(athens, filters));
        // A failed QVERIFY leaves the test function, so the accesses through pins below run only
        // when an error of the expected type was caught.
        QVERIFY(pins);
        QCOMPARE(pins->code(), u"42501"_s);
        QCOMPARE(pins->status(), 403);
        const auto counts = test_support::errorOf<platform::RestError>(repository().statusCounts(filters));
        QVERIFY(counts && counts->code() == u"42501"_s);
    }

    // Each row pairs a successful answer of the wrong shape with the read that receives it.
    void malformedAnswersFailTheRead_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<RepositoryCall>("call");
        // The lambdas are stored as RepositoryCall because Qt Test requires a streamed value to
        // have exactly the type its column was declared with. Waiting inside the lambda lets the
        // exception come out of the call itself.
        const RepositoryCall pins = [](LeadRepository &repository) { syncAwait(repository.pins(athens, {})); };
        const RepositoryCall counts = [](LeadRepository &repository) { syncAwait(repository.statusCounts({})); };
        const RepositoryCall agenda = [](LeadRepository &repository) { syncAwait(repository.todayAgenda()); };
        QTest::newRow("pins as an object") << u"business_pins"_s << jsonOf(R"({"id":"b1"})") << pins;
        QTest::newRow("pin latitude as text")
            << u"business_pins"_s << jsonOf(R"([{"id":"b1","lat":"37.9","lng":23.7,"category_id":"c","name":"n"}])")
            << pins;
        QTest::newRow("pin without name")
            << u"business_pins"_s << jsonOf(R"([{"id":"b1","lat":37.9,"lng":23.7,"category_id":"c"}])") << pins;
        // One bad element fails the whole list; the read does not skip it and return the rest.
        QTest::newRow("pin row not an object") << u"business_pins"_s << jsonOf(R"([7])") << pins;
        // Numbers are not read out of text: "12" fails, although the fractional number 12.7 is
        // accepted and cut to 12 by the same read.
        QTest::newRow("count as text") << u"status_counts"_s << jsonOf(R"({"open":"12"})") << counts;
        QTest::newRow("counts as a list") << u"status_counts"_s << jsonOf(R"([12])") << counts;
        QTest::newRow("agenda due not a date")
            << u"today_agenda"_s
            << jsonOf(R"([{"kind":"callback","due":"soon","business_id":"b","name":"n","category":"c","area":"a",
                          "lat":1,"lng":2}])")
            << agenda;
    }

    void malformedAnswersFailTheRead()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonValue, answer);
        QFETCH(RepositoryCall, call);
        m_stand->answer(procedure, answer);
        // The exception type matters: RowError means that the answer arrived but could not be
        // understood, as opposed to the RestError of a refused request.
        QVERIFY_THROWS_EXCEPTION(RowError, call(repository()));
    }

    // Each row holds a procedure, its answer, the call to make and the exact body expected. By
    // default a QCOMPARE that fails inside a row's lambda marks the test as failed but returns
    // from the lambda only.
    void proceduresSendTheirParameters_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<RepositoryCall>("call");
        QTest::addColumn<QByteArray>("body");
        // The query keeps its outer spaces and the ampersand, so nothing is trimmed or escaped on
        // the way, and the limit of 12 is added by the repository. The result row has just an id
        // and an unknown key, which shows that search results are not parsed as full businesses.
        QTest::newRow("search") << u"search_businesses"_s << jsonOf(R"([{"id":"b1","anything":1}])")
                                << RepositoryCall([](LeadRepository &r) {
                                       QCOMPARE(syncAwait(r.searchBusinesses(u" Φούρνος & Σία "_s)).size(), 1);
                                   })
                                << QByteArray(R"({"p_query":" Φούρνος & Σία ","p_limit":12})");
        QTest::newRow("history") << u"business_history"_s
                                 << jsonOf(R"([{"at":"2025-03-07T10:00:00Z","kind":"call","who":"Ana"}])")
                                 << RepositoryCall([](LeadRepository &r) {
                                        QCOMPARE(syncAwait(r.history(u"b1"_s)).first().who, u"Ana"_s);
                                    })
                                 << QByteArray(R"({"p_business_id":"b1"})");
        // A null answer counts as success for procedures from which the caller takes no result.
        QTest::newRow("do not call") << u"mark_do_not_call"_s << QJsonValue()
                                     << RepositoryCall([](LeadRepository &r) {
                                            syncAwait(r.markDoNotCall(u"b1"_s, u"ζήτησε"_s));
                                        })
                                     << QByteArray(R"({"p_business_id":"b1","p_reason":"ζήτησε"})");
        QTest::newRow("erase") << u"erase_business"_s << QJsonValue()
                               << RepositoryCall([](LeadRepository &r) { syncAwait(r.eraseBusiness(u"b1"_s, u"x"_s)); })
                               << QByteArray(R"({"p_business_id":"b1","p_reason":"x"})");
        QTest::newRow("place id") << u"set_google_place_id"_s << QJsonValue()
                                  << RepositoryCall([](LeadRepository &r) {
                                         syncAwait(r.saveGooglePlaceId(u"b1"_s, u"gp1"_s));
                                     })
                                  << QByteArray(R"({"p_business_id":"b1","p_place_id":"gp1"})");
        // The remaining lookups follow the same rule as the counts: 4.9 becomes 4, not 5.
        QTest::newRow("lookups left") << u"register_google_lookup"_s << QJsonValue(4.9)
                                      << RepositoryCall([](LeadRepository &r) {
                                             QCOMPARE(syncAwait(r.registerGoogleLookup(u"b1"_s)), 4);
                                         })
                                      << QByteArray(R"({"p_business_id":"b1"})");
        // A procedure without parameters still sends an empty JSON object rather than an empty
        // body.
        QTest::newRow("favorites") << u"my_favorite_businesses"_s << QJsonValue(QJsonArray{businessRow(u"b1"_s)})
                                   << RepositoryCall([](LeadRepository &r) {
                                          QCOMPARE(syncAwait(r.favorites()).first().id, u"b1"_s);
                                      })
                                   << QByteArray("{}");
        QTest::newRow("my day") << u"my_day"_s << jsonOf(R"({"calls":3})")
                                << RepositoryCall([](LeadRepository &r) {
                                       QCOMPARE(syncAwait(r.myDay()).value("calls"_L1).toInt(), 3);
                                   })
                                << QByteArray("{}");
        // The procedure answers with a list even for one id; the repository takes the row out of
        // it and returns an optional.
        QTest::newRow("business by id") << u"business_by_id"_s << QJsonValue(QJsonArray{businessRow(u"b7"_s)})
                                        << RepositoryCall([](LeadRepository &r) {
                                               QCOMPARE(syncAwait(r.businessById(u"b7"_s))->id, u"b7"_s);
                                           })
                                        << QByteArray(R"({"p_id":"b7"})");
        // An empty list means that the business does not exist. That is a normal result, nullopt,
        // and not a RowError.
        QTest::newRow("no such business") << u"business_by_id"_s << QJsonValue(QJsonArray())
                                          << RepositoryCall([](LeadRepository &r) {
                                                 QCOMPARE(syncAwait(r.businessById(u"nope"_s)), std::nullopt);
                                             })
                                          << QByteArray(R"({"p_id":"nope"})");
    }

    // No arguments are passed, so the columns of the current data row supply the procedure,
    // answer, call and body to check.
    void proceduresSendTheirParameters() { m_stand->checkProcedureRow(); }

    // In contrast to the reads, an answer of an unexpected type is no error here. Anything but the
    // JSON value true, even the text "true" or an object saying ok, is reported as not undone.
    void undoChangeIsTrueOnlyForTrue_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<bool>("undone");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("null") << QJsonValue() << false;
        QTest::newRow("object") << QJsonValue(QJsonObject{{u"ok"_s, true}}) << false;
        QTest::newRow("text") << QJsonValue(u"true"_s) << false;
    }

    void undoChangeIsTrueOnlyForTrue()
    {
        QFETCH(QJsonValue, answer);
        m_stand->answer(u"undo_business_change"_s, answer);
        // The third argument goes out as p_expected and the fourth as p_before. Both are built the
        // same way, so exchanging them would still compile; the body check below catches it. The
        // outer members keep their given order, while the keys inside p_before come out sorted,
        // notes ahead of status, and the null note is sent rather than dropped.
        const bool undone = syncAwait(repository().undoChange(
            u"b1"_s, u"t1"_s, {{u"status"_s, u"client"_s}}, {{u"status"_s, u"open"_s}, {u"notes"_s, QJsonValue()}}));
        QTEST(undone, "undone");
        QCOMPARE(m_stand->backend->rpcCalls(u"undo_business_change"_s).first().body,
                 QByteArray(R"({"p_id":"b1","p_team":"t1","p_expected":{"status":"client"},)"
                            R"("p_before":{"notes":null,"status":"open"}})"));
    }

    // Pages hold 5000 rows, and a page that is not full ends the read. For 12000 rows the pages
    // bring 5000, 5000 and 2000, so three requests suffice.
    void exportReadsStablePagesUpToTheCap_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<bool>("cut");
        QTest::newRow("three pages") << 12000 << QList<int>{0, 5000, 10000} << QList<int>{5000, 10000, 12000} << false;
        // A full page does not tell whether more follows, so 5000 rows need a second request at
        // offset 5000. It comes back empty, and the unchanged total is reported once more.
        QTest::newRow("one full page") << 5000 << QList<int>{0, 5000} << QList<int>{5000, 5000} << false;
        QTest::newRow("nothing") << 0 << QList<int>{0} << QList<int>{0} << false;
        QList<int> full;
        QList<int> counts;
        // Builds the ten full pages that reach the cap of 50000: offsets 0 to 45000 and running
        // totals 5000 to 50000.
        for (int page = 0; page < 10; ++page) {
            full.append(page * 5000);
            counts.append((page + 1) * 5000);
        }
        // After the tenth page one more request at offset 50000 asks whether anything is left. It
        // reports no progress, hence eleven offsets against ten totals. With 50000 rows it finds
        // nothing and the export is complete; with 50001 it finds one, which is not kept but sets
        // the cut.
        QTest::newRow("exactly the cap") << 50000 << full + QList<int>{50000} << counts << false;
        QTest::newRow("beyond the cap") << 50001 << full + QList<int>{50000} << counts << true;
    }

    void exportReadsStablePagesUpToTheCap()
    {
        QFETCH(int, available);
        // The backend's own order differs from the requested one.
        m_stand->answer(u"export_businesses"_s, numberedRows(available, true));
        // Collects what the progress callback receives, which is the total so far and not the size
        // of the page.
        QList<int> reported;
        const CappedRows exported
            = syncAwait(repository().exportRows(filters, [&reported](int count) { reported.append(count); }));
        QList<int> offsets;
        for (const auto &call : m_stand->backend->rpcCalls(u"export_businesses"_s)) {
            offsets.append(call.query.queryItemValue(u"offset"_s).toInt());
            // Offsets split the rows into separate pages only if each request asks for the same
            // order. The rows are stored in descending order, so without this parameter the id
            // check at the end would fail.
            QCOMPARE(call.query.queryItemValue(u"order"_s), u"id.asc"_s);
            // The filters are repeated unchanged on each page; order and offset travel in the
            // query, not in the body.
            QCOMPARE(call.body, QByteArray(R"({"p_category_ids":["c1"],"p_only_new":false})"));
        }
        QTEST(offsets, "offsets");
        QTEST(reported, "progress");
        QTEST(exported.cut, "cut");
        QCOMPARE(exported.rows.size(), std::min(available, LeadRepository::exportCap));
        // Neither repeated nor skipped.
        for (qsizetype i = 0; i < exported.rows.size(); ++i)
            QCOMPARE(exported.rows[i].toObject().value("id"_L1).toString(), u"b%1"_s.arg(i, 6, 10, QLatin1Char('0')));
    }

    // A server that ignores the limit or the offset of the pages: the read
    // ends at the over-full or repeated page, with the cut said. One that
    // fills every page with new rows ends at the cap.
    void hostilePagingEndsTheRead_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("paged");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("calls");
        // The single answer holds 60000 rows where at most a page was asked for. The first 5000
        // are kept and the read stops after one call.
        QTest::newRow("limit ignored") << 60000 << false << LeadRepository::exportPage << 1;
        // Both answers hold the same 5000 rows. The first looks like a normal full page, so a
        // second call is made; its repeated rows are dropped and the read stops.
        QTest::newRow("offset ignored") << LeadRepository::exportPage << false << LeadRepository::exportPage << 2;
    }

    void hostilePagingEndsTheRead()
    {
        QFETCH(int, available);
        QFETCH(bool, paged);
        const QJsonArray rows = numberedRows(available, false);
        m_stand->backend->onRpc(u"export_businesses"_s, [rows, paged](const test_support::BackendStandIn::RpcCall &) {
            return test_support::BackendStandIn::RpcReply{200, rows, {}, {}, paged};
        });
        // The empty second argument also requires that the export works without a progress
        // callback.
        const CappedRows exported = syncAwait(repository().exportRows(filters, {}));
        QTEST(int(exported.rows.size()), "rows");
        // The result has to be marked as cut in both cases, because the repository cannot know
        // that it has seen all rows.
        QVERIFY(exported.cut);
        QTEST(int(m_stand->backend->rpcCalls(u"export_businesses"_s).size()), "calls");
    }

    void saveStatusMergesTheTeamRow()
    {
        // The two columns form the key of the table: one status row per business and team.
        m_stand->backend->addTable(u"business_status"_s, teamTable({u"business_id"_s, u"team_id"_s}));
        Business business = Business::fromRow(businessRow(u"b1"_s));
        business.status = LeadStatus::client;
        // The zone is given in seconds, so this is 10:00 at two hours ahead of UTC. It has to be
        // sent as 08:00 UTC, with milliseconds and a Z.
        business.callbackDate = QDateTime(QDate(2025, 3, 7), QTime(10, 0), QTimeZone(7200));
        syncAwait(repository().saveStatus(u"t1"_s, u"b1"_s, business.statusRow()));
        const RepositoryStand::Request sent = m_stand->restRequests().last();
        QCOMPARE(sent.method, "POST");
        QCOMPARE(sent.path, "/rest/v1/business_status");
        // Names the key columns on which a second save counts as the same row. Together with
        // merge-duplicates it turns the insert into an update of the existing row.
        QCOMPARE(param(sent, u"on_conflict"_s), u"business_id,team_id"_s);
        QCOMPARE(sent.header("prefer"), "resolution=merge-duplicates,return=minimal");
        // Only the beginning is compared, since the status row has further columns after the
        // callback date. The unset notes are sent as null, which overwrites a stored note.
        QVERIFY(sent.body.startsWith(R"([{"business_id":"b1","team_id":"t1","status":"client","notes":null,)"
                                     R"("callback_date":"2025-03-07T08:00:00.000Z",)"));

        // An empty map writes the keys alone; the stored row keeps its values.
        syncAwait(repository().saveStatus(u"t1"_s, u"b1"_s, {}));
        QCOMPARE(m_stand->restRequests().last().body, QByteArray(R"([{"business_id":"b1","team_id":"t1"}])"));
        const QList<QJsonObject> stored = m_stand->backend->rows(u"business_status"_s);
        // Still one row after two saves: the second was merged with the first and not added beside
        // it.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().value("status"_L1).toString(), u"client"_s);
    }

    void callsAndTags()
    {
        m_stand->backend->addTable(u"call_log"_s, teamTable());
        // A call is logged as dialed before its outcome is known. The insert asks for the id of
        // the new row, which setCallOutcome needs later to find that row.
        const QString callId = syncAwait(repository().logCall(u"t1"_s, u"b1"_s));
        QCOMPARE(m_stand->restRequests().last().body,
                 QByteArray(R"([{"business_id":"b1","team_id":"t1","outcome":"dialed"}])"));
        QCOMPARE(m_stand->restRequests().last().query.queryItemValue(u"select"_s), u"id"_s);
        // The missing note is written as null and not left out of the update.
        syncAwait(repository().setCallOutcome(callId, u"answered"_s, std::nullopt));
        const RepositoryStand::Request outcome = m_stand->restRequests().last();
        QCOMPARE(outcome.method, "PATCH");
        QCOMPARE(outcome.query.queryItemValue(u"id"_s), u"eq."_s + callId);
        QCOMPARE(outcome.body, QByteArray(R"({"outcome":"answered","note":null})"));
        QCOMPARE(m_stand->backend->rows(u"call_log"_s).first().value("outcome"_L1).toString(), u"answered"_s);
        // An insert that gives back no row fails.
        m_stand->backend->replyOnce("POST", "/rest/v1/call_log", test_support::HttpStandIn::Reply::json(QJsonDocument(QJsonArray()), 201));
        // Without a returned row there is no id to give to the caller, so the call must fail even
        // though the status was 201. The reply above is used once and does not affect later
        // inserts.
        QVERIFY_THROWS_EXCEPTION(RowError, syncAwait(repository().logCall(u"t1"_s, u"b1"_s)));

        m_stand->backend->addTable(u"team_tags"_s, teamTable(),
                                   {{{u"id"_s, u"t-9"_s}, {u"team_id"_s, u"t2"_s}, {u"name"_s, u"ξένη"_s}}});
        // The spaces around the name are removed before it is stored.
        const TeamTag vip = syncAwait(repository().createTag(u"t1"_s, u"  VIP "_s, u"#FF0000"_s));
        QCOMPARE(vip.name, u"VIP"_s);
        QCOMPARE(vip.color, u"#FF0000"_s);
        // This tag has no colour, so reading it has to fill in the default checked below. Its name
        // is a Greek capital alpha, which comes after the Latin letters by code point, so VIP is
        // first in the list.
        m_stand->backend->writeRow(u"team_tags"_s, {{u"id"_s, u"t-2"_s}, {u"team_id"_s, u"t1"_s}, {u"name"_s, u"Α"_s}});
        const QList<TeamTag> tags = syncAwait(repository().tags());
        // Three tags are stored, but the one of team t2 must not be returned, although tags() is
        // not told any team.
        QCOMPARE(tags.size(), 2);
        QCOMPARE(tags.first().name, u"VIP"_s);
        QCOMPARE(tags.last().color, u"#5B8DEF"_s);
        QCOMPARE(m_stand->restRequests().last().query.queryItemValue(u"order"_s), u"name.asc.nullslast"_s);

        // The deletion is limited by team as well as by id, so an id from another team matches
        // nothing.
        syncAwait(repository().deleteTag(u"t1"_s, vip.id));
        const RepositoryStand::Request deletion = m_stand->restRequests().last();
        QCOMPARE(deletion.method, "DELETE");
        QCOMPARE(deletion.query.queryItemValue(u"id"_s), u"eq."_s + vip.id);
        QCOMPARE(deletion.query.queryItemValue(u"team_id"_s), u"eq.t1"_s);
        QCOMPARE(syncAwait(repository().tags()).size(), 1);

        m_stand->backend->addTable(u"business_tags"_s, teamTable({u"team_id"_s, u"business_id"_s, u"tag_id"_s}));
        syncAwait(repository().setBusinessTag(u"t1"_s, u"b1"_s, u"t-2"_s, true));
        // Setting the same tag twice is harmless: the three key columns match and one row remains.
        syncAwait(repository().setBusinessTag(u"t1"_s, u"b1"_s, u"t-2"_s, true));
        QCOMPARE(m_stand->backend->rows(u"business_tags"_s).size(), 1);
        // Removal names all three key columns; leaving one out would widen the deletion to other
        // tags, businesses or teams.
        syncAwait(repository().setBusinessTag(u"t1"_s, u"b1"_s, u"t-2"_s, false));
        const RepositoryStand::Request untag = m_stand->restRequests().last();
        QCOMPARE(untag.method, "DELETE");
        QCOMPARE(untag.query.queryItemValue(u"business_id"_s), u"eq.b1"_s);
        QCOMPARE(untag.query.queryItemValue(u"tag_id"_s), u"eq.t-2"_s);
        QCOMPARE(untag.query.queryItemValue(u"team_id"_s), u"eq.t1"_s);
        QVERIFY(m_stand->backend->rows(u"business_tags"_s).isEmpty());
    }

    void favoritesNeedASignedInUser()
    {
        test_support::StandInTableOptions mine;
        // Rows of this table belong to a user, not to a team. setFavorite takes no user, so the
        // repository has to fill in the id from the signed-in session.
        mine.userColumn = u"user_id"_s;
        mine.key = {u"user_id"_s, u"business_id"_s};
        m_stand->backend->addTable(u"business_favorites"_s, mine);
        syncAwait(repository().setFavorite(u"b1"_s, true));
        syncAwait(repository().setFavorite(u"b2"_s, true));
        QCOMPARE(m_stand->restRequests().last().body,
                 QByteArray(R"([{"business_id":"b2","user_id":")" + m_stand->userId().toUtf8() + R"("}])"));
        QCOMPARE(syncAwait(repository().favoriteIds()), (QSet<QString>{u"b1"_s, u"b2"_s}));
        syncAwait(repository().setFavorite(u"b1"_s, false));
        const RepositoryStand::Request removal = m_stand->restRequests().last();
        QCOMPARE(removal.method, "DELETE");
        QCOMPARE(removal.query.queryItemValue(u"user_id"_s), u"eq."_s + m_stand->userId());
        QCOMPARE(syncAwait(repository().favoriteIds()), QSet<QString>{u"b2"_s});

        syncAwait(m_stand->client->auth().signOut());
        // Counted after signing out, so that only a request made by setFavorite itself could
        // change it.
        const qsizetype before = m_stand->restRequests().size();
        // The message says that there is no signed-in user. The unchanged request count shows that
        // the repository notices this before it sends anything.
        QCOMPARE(test_support::failureOf(repository().setFavorite(u"b2"_s, false)),
                 u"Δεν υπάρχει συνδεδεμένος χρήστης"_s);
        QCOMPARE(m_stand->restRequests().size(), before);
    }

    void scriptsAreReplacedAndRestoredOnFailure()
    {
        m_stand->backend->addTable(u"call_scripts"_s, teamTable(),
                                   {{{u"id"_s, u"s1"_s}, {u"team_id"_s, u"t1"_s}, {u"category_id"_s, QJsonValue()},
                                     {u"body"_s, u"Καλημέρα"_s}},
                                    {{u"id"_s, u"s2"_s}, {u"team_id"_s, u"t1"_s}, {u"category_id"_s, u"c1"_s},
                                     {u"body"_s, u"Για φούρνους"_s}}});
        // A script without a category is the general one, stored with a null category. Saving
        // deletes the old script first and then inserts the trimmed text, so the last two requests
        // are looked at.
        syncAwait(repository().saveScript(u"t1"_s, std::nullopt, u"  Γεια σας \n"_s));
        const QList<RepositoryStand::Request> sent = m_stand->restRequests().mid(m_stand->restRequests().size() - 2);
        QCOMPARE(sent[0].method, "DELETE");
        QCOMPARE(sent[0].query.queryItemValue(u"team_id"_s), u"eq.t1"_s);
        // The null category needs is.null: in SQL a comparison with null by equality matches no
        // row, and the old script would stay.
        QCOMPARE(sent[0].query.queryItemValue(u"category_id"_s), u"is.null"_s);
        QCOMPARE(sent[1].body, QByteArray(R"([{"team_id":"t1","category_id":null,"body":"Γεια σας"}])"));
        QList<CallScript> scripts = syncAwait(repository().scripts());
        // The general script was replaced, not added, and the one for c1 was left alone.
        QCOMPARE(scripts.size(), 2);

        // The insert fails: the old script is back.
        m_stand->backend->replyOnce("POST", "/rest/v1/call_scripts",
                                    test_support::HttpStandIn::Reply::json(
                                        QJsonDocument(QJsonObject{{u"code"_s, u"23514"_s}, {u"message"_s, u"too long"_s}}), 400));
        // By the time the insert is refused the old script has already been deleted, so the
        // repository has to write it back. The refusal applies to one request only, which lets the
        // restoring insert through, and the caller still gets the error of the first insert.
        const auto refused = test_support::errorOf<platform::RestError>(
            repository().saveScript(u"t1"_s, u"c1"_s, u"Νέο"_s));
        QVERIFY(refused);
        QCOMPARE(refused->code(), u"23514"_s);
        scripts = syncAwait(repository().scripts());
        QCOMPARE(scripts.size(), 2);
        const auto forBakeries = std::find_if(scripts.cbegin(), scripts.cend(),
                                              [](const CallScript &s) { return s.categoryId == u"c1"_s; });
        QCOMPARE(forBakeries->body, u"Για φούρνους"_s);

        // A blank body removes the script and inserts nothing.
        const qsizetype before = m_stand->restRequests().size();
        syncAwait(repository().saveScript(u"t1"_s, u"c1"_s, u"   "_s));
        // One request means that the deletion was not followed by an insert of an empty script.
        QCOMPARE(m_stand->restRequestsSince(before).size(), 1);
        QCOMPARE(m_stand->restRequestsSince(before).first().method, "DELETE");
        QCOMPARE(syncAwait(repository().scripts()).size(), 1);

        // The id is a number instead of text. This one row makes the whole read fail, although the
        // other stored script is well formed.
        m_stand->backend->writeRow(u"call_scripts"_s, {{u"id"_s, 5}, {u"team_id"_s, u"t1"_s}, {u"body"_s, u"x"_s}});
        QVERIFY_THROWS_EXCEPTION(RowError, syncAwait(repository().scripts()));
    }

    void reportsGoToTheTeam()
    {
        m_stand->backend->addTable(u"business_reports"_s, teamTable());
        // A report without a note sends an explicit null.
        syncAwait(repository().reportBusiness(u"t1"_s, u"b1"_s, u"wrong_phone"_s, std::nullopt));
        QCOMPARE(m_stand->restRequests().last().body,
                 QByteArray(R"([{"team_id":"t1","business_id":"b1","kind":"wrong_phone","note":null}])"));
        QCOMPARE(m_stand->backend->rows(u"business_reports"_s).size(), 1);
    }

    void liveEventsReachTheSignals()
    {
        m_stand->backend->addTable(u"business_status"_s, teamTable({u"business_id"_s, u"team_id"_s}));
        test_support::StandInTableOptions mine;
        mine.userColumn = u"user_id"_s;
        m_stand->backend->addTable(u"notifications"_s, mine);
        // The spies have to be connected before the first write, because a signal raised earlier
        // would not be counted.
        QSignalSpy statuses(&repository(), &LeadRepository::teamStatusChanged);
        QSignalSpy notified(&repository(), &LeadRepository::notificationsChanged);
        RealtimeChannel *team = repository().watchTeamStatus(u"t1"_s);
        RealtimeChannel *inbox = repository().watchNotifications(m_stand->userId());
        // Joining is asynchronous. Rows written before both channels have joined would not be
        // delivered, so the test waits here, with the event loop running.
        QTRY_COMPARE(team->state(), RealtimeChannel::State::Joined);
        QTRY_COMPARE(inbox->state(), RealtimeChannel::State::Joined);
        QStringList topics = m_stand->backend->joinedTopics();
        // Sorted so that the comparison does not depend on which channel joined first.
        topics.sort();
        QCOMPARE(topics, (QStringList{u"realtime:business_status:t1"_s, u"realtime:notifications:"_s + m_stand->userId()}));

        const QJsonObject row{{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"status"_s, u"client"_s}};
        m_stand->backend->writeRow(u"business_status"_s, row);
        m_stand->backend->writeRow(u"business_status"_s,
                                   {{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t2"_s}, {u"status"_s, u"open"_s}});
        // Two rows were written, but the one of team t2 must not raise the signal on a channel
        // that watches t1.
        QTRY_COMPARE(statuses.size(), 1);
        QCOMPARE(statuses.first().first().toJsonObject(), row);
        // A delete has no new row: nothing comes.
        syncAwait(m_stand->client->from(u"business_status"_s).remove().eq(u"business_id"_s, u"b1"_s).run());
        // Serves as a marker after the delete: had the delete raised a signal, the second recorded
        // event would not be the row of b2.
        m_stand->backend->writeRow(u"business_status"_s, {{u"business_id"_s, u"b2"_s}, {u"team_id"_s, u"t1"_s}});
        QTRY_COMPARE(statuses.size(), 2);
        QCOMPARE(statuses.last().first().toJsonObject().value("business_id"_L1).toString(), u"b2"_s);

        // Every kind of change of the user's notifications, deletes included.
        const QJsonObject note{{u"id"_s, u"n1"_s}, {u"user_id"_s, m_stand->userId()}};
        m_stand->backend->writeRow(u"notifications"_s, note);
        QTRY_COMPARE(notified.size(), 1);
        syncAwait(m_stand->client->from(u"notifications"_s).remove().eq(u"id"_s, u"n1"_s).run());
        QTRY_COMPARE(notified.size(), 2);
        // Addressed to another user, so it must raise nothing. The total of three notifications
        // further down would be exceeded if it did.
        m_stand->backend->writeRow(u"notifications"_s, {{u"id"_s, u"n2"_s}, {u"user_id"_s, u"someone else"_s}});

        // After a dropped connection both channels join again and deliver.
        m_stand->backend->dropRealtime();
        // Waiting for Joining first is essential. Right after the drop the state may still be the
        // old Joined, and the next wait would then pass before the channel had reconnected.
        QTRY_COMPARE(team->state(), RealtimeChannel::State::Joining);
        QTRY_COMPARE(team->state(), RealtimeChannel::State::Joined);
        QTRY_COMPARE(inbox->state(), RealtimeChannel::State::Joined);
        m_stand->backend->writeRow(u"business_status"_s, row);
        m_stand->backend->writeRow(u"notifications"_s, QJsonObject{{u"id"_s, u"n3"_s}, {u"user_id"_s, m_stand->userId()}});
        QTRY_COMPARE(statuses.size(), 3);
        QTRY_COMPARE(notified.size(), 3);

        // Both channels are given back to the repository here and are not used afterwards.
        syncAwait(repository().unwatch(team));
        syncAwait(repository().unwatch(inbox));
        // Leaving is asynchronous too; the write below proves something only once the backend no
        // longer lists a joined topic.
        QTRY_VERIFY(m_stand->backend->joinedTopics().isEmpty());
        m_stand->backend->writeRow(u"business_status"_s, row);
        // The absence of a signal cannot be waited for with a condition, so a fixed pause runs the
        // event loop long enough for a stray event to show up.
        QTest::qWait(100);
        QCOMPARE(statuses.size(), 3);
        QCOMPARE(notified.size(), 3);
    }
};

// The moc output has to be included after the class because a Q_OBJECT class defined in a source
// file has no header from which its meta-object code could be built separately.
TESSARO_TEST_GUILESS_MAIN(LeadRepositoryTest)
#include "test_lead_repository.moc"
