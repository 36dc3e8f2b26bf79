/*
 * Runs the team side of the lead repository against a simulated backend and checks two things: the
 * value a call returns and the request that went out for it. Before each test a new stand is built
 * on an emptied configuration directory; the test then fills tables or queues procedure answers,
 * waits for the repository's result and reads the recorded requests back. The stand is the only
 * state the methods share, so a test depends on no other test's rows, session or cached copies.
 * Many fixtures are listed in an order that differs from the expected one, so that sorting and
 * filtering show in the result.
 */
#include "platform/backend/backend_errors.h"
#include "prospecting/core/app_cache.h"
#include "prospecting/core/preferences.h"
#include "prospecting/data/row_reader.h"
#include "tests/prospecting/data/repository_stand.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace prospecting;
using platform::OrderedMembers;
using test_support::syncAwait;

namespace {

// Region and centre are the same for all areas because the tests tell them apart by id and name.
// The parent is an explicit JSON null, so the column is present in the row even though it has no
// value.
QJsonObject areaRow(const QString &id, const QString &name)
{
    return {{u"id"_s, id}, {u"name"_s, name}, {u"region"_s, u"Αττική"_s}, {u"center_lat"_s, 38.0},
            {u"center_lng"_s, 23.7}, {u"parent_id"_s, QJsonValue()}};
}

// The creation time is a parameter because it decides which of a user's memberships counts as the
// current one.
QJsonObject memberRow(const QString &id, const QString &team, const QString &user, const QString &name,
                      const QString &created)
{
    return {{u"id"_s, id},           {u"team_id"_s, team},       {u"user_id"_s, user},
            {u"display_name"_s, name}, {u"role"_s, u"member"_s}, {u"created_at"_s, created}};
}

} // namespace

// Reference data with its offline copies, the sales team, the day plan,
// administration, proposals, alerts and notifications of the lead repository
// against the stand-in backend.
class LeadRepositoryTeamTest : public QObject
{
    Q_OBJECT

private:
    // QtTest runs all test functions on one object, so the stand is held by pointer and can be
    // replaced between them.
    std::unique_ptr<RepositoryStand> m_stand;

    // The reference is valid only between init() and cleanup(); before and after that there is no
    // stand behind it.
    LeadRepository &repository() { return *m_stand->repository; }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the first init(): test mode redirects the standard paths to separate
        // test directories, and without it the recursive removal there would hit the user's real
        // configuration.
        QStandardPaths::setTestModeEnabled(true);
        AppCache::init();
    }

    void init()
    {
        // Removed before the stand is built, so it starts without files from an earlier test or
        // run. Tests that begin by expecting no cached copy rely on this.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        m_stand = std::make_unique<RepositoryStand>();
    }

    // The stand goes away here, so the next init() clears the directory when no old stand exists
    // any more.
    void cleanup() { m_stand.reset(); }

    void referenceDataIsCachedAsReceived()
    {
        // No copy is reported as nullopt, which callers can tell from a copy that holds an empty
        // list.
        QCOMPARE(repository().cachedAreas(), std::nullopt);
        // Πειραιάς is inserted before Αθήνα, so getting Αθήνα first shows that the result follows
        // the name and not the insertion order.
        m_stand->backend->addTable(u"areas"_s, {}, {areaRow(u"a2"_s, u"Πειραιάς"_s), areaRow(u"a1"_s, u"Αθήνα"_s)});
        const QList<Area> areas = syncAwait(repository().areas());
        QCOMPARE(areas.first().name, u"Αθήνα"_s);
        QCOMPARE(param(m_stand->restRequests().last(), u"order"_s), u"name.asc.nullslast"_s);
        const auto cached = repository().cachedAreas();
        QVERIFY(cached);
        QCOMPARE(cached->size(), 2);
        QCOMPARE(cached->last().name, u"Πειραιάς"_s);

        // One row of the copy lost its region: no copy.
        QJsonArray copy = AppCache::readJson(u"areas"_s).toArray();
        // The copy keeps the sorted order, so index 1 is Πειραιάς. The intact Αθήνα row does not
        // save the copy: one unreadable row rejects all of it, and a shortened list is never
        // returned.
        QJsonObject broken = copy.at(1).toObject();
        broken.remove(u"region"_s);
        copy.replace(1, broken);
        AppCache::writeJson(u"areas"_s, copy);
        QCOMPARE(repository().cachedAreas(), std::nullopt);
        // A stored value of the wrong JSON kind, here an object in place of an array, also counts
        // as no copy and raises no error.
        AppCache::writeJson(u"areas"_s, QJsonObject());
        QCOMPARE(repository().cachedAreas(), std::nullopt);

        // The rows separate the two sort keys. By name alone Κάβα (c2) would come before Φούρνος
        // (c1); by section Αρτοποιία precedes Ποτά, so c1 has to be first.
        m_stand->backend->addTable(u"categories"_s, {},
                                   {{{u"id"_s, u"c2"_s}, {u"name"_s, u"Κάβα"_s}, {u"section"_s, u"Ποτά"_s}},
                                    {{u"id"_s, u"c1"_s}, {u"name"_s, u"Φούρνος"_s}, {u"section"_s, u"Αρτοποιία"_s}}});
        QCOMPARE(repository().cachedCategories(), std::nullopt);
        QCOMPARE(syncAwait(repository().categories()).first().id, u"c1"_s);
        QCOMPARE(param(m_stand->restRequests().last(), u"order"_s), u"section.asc.nullslast,name.asc.nullslast"_s);
        QCOMPARE(repository().cachedCategories()->size(), 2);
    }

    void interestsAreCachedPerUser()
    {
        QCOMPARE(repository().cachedInterests(), std::nullopt);
        // A null answer means no interests. It is stored as an empty array under a key that ends
        // in the user id, so the next cached read gives an empty set and not nullopt.
        m_stand->answer(u"current_team_interests"_s, QJsonValue());
        QVERIFY(syncAwait(repository().teamInterests()).isEmpty());
        QCOMPARE(AppCache::readJson(u"interests."_s + m_stand->userId()), QJsonValue(QJsonArray()));
        QCOMPARE(repository().cachedInterests(), QSet<QString>());

        // Three entries become two: the number 7 is turned into the text "7", and the repeated c1
        // collapses in the set. The cached read gives the same set as the live one.
        m_stand->answer(u"current_team_interests"_s, jsonOf(R"(["c1", 7, "c1"])"));
        QCOMPARE(syncAwait(repository().teamInterests()), (QSet<QString>{u"c1"_s, u"7"_s}));
        QCOMPARE(repository().cachedInterests(), (QSet<QString>{u"c1"_s, u"7"_s}));

        // The cache key needs a user id, so after sign-out the read reports no copy, although one
        // was readable just before.
        syncAwait(m_stand->client->auth().signOut());
        QCOMPARE(repository().cachedInterests(), std::nullopt);
    }

    void teamIsTheNewestMembership()
    {
        const QString ana = m_stand->userId();
        // Άννα has two memberships, m1 in t0 from 2024 and m2 in t1 from 2025. The newer one makes
        // t1 the team, so m3 and m4 are listed with her while m5, who is in t0, stays out.
        m_stand->backend->addTable(
            u"team_members"_s, {},
            {memberRow(u"m1"_s, u"t0"_s, ana, u"Άννα"_s, u"2024-01-01T00:00:00Z"_s),
             memberRow(u"m2"_s, u"t1"_s, ana, u"Άννα"_s, u"2025-01-01T00:00:00Z"_s),
             memberRow(u"m3"_s, u"t1"_s, u"u-b"_s, u"Βασίλης"_s, u"2025-02-01T00:00:00Z"_s),
             memberRow(u"m4"_s, u"t1"_s, u"u-a"_s, u"Αλέκος"_s, u"2025-02-02T00:00:00Z"_s),
             memberRow(u"m5"_s, u"t0"_s, u"u-c"_s, u"Γιώργος"_s, u"2024-02-01T00:00:00Z"_s)});
        const TeamContext team = syncAwait(repository().team());
        QCOMPARE(team.me.id, u"m2"_s);
        QStringList names;
        for (const TeamMember &member : team.members)
            names.append(member.displayName);
        // This is not the joining order, which would put Βασίλης before Αλέκος. It matches plain
        // code point comparison, where the accented Ά (U+0386) comes before Α (U+0391); an
        // alphabetical sort by Greek rules would put Αλέκος first.
        QCOMPARE(names, (QStringList{u"Άννα"_s, u"Αλέκος"_s, u"Βασίλης"_s}));
        QCOMPARE(team.nameOf(u"u-b"_s), u"Βασίλης"_s);
        // team() works in two steps: it finds the user's own membership, then reads the members of
        // that team. The membership lookup is therefore the last request but one.
        const auto sent = m_stand->restRequests();
        const RepositoryStand::Request first = sent[sent.size() - 2];
        QCOMPARE(param(first, u"order"_s), u"created_at.desc.nullslast"_s);
        QCOMPARE(param(first, u"limit"_s), u"1"_s);
        // This media type asks for a single object, and the server answers with an error when the
        // row count is not one. The limit of 1 keeps several memberships from causing that error;
        // no membership still does.
        QCOMPARE(first.header("accept"), "application/vnd.pgrst.object+json");

        // The new user has no row in team_members, so the membership lookup finds nothing and the
        // single-row error reaches the caller as a RestError.
        m_stand->backend->addUser(u"nikos@example.com"_s, u"correct horse battery"_s, {u"t1"_s});
        syncAwait(m_stand->client->auth().signInWithPassword(u"nikos@example.com"_s, u"correct horse battery"_s));
        const auto missing = test_support::errorOf<platform::RestError>(repository().team());
        QVERIFY(missing && missing->isNotSingleRow());

        // Without a session the failure is a readable message for the user, not a REST error.
        syncAwait(m_stand->client->auth().signOut());
        QCOMPARE(test_support::failureOf(repository().team()), u"Δεν υπάρχει συνδεδεμένος χρήστης"_s);
    }

    void assignmentsAreReplacedAndRestoredOnFailure()
    {
        // Three flat rows fold into a map from member to a set of areas: m1 gets a1 and a2, m2
        // gets a1.
        m_stand->backend->addTable(u"area_assignments"_s, {},
                                   {{{u"id"_s, u"x1"_s}, {u"member_id"_s, u"m1"_s}, {u"area_id"_s, u"a1"_s}},
                                    {{u"id"_s, u"x2"_s}, {u"member_id"_s, u"m1"_s}, {u"area_id"_s, u"a2"_s}},
                                    {{u"id"_s, u"x3"_s}, {u"member_id"_s, u"m2"_s}, {u"area_id"_s, u"a1"_s}}});
        QCOMPARE(syncAwait(repository().assignments()),
                 (QMap<QString, QSet<QString>>{{u"m1"_s, {u"a1"_s, u"a2"_s}}, {u"m2"_s, {u"a1"_s}}}));
        QCOMPARE(param(m_stand->restRequests().last(), u"select"_s), u"area_id,member_id"_s);

        // The second argument is the wanted set and the third the current one. They hold the same
        // areas in a different order, so there is nothing to change and no request may go out.
        qsizetype before = m_stand->restRequests().size();
        syncAwait(repository().setAssignments(u"m1"_s, {u"a1"_s, u"a2"_s}, {u"a2"_s, u"a1"_s}));
        QCOMPARE(m_stand->restRequests().size(), before);

        // The insert fails: the removed area comes back.
        m_stand->backend->replyOnce("POST", "/rest/v1/area_assignments",
                                    test_support::HttpStandIn::Reply::json(
                                        QJsonDocument(QJsonObject{{u"code"_s, u"23503"_s}, {u"message"_s, u"no area"_s}}), 409));
        // Going from {a1, a2} to {a1, a9} deletes a2 first, and then the insert of a9 is refused
        // with 409. The repository puts a2 back and still reports the error, so the caller learns
        // of the failure while the member keeps the old areas.
        QVERIFY(test_support::errorOf<platform::RestError>(
            repository().setAssignments(u"m1"_s, {u"a1"_s, u"a9"_s}, {u"a1"_s, u"a2"_s})));
        QCOMPARE(syncAwait(repository().assignments()).value(u"m1"_s), (QSet<QString>{u"a1"_s, u"a2"_s}));

        before = m_stand->restRequests().size();
        // Only the difference is sent, removal first: a2 is deleted, a3 and a4 are inserted in one
        // request, and a1, which is in both sets, is not touched.
        syncAwait(repository().setAssignments(u"m1"_s, {u"a1"_s, u"a3"_s, u"a4"_s}, {u"a1"_s, u"a2"_s}));
        const auto sent = m_stand->restRequestsSince(before);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].method, "DELETE");
        QCOMPARE(param(sent[0], u"member_id"_s), u"eq.m1"_s);
        QCOMPARE(param(sent[0], u"area_id"_s), u"in.(\"a2\")"_s);
        // The comparison is byte for byte, so order matters twice. QSet iterates in no fixed
        // order, so the areas must be sorted before sending, and member_id stands before area_id,
        // whereas a QJsonObject would write its keys alphabetically.
        QCOMPARE(sent[1].body, QByteArray(R"([{"member_id":"m1","area_id":"a3"},{"member_id":"m1","area_id":"a4"}])"));
        QCOMPARE(syncAwait(repository().assignments()).value(u"m1"_s), (QSet<QString>{u"a1"_s, u"a3"_s, u"a4"_s}));
        // The delete is filtered by member as well as area, so the other member's a1 survives.
        QCOMPARE(syncAwait(repository().assignments()).value(u"m2"_s), QSet<QString>{u"a1"_s});
    }

    void businessAssignmentsComeInStablePages()
    {
        QJsonArray rows;
        // Ids run from b0999 down to b0000, yet b0999 must come back last, so the result is in
        // ascending order. Padding to four digits makes text order equal to numeric order.
        for (int i = 999; i >= 0; --i)
            rows.append(QJsonObject{{u"business_id"_s, u"b%1"_s.arg(i, 4, 10, QLatin1Char('0'))}});
        m_stand->answer(u"business_assignments_view"_s, rows);
        const QJsonArray all = syncAwait(repository().businessAssignments());
        QCOMPARE(all.size(), 1000);
        QCOMPARE(all.last().toObject().value("business_id"_L1).toString(), u"b0999"_s);
        QList<int> offsets;
        for (const auto &call : m_stand->backend->rpcCalls(u"business_assignments_view"_s)) {
            offsets.append(call.query.queryItemValue(u"offset"_s).toInt());
            QCOMPARE(call.query.queryItemValue(u"limit"_s), u"500"_s);
            QCOMPARE(call.body, QByteArray(R"({"p_mine_only":false})"));
        }
        // With 1000 rows the pages at 0 and 500 are both full, and a full page cannot show that
        // the data has ended. A third request at 1000 is needed, and its empty page ends the read.
        QCOMPARE(offsets, (QList<int>{0, 500, 1000}));
    }

    // A server that fills every page with new rows, whatever the offset:
    // the read ends at its cap.
    void businessAssignmentsEndAtTheirCap()
    {
        // The ids continue from the offset, so no page is short, empty or a repeat of an earlier
        // one. None of the ordinary reasons to stop reading can occur.
        m_stand->backend->onRpc(u"business_assignments_view"_s, [](const test_support::BackendStandIn::RpcCall &call) {
            const int offset = call.query.queryItemValue(u"offset"_s).toInt();
            QJsonArray page;
            for (int i = 0; i < call.query.queryItemValue(u"limit"_s).toInt(); ++i)
                page.append(QJsonObject{{u"business_id"_s, u"b%1"_s.arg(offset + i)}});
            return test_support::BackendStandIn::RpcReply{200, page, {}, {}, false};
        });
        const QJsonArray all = syncAwait(repository().businessAssignments());
        QCOMPARE(all.size(), LeadRepository::assignmentsCap);
        // One request more than the whole pages that fit in the cap. Together these full pages
        // hold more rows than the cap, while the result has exactly the cap's size, so the surplus
        // is dropped.
        QCOMPARE(m_stand->backend->rpcCalls(u"business_assignments_view"_s).size(),
                 LeadRepository::assignmentsCap / LeadRepository::assignmentsPage + 1);
    }

    void assigneeAndRoutes()
    {
        m_stand->backend->addTable(u"business_assignments"_s, teamTable({u"team_id"_s, u"business_id"_s}),
                                   {{{u"team_id"_s, u"t1"_s}, {u"business_id"_s, u"b1"_s}, {u"user_id"_s, u"u-b"_s}}});
        QCOMPARE(syncAwait(repository().businessAssignee(u"b1"_s, u"t1"_s)), u"u-b"_s);
        // A business without an assignee is a normal result, given as nullopt and not as an error.
        QCOMPARE(syncAwait(repository().businessAssignee(u"b2"_s, u"t1"_s)), std::nullopt);

        test_support::StandInTableOptions routes;
        routes.userColumn = u"user_id"_s;
        // User, team and day together identify a route, so saving twice for the same day has to
        // end with one row.
        routes.key = {u"user_id"_s, u"team_id"_s, u"route_day"_s};
        m_stand->backend->addTable(u"personal_routes"_s, routes);
        const QDate march7(2025, 3, 7);
        QCOMPARE(syncAwait(repository().savedRoute(march7, u"t1"_s)), std::nullopt);
        syncAwait(repository().saveRoute(march7, u"t1"_s, {u"b3"_s, u"b1"_s}));
        // The second save replaces the first list as a whole. The ids are kept as given, b2, b3,
        // b1, because their sequence is the route; sorting them would lose it.
        syncAwait(repository().saveRoute(march7, u"t1"_s, {u"b2"_s, u"b3"_s, u"b1"_s}));
        QCOMPARE(m_stand->restRequests().last().body,
                 QByteArray(R"([{"user_id":")" + m_stand->userId().toUtf8()
                            + R"(","team_id":"t1","route_day":"2025-03-07","business_ids":["b2","b3","b1"]}])"));
        QCOMPARE(syncAwait(repository().savedRoute(march7, u"t1"_s)), (QStringList{u"b2"_s, u"b3"_s, u"b1"_s}));
        QCOMPARE(param(m_stand->restRequests().last(), u"route_day"_s), u"eq.2025-03-07"_s);

        // All three calls need the user id. They must fail before anything is sent, which the
        // unchanged request count at the end confirms.
        syncAwait(m_stand->client->auth().signOut());
        const qsizetype before = m_stand->restRequests().size();
        QCOMPARE(test_support::failureOf(repository().savedRoute(march7, u"t1"_s)), u"Δεν υπάρχει συνδεδεμένος χρήστης"_s);
        QCOMPARE(test_support::failureOf(repository().saveRoute(march7, u"t1"_s, {})), u"Δεν υπάρχει συνδεδεμένος χρήστης"_s);
        QCOMPARE(test_support::failureOf(repository().businessSubmissions()), u"Δεν υπάρχει συνδεδεμένος χρήστης"_s);
        QCOMPARE(m_stand->restRequests().size(), before);
    }

    void administrationReads()
    {
        m_stand->backend->addTable(u"businesses"_s, {},
                                   {{{u"id"_s, u"b1"_s}, {u"name"_s, u"Φούρνος"_s}, {u"phone"_s, u"210"_s}, {u"area_id"_s, u"a1"_s}}});
        // r1 and r2 are open and belong to t1 and t2; r3 belongs to t1 but is resolved. The list
        // of open reports spans teams and gives r2, r1, newest first, while the report list of t1
        // gives r1 alone.
        m_stand->backend->addTable(
            u"business_reports"_s, {},
            {{{u"id"_s, u"r1"_s}, {u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"kind"_s, u"closed"_s},
              {u"created_at"_s, u"2025-03-01"_s}, {u"resolved_at"_s, QJsonValue()}},
             {{u"id"_s, u"r2"_s}, {u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t2"_s}, {u"kind"_s, u"closed"_s},
              {u"created_at"_s, u"2025-03-02"_s}, {u"resolved_at"_s, QJsonValue()}},
             {{u"id"_s, u"r3"_s}, {u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"kind"_s, u"closed"_s},
              {u"created_at"_s, u"2025-03-03"_s}, {u"resolved_at"_s, u"2025-03-04"_s}}});
        // Declares the link that lets a report carry its business as a nested object. The nested
        // object holds only name, phone and area, so the business id is not repeated in it.
        m_stand->backend->relate(u"business_reports"_s, u"businesses"_s, u"business_id"_s);
        const QJsonArray open = syncAwait(repository().openReports());
        QCOMPARE(open.size(), 2);
        QCOMPARE(open.first().toObject().value("id"_L1).toString(), u"r2"_s);
        QCOMPARE(open.first().toObject().value("businesses"_L1).toObject(),
                 (QJsonObject{{u"name"_s, u"Φούρνος"_s}, {u"phone"_s, u"210"_s}, {u"area_id"_s, u"a1"_s}}));
        const RepositoryStand::Request sent = m_stand->restRequests().last();
        // A null column has to be matched with "is"; an equality filter would find no row, as null
        // equals nothing in SQL.
        QCOMPARE(param(sent, u"resolved_at"_s), u"is.null"_s);
        QCOMPARE(param(sent, u"limit"_s), u"500"_s);
        QCOMPARE(param(sent, u"order"_s), u"created_at.desc.nullslast"_s);
        const QJsonArray team = syncAwait(repository().teamQualityReports(u"t1"_s));
        QCOMPARE(team.size(), 1);
        QCOMPARE(team.first().toObject().value("id"_L1).toString(), u"r1"_s);

        m_stand->backend->addTable(u"do_not_call"_s, {}, {{{u"id"_s, u"d1"_s}, {u"created_at"_s, u"2025-01-01"_s}}});
        QCOMPARE(syncAwait(repository().doNotCallList()).size(), 1);
        QCOMPARE(param(m_stand->restRequests().last(), u"limit"_s), u"1000"_s);
    }

    void submissionsPendingOrOwn_data()
    {
        QTest::addColumn<bool>("pendingOnly");
        QTest::addColumn<QString>("filterColumn");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("ids");
        // Pending submissions come from any user, so s3 and s1 match. Own submissions come in any
        // state, so s3 and s2 match. s3 fits both filters and, being the newest, leads both lists.
        QTest::newRow("pending") << true << u"status"_s << u"500"_s << QStringList{u"s3"_s, u"s1"_s};
        QTest::newRow("own") << false << u"submitted_by"_s << u"100"_s << QStringList{u"s3"_s, u"s2"_s};
    }

    void submissionsPendingOrOwn()
    {
        // The columns "ids" and "limit" are not fetched here because QTEST reads the expected
        // value from the data row by its column name.
        QFETCH(bool, pendingOnly);
        QFETCH(QString, filterColumn);
        const QString ana = m_stand->userId();
        m_stand->backend->addTable(u"categories"_s, {}, {{{u"id"_s, u"c1"_s}, {u"name"_s, u"Φούρνος"_s}}});
        m_stand->backend->addTable(u"areas"_s, {}, {{{u"id"_s, u"a1"_s}, {u"name"_s, u"Αθήνα"_s}}});
        m_stand->backend->addTable(
            u"business_submissions"_s, {},
            {{{u"id"_s, u"s1"_s}, {u"status"_s, u"pending"_s}, {u"submitted_by"_s, u"other"_s}, {u"category_id"_s, u"c1"_s},
              {u"area_id"_s, u"a1"_s}, {u"created_at"_s, u"2025-03-01"_s}},
             {{u"id"_s, u"s2"_s}, {u"status"_s, u"approved"_s}, {u"submitted_by"_s, ana}, {u"category_id"_s, u"c1"_s},
              {u"area_id"_s, u"a1"_s}, {u"created_at"_s, u"2025-03-02"_s}},
             {{u"id"_s, u"s3"_s}, {u"status"_s, u"pending"_s}, {u"submitted_by"_s, ana}, {u"category_id"_s, u"c1"_s},
              {u"area_id"_s, u"a1"_s}, {u"created_at"_s, u"2025-03-03"_s}}});
        // Both relations are needed for the select below, which embeds the names of the category
        // and the area in each submission.
        m_stand->backend->relate(u"business_submissions"_s, u"categories"_s, u"category_id"_s);
        m_stand->backend->relate(u"business_submissions"_s, u"areas"_s, u"area_id"_s);
        const QJsonArray found = syncAwait(repository().businessSubmissions(pendingOnly));
        QStringList ids;
        for (const QJsonValue &row : found)
            ids.append(row.toObject().value("id"_L1).toString());
        QTEST(ids, "ids");
        QCOMPARE(found.first().toObject().value("categories"_L1).toObject().value("name"_L1).toString(), u"Φούρνος"_s);
        const RepositoryStand::Request sent = m_stand->restRequests().last();
        QCOMPARE(param(sent, u"select"_s), u"*,categories(name),areas(name)"_s);
        // Only the presence of the filter is checked here; that it picks the right rows was
        // already shown by the ids.
        QVERIFY(sent.query.hasQueryItem(filterColumn));
        QTEST(param(sent, u"limit"_s), "limit");
    }

    void subscriptionsAndNotifications()
    {
        m_stand->backend->addTable(u"alert_subscriptions"_s, teamTable());
        // No id is passed, so this creates a subscription, and the body carries none either. The
        // id used further down comes from reading the row back.
        syncAwait(repository().saveSubscription(true, {u"a1"_s}, {u"c1"_s, u"c2"_s}, std::nullopt, u"t1"_s));
        QCOMPARE(m_stand->restRequests().last().body,
                 QByteArray(R"([{"team_id":"t1","area_ids":["a1"],"category_ids":["c1","c2"],"active":true}])"));
        const QList<AlertSubscription> saved = syncAwait(repository().subscriptions());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().categoryIds, (QSet<QString>{u"c1"_s, u"c2"_s}));
        // With an id the same call updates the existing row by PATCH. A subscription that is
        // switched off stays in the list with active set to false; only deletion takes it out.
        syncAwait(repository().saveSubscription(false, {}, {}, saved.first().id, u"t1"_s));
        QCOMPARE(m_stand->restRequests().last().method, "PATCH");
        QVERIFY(!syncAwait(repository().subscriptions()).first().active);
        syncAwait(repository().deleteSubscription(u"t1"_s, saved.first().id));
        QCOMPARE(param(m_stand->restRequests().last(), u"team_id"_s), u"eq.t1"_s);
        QVERIFY(syncAwait(repository().subscriptions()).isEmpty());

        m_stand->answer(u"my_notifications"_s,
                        jsonOf(R"([{"id":"n1","business_id":"b","business_name":"Φούρνος","category":"c","area":"a",
                                    "lat":1,"lng":2,"created_at":"2025-03-07T10:00:00Z","read_at":null}])"));
        // A null read_at becomes nullopt, which marks the notification as unread. Called without
        // arguments, notifications() asks for 50 entries.
        QCOMPARE(syncAwait(repository().notifications()).first().readAt, std::nullopt);
        QCOMPARE(m_stand->backend->rpcCalls(u"my_notifications"_s).first().body, QByteArray(R"({"p_limit":50})"));

        test_support::StandInTableOptions mine;
        mine.userColumn = u"user_id"_s;
        m_stand->backend->addTable(u"notifications"_s, mine,
                                   {{{u"id"_s, u"n1"_s}, {u"user_id"_s, m_stand->userId()}},
                                    {{u"id"_s, u"n2"_s}, {u"user_id"_s, m_stand->userId()}}});
        const qsizetype before = m_stand->restRequests().size();
        // An empty list has nothing to mark, so it returns without a request.
        syncAwait(repository().markNotificationsRead({}));
        QCOMPARE(m_stand->restRequests().size(), before);
        syncAwait(repository().markNotificationsRead({u"n1"_s}));
        QCOMPARE(param(m_stand->restRequests().last(), u"id"_s), u"in.(\"n1\")"_s);
        // Only n1 was named, so it gets a time while n2 remains without the field. The trailing Z
        // shows that the time is written in UTC.
        const QString readAt = m_stand->backend->rows(u"notifications"_s).first().value("read_at"_L1).toString();
        QVERIFY2(readAt.endsWith(u'Z'), qPrintable(readAt));
        QVERIFY(m_stand->backend->rows(u"notifications"_s).last().value("read_at"_L1).isUndefined());
    }

    void proceduresSendTheirParameters_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<RepositoryCall>("call");
        QTest::addColumn<QByteArray>("body");
        // Each row combines the answer to give, the call to make and the exact body expected. A
        // failed check inside a call leaves only that lambda, so the test function itself carries
        // on after it.
        const auto row = [](const char *name, const char *procedure, QJsonValue answer, RepositoryCall call,
                            const char *body) {
            QTest::newRow(name) << QString::fromLatin1(procedure) << answer << call << QByteArray(body);
        };
        // The empty braces become a JSON null, the answer used for procedures whose result the
        // caller does not need.
        row("interests", "set_team_interests", {}, [](LeadRepository &r) { syncAwait(r.setTeamInterests({u"c1"_s})); },
            R"({"p_category_ids":["c1"]})");
        // A procedure without parameters still gets a body, the empty object.
        row("invite", "create_team_invite", u"K7Q2"_s,
            [](LeadRepository &r) { QCOMPARE(syncAwait(r.createInvite()), u"K7Q2"_s); }, "{}");
        row("accept", "accept_team_invite", {}, [](LeadRepository &r) { syncAwait(r.acceptInvite(u"K7Q2"_s)); },
            R"({"p_code":"K7Q2"})");
        row("remove member", "remove_team_member", {}, [](LeadRepository &r) { syncAwait(r.removeMember(u"m3"_s)); },
            R"({"p_member_id":"m3"})");
        row("coverage", "team_area_coverage", jsonOf(R"([{"area_id":"a1"}])"),
            [](LeadRepository &r) { QCOMPARE(syncAwait(r.areaCoverage()).size(), 1); }, "{}");
        row("member stats", "team_member_stats", jsonOf(R"([{"calls":1},{"calls":2}])"),
            [](LeadRepository &r) { QCOMPARE(syncAwait(r.memberStats()).size(), 2); }, "{}");
        row("call goal", "set_daily_call_goal", {}, [](LeadRepository &r) { syncAwait(r.setDailyCallGoal(40)); },
            R"({"p_goal":40})");
        row("assignee", "set_business_assignee", {},
            [](LeadRepository &r) { syncAwait(r.setBusinessAssignee(u"b1"_s, u"u-b"_s)); },
            R"({"p_business_id":"b1","p_user_id":"u-b"})");
        row("quality", "business_quality_details", jsonOf(R"({"score":3})"),
            [](LeadRepository &r) { QCOMPARE(syncAwait(r.businessQuality(u"b1"_s)).value("score"_L1).toInt(), 3); },
            R"({"p_business_id":"b1"})");
        row("admin", "is_app_admin", true, [](LeadRepository &r) { QVERIFY(syncAwait(r.isAppAdmin())); }, "{}");
        // Only a JSON boolean true grants the role. The text "true" is read as false and does not
        // raise an error.
        row("admin as text", "is_app_admin", u"true"_s, [](LeadRepository &r) { QVERIFY(!syncAwait(r.isAppAdmin())); },
            "{}");
        // The numeric answer 1 is not taken as true, so the result is false although the call
        // itself went through.
        row("ping", "database_ping", 1, [](LeadRepository &r) { QVERIFY(!syncAwait(r.ping())); }, "{}");
        row("appointments", "appointments_for_route", QJsonArray(),
            [](LeadRepository &r) { QVERIFY(syncAwait(r.routeAppointments(QDate(2025, 3, 7))).isEmpty()); },
            R"({"p_day":"2025-03-07"})");
        row("resolve", "resolve_business_report", {}, [](LeadRepository &r) { syncAwait(r.resolveReport(u"r1"_s)); },
            R"({"p_report_id":"r1"})");
        row("unmark", "unmark_do_not_call", {}, [](LeadRepository &r) { syncAwait(r.unmarkDoNotCall(u"d1"_s)); },
            R"({"p_id":"d1"})");
        row("duplicates", "possible_catalogue_duplicates", QJsonArray(),
            [](LeadRepository &r) { QVERIFY(syncAwait(r.possibleDuplicates()).isEmpty()); }, "{}");
        // The keys are expected in the order p_a, p_b, p_action, p_primary, which is not
        // alphabetical, so they cannot be gathered in a QJsonObject.
        row("pair", "review_catalogue_pair", {},
            [](LeadRepository &r) { syncAwait(r.reviewDuplicatePair(u"b1"_s, u"b2"_s, u"merge"_s, u"b2"_s)); },
            R"({"p_a":"b1","p_b":"b2","p_action":"merge","p_primary":"b2"})");
        // The caller supplies the parameter names here and they are passed on as they are. The
        // number 38.0 is written as 38, and the Greek text goes out as UTF-8 without escapes.
        row("submit", "submit_business", u"s9"_s,
            [](LeadRepository &r) {
                QCOMPARE(syncAwait(r.submitBusiness({{u"p_name"_s, u"Φούρνος"_s}, {u"p_lat"_s, 38.0}})), u"s9"_s);
            },
            R"({"p_name":"Φούρνος","p_lat":38})");
        // The absent note is sent as an explicit null instead of being left out. The call takes
        // the existing business before the note, but the body lists p_note first, so the two must
        // not be swapped.
        row("review", "review_business_submission", {},
            [](LeadRepository &r) { syncAwait(r.reviewSubmission(u"s9"_s, u"duplicate"_s, u"b1"_s, std::nullopt)); },
            R"({"p_id":"s9","p_action":"duplicate","p_note":null,"p_existing":"b1"})");
        row("matches", "submission_matches", jsonOf(R"([{"id":"b1"}])"),
            [](LeadRepository &r) { QCOMPARE(syncAwait(r.submissionMatches(u"s9"_s)).size(), 1); },
            R"({"p_id":"s9"})");
        row("import", "import_csv_businesses", jsonOf(R"({"inserted":1})"),
            [](LeadRepository &r) {
                QCOMPARE(syncAwait(r.importCsv({QJsonObject{{u"name"_s, u"x"_s}}})).value("inserted"_L1).toInt(), 1);
            },
            R"({"p_rows":[{"name":"x"}]})");
    }

    // The columns of the current data row reach the stand through QtTest, so their names and types
    // have to agree with what it fetches.
    void proceduresSendTheirParameters() { m_stand->checkProcedureRow(); }

    // Where a code, a list or an object is required, an answer of another JSON kind raises
    // RowError instead of turning into an empty value. This is stricter than the admin check,
    // which reads a wrong kind as false, and the interests, where null means empty.
    void wrongAnswerKindsFail()
    {
        m_stand->answer(u"create_team_invite"_s, 42);
        QVERIFY_THROWS_EXCEPTION(RowError, syncAwait(repository().createInvite()));
        m_stand->answer(u"team_area_coverage"_s, QJsonObject());
        QVERIFY_THROWS_EXCEPTION(RowError, syncAwait(repository().areaCoverage()));
        m_stand->answer(u"business_quality_details"_s, QJsonArray());
        QVERIFY_THROWS_EXCEPTION(RowError, syncAwait(repository().businessQuality(u"b1"_s)));
    }
};

// The class is declared in a .cpp file and uses Q_OBJECT, so the generated moc code has to be
// included after it, as done below.
TESSARO_TEST_GUILESS_MAIN(LeadRepositoryTeamTest)
#include "test_lead_repository_team.moc"
