#include "platform/backend/backend_client.h"
#include "platform/backend/backend_errors.h"
#include "tests/support/backend_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::BackendClient;
using platform::OrderedMembers;
using platform::RestError;
using test_support::BackendStandIn;
using test_support::syncAwait;

namespace {

template<typename T>
RestError restError(QCoro::Task<T> task)
{
    return test_support::errorOf<RestError>(std::move(task)).value_or(RestError(0, u"(no failure)"_s, {}));
}

QStringList namesOf(const QJsonValue &rows)
{
    QStringList names;
    for (const QJsonValue &row : rows.toArray())
        names.append(row.toObject().value("name"_L1).toString());
    return names;
}

} // namespace

// The REST side of the backend client against the stand-in backend: what the
// queries send and what the answers become.
class BackendRestTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BackendStandIn> m_backend;
    std::shared_ptr<test_support::MemorySessionStore> m_store;
    std::unique_ptr<BackendClient> m_client;

    // A client of the stand-in, signed in as a member of team "t1".
    void signIn(std::chrono::milliseconds timeout = 10s)
    {
        m_store = std::make_shared<test_support::MemorySessionStore>();
        platform::BackendConfig config = test_support::backendConfig(m_backend->url(), m_backend->anonKey(), m_store);
        config.timeout = timeout;
        m_client = std::make_unique<BackendClient>(config);
        syncAwait(m_client->start());
        syncAwait(m_client->auth().signInWithPassword(u"ana@example.com"_s, u"correct horse battery"_s));
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<BackendStandIn>();
        m_backend->addUser(u"ana@example.com"_s, u"correct horse battery"_s, {u"t1"_s});
        signIn();
    }

    void cleanup()
    {
        m_client.reset();
        m_backend.reset();
    }

    void hostileValuesMatchOnlyThemselves_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << u"O'Brien \"the\" best"_s;
        QTest::newRow("comma") << u"a,b"_s;
        QTest::newRow("parentheses") << u"(x)"_s;
        QTest::newRow("closing parenthesis and comma") << u"a),b"_s;
        QTest::newRow("ampersand and equals") << u"x&name=eq.a"_s;
        QTest::newRow("plus") << u"1+1"_s;
        QTest::newRow("percent") << u"%20"_s;
        QTest::newRow("backslash and quote") << u"back\\\"slash"_s;
        QTest::newRow("operator text") << u"is.null"_s;
        QTest::newRow("greek") << u"Καφέ «Ήλιος» & Σία"_s;
    }

    void hostileValuesMatchOnlyThemselves()
    {
        QFETCH(QString, value);
        // Decoys that a value leaking into the query's syntax would match.
        QList<QJsonObject> rows;
        for (const QString &name : {value, u"a"_s, u"b"_s, u"x"_s, u"(x"_s, u"1 1"_s, u" "_s, u"O'Brien"_s,
                                    u"back"_s, u"Καφέ «Ήλιος»"_s, u"a)"_s})
            rows.append({{u"id"_s, u"id-"_s + QString::number(rows.size())}, {u"name"_s, name}});
        m_backend->addTable(u"businesses"_s, {}, rows);

        const QJsonValue equal = syncAwait(m_client->from(u"businesses"_s).select().eq(u"name"_s, value).run());
        QCOMPARE(namesOf(equal), QStringList{value});
        const QJsonValue listed = syncAwait(
            m_client->from(u"businesses"_s).select().in(u"name"_s, {value, u"nobody"_s}).run());
        QCOMPARE(namesOf(listed), QStringList{value});
        // The value never shows in the address as written.
        const QByteArray target = m_backend->http().requests().last().target;
        QVERIFY2(!target.contains(' ') && !target.contains('"') && !target.contains('+'), target.constData());
        QCOMPARE(target.count('&'), 1);
    }

    void selectsEmbedsFiltersOrderAndPages()
    {
        m_backend->addTable(u"businesses"_s, {},
                            {{{u"id"_s, u"b1"_s}, {u"name"_s, u"Φούρνος"_s}, {u"phone"_s, u"210"_s}, {u"area_id"_s, u"a1"_s}},
                             {{u"id"_s, u"b2"_s}, {u"name"_s, u"Κάβα"_s}, {u"phone"_s, QJsonValue()}, {u"area_id"_s, u"a2"_s}}});
        test_support::StandInTableOptions scoped;
        scoped.teamColumn = u"team_id"_s;
        QList<QJsonObject> reports;
        const QList<QJsonValue> created{u"2025-03-01"_s, QJsonValue(), u"2025-03-03"_s, u"2025-03-02"_s, u"2025-03-04"_s};
        for (int i = 0; i < created.size(); ++i) {
            reports.append({{u"id"_s, u"r"_s + QString::number(i)},
                            {u"team_id"_s, u"t1"_s},
                            {u"kind"_s, u"wrong_phone"_s},
                            {u"note"_s, QJsonValue()},
                            {u"created_at"_s, created[i]},
                            {u"resolved_at"_s, i == 4 ? QJsonValue(u"2025-03-05"_s) : QJsonValue()},
                            {u"business_id"_s, i % 2 ? u"b2"_s : u"b1"_s}});
        }
        reports.append({{u"id"_s, u"other-team"_s}, {u"team_id"_s, u"t2"_s}, {u"created_at"_s, u"2025-03-09"_s}});
        m_backend->addTable(u"business_reports"_s, scoped, reports);
        m_backend->relate(u"business_reports"_s, u"businesses"_s, u"business_id"_s);

        const QJsonValue rows = syncAwait(m_client->from(u"business_reports"_s)
                                              .select(u"id, kind, note, created_at, business_id, businesses(name, phone, area_id)"_s)
                                              .isNull(u"resolved_at"_s)
                                              .order(u"created_at"_s, false)
                                              .limit(3)
                                              .run());
        QStringList ids;
        for (const QJsonValue &row : rows.toArray())
            ids.append(row.toObject().value("id"_L1).toString());
        // Newest first, the row without a date last; the other team's and the resolved rows are not there.
        QCOMPARE(ids, (QStringList{u"r2"_s, u"r3"_s, u"r0"_s}));
        const QJsonObject first = rows.toArray().first().toObject();
        QCOMPARE(first.keys().size(), 6);
        QCOMPARE(first.value("businesses"_L1).toObject(),
                 (QJsonObject{{u"name"_s, u"Φούρνος"_s}, {u"phone"_s, u"210"_s}, {u"area_id"_s, u"a1"_s}}));

        const QJsonValue page = syncAwait(
            m_client->from(u"business_reports"_s).select(u"id"_s).order(u"created_at"_s).offset(2).limit(10).run());
        QCOMPARE(page.toArray().size(), 3);
        QCOMPARE(page.toArray().last().toObject().value("id"_L1).toString(), u"r1"_s);
        QCOMPARE(m_backend->http().requests().last().query.queryItemValue(u"order"_s), u"created_at.asc.nullslast"_s);
    }

    void ordersByTwoColumns()
    {
        m_backend->addTable(u"categories"_s, {},
                            {{{u"id"_s, u"1"_s}, {u"section"_s, u"Λιανική"_s}, {u"name"_s, u"Ρούχα"_s}},
                             {{u"id"_s, u"2"_s}, {u"section"_s, u"Εστίαση"_s}, {u"name"_s, u"Μπαρ"_s}},
                             {{u"id"_s, u"3"_s}, {u"section"_s, u"Λιανική"_s}, {u"name"_s, u"Κάβα / Ποτά"_s}},
                             {{u"id"_s, u"4"_s}, {u"section"_s, u"Εστίαση"_s}, {u"name"_s, u"Καφετέρια"_s}}});
        const QJsonValue rows = syncAwait(
            m_client->from(u"categories"_s).select().order(u"section"_s).order(u"name"_s).run());
        QCOMPARE(namesOf(rows), (QStringList{u"Καφετέρια"_s, u"Μπαρ"_s, u"Κάβα / Ποτά"_s, u"Ρούχα"_s}));
    }

    void writesWithTheirReturnPreferences()
    {
        test_support::StandInTableOptions statusTable;
        statusTable.teamColumn = u"team_id"_s;
        statusTable.key = {u"business_id"_s, u"team_id"_s};
        m_backend->addTable(u"business_status"_s, statusTable,
                            {{{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"status"_s, u"open"_s},
                              {u"notes"_s, u"πρώτη"_s}}});
        test_support::StandInTableOptions logTable;
        logTable.teamColumn = u"team_id"_s;
        m_backend->addTable(u"call_log"_s, logTable);

        // An insert that returns its new row's id.
        const QJsonValue inserted = syncAwait(
            m_client->from(u"call_log"_s)
                .insert({{{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"outcome"_s, u"dialed"_s}}})
                .select(u"id"_s)
                .run());
        QCOMPARE(inserted.toArray().size(), 1);
        const QString callId = inserted.toArray().first().toObject().value("id"_L1).toString();
        QVERIFY(!callId.isEmpty());
        QCOMPARE(m_backend->http().requests().last().header("prefer"), QByteArray("return=representation"));

        // An update that returns nothing.
        const QJsonValue updated = syncAwait(m_client->from(u"call_log"_s)
                                                 .update({{u"outcome"_s, u"no_answer"_s}, {u"note"_s, QJsonValue()}})
                                                 .eq(u"id"_s, callId)
                                                 .run());
        QVERIFY(updated.isNull());
        QCOMPARE(m_backend->http().requests().last().header("prefer"), QByteArray("return=minimal"));
        QCOMPARE(m_backend->rows(u"call_log"_s).first().value("outcome"_L1).toString(), u"no_answer"_s);

        // An upsert on the conflict columns merges into the existing row.
        syncAwait(m_client->from(u"business_status"_s)
                      .upsert({{{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"status"_s, u"client"_s}}},
                              u"business_id,team_id"_s)
                      .run());
        const auto &request = m_backend->http().requests().last();
        QCOMPARE(request.query.queryItemValue(u"on_conflict"_s, QUrl::FullyDecoded), u"business_id,team_id"_s);
        QCOMPARE(request.header("prefer"), QByteArray("resolution=merge-duplicates,return=minimal"));
        QCOMPARE(request.body, QByteArray(R"([{"business_id":"b1","team_id":"t1","status":"client"}])"));
        const QList<QJsonObject> statuses = m_backend->rows(u"business_status"_s);
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.first().value("status"_L1).toString(), u"client"_s);
        QCOMPARE(statuses.first().value("notes"_L1).toString(), u"πρώτη"_s);

        // A delete by a list of ids.
        syncAwait(m_client->from(u"call_log"_s).remove().in(u"id"_s, {callId, u"x"_s}).run());
        QVERIFY(m_backend->rows(u"call_log"_s).isEmpty());
    }

    void singleRowAnswers()
    {
        test_support::StandInTableOptions members;
        members.userColumn = u"user_id"_s;
        m_backend->addTable(u"team_members"_s, members);
        const QString me = m_backend->user(u"ana@example.com"_s)->id;

        const RestError missing
            = restError(m_client->from(u"team_members"_s).select().eq(u"user_id"_s, me).single().run());
        QCOMPARE(missing.code(), u"PGRST116"_s);
        QCOMPARE(missing.status(), 406);
        QVERIFY(missing.isNotSingleRow());
        QVERIFY(syncAwait(m_client->from(u"team_members"_s).select().eq(u"user_id"_s, me).maybeSingle().run()).isNull());

        m_backend->writeRow(u"team_members"_s, {{u"id"_s, u"m1"_s}, {u"user_id"_s, me}, {u"team_id"_s, u"t1"_s}});
        const QJsonValue one = syncAwait(m_client->from(u"team_members"_s).select().eq(u"user_id"_s, me).single().run());
        QCOMPARE(one.toObject().value("id"_L1).toString(), u"m1"_s);
        const QJsonValue maybe
            = syncAwait(m_client->from(u"team_members"_s).select(u"team_id"_s).eq(u"user_id"_s, me).maybeSingle().run());
        QCOMPARE(maybe.toObject(), (QJsonObject{{u"team_id"_s, u"t1"_s}}));
    }

    void rowsOfOtherTeamsAreRefused()
    {
        test_support::StandInTableOptions tags;
        tags.teamColumn = u"team_id"_s;
        m_backend->addTable(u"team_tags"_s, tags,
                            {{{u"id"_s, u"1"_s}, {u"team_id"_s, u"t1"_s}, {u"name"_s, u"VIP"_s}},
                             {{u"id"_s, u"2"_s}, {u"team_id"_s, u"t2"_s}, {u"name"_s, u"Ξένο"_s}}});
        QCOMPARE(namesOf(syncAwait(m_client->from(u"team_tags"_s).select().run())), QStringList{u"VIP"_s});

        const RestError refused = restError(
            m_client->from(u"team_tags"_s).insert({{{u"team_id"_s, u"t2"_s}, {u"name"_s, u"x"_s}}}).run());
        QCOMPARE(refused.code(), u"42501"_s);
        QCOMPARE(refused.status(), 403);

        syncAwait(m_client->auth().signOut());
        const RestError anonymous = restError(
            m_client->from(u"team_tags"_s).insert({{{u"team_id"_s, u"t1"_s}, {u"name"_s, u"x"_s}}}).run());
        QCOMPARE(anonymous.code(), u"42501"_s);
        QCOMPARE(anonymous.status(), 401);
    }

    void remoteProceduresKeepTheirParameterOrder()
    {
        m_backend->onRpc(u"business_pins"_s, [](const BackendStandIn::RpcCall &) {
            return BackendStandIn::RpcReply{200, QJsonArray{QJsonObject{{u"id"_s, u"b1"_s}}}, {}, {}};
        });
        const OrderedMembers params{{u"p_min_lat"_s, 37.9}, {u"p_min_lng"_s, 23.6}, {u"p_max_lat"_s, 38.1},
                                    {u"p_max_lng"_s, 23.9}, {u"p_limit"_s, 3000},   {u"p_statuses"_s, QJsonArray{u"open"_s}}};
        const QJsonValue pins = syncAwait(m_client->rpc(u"business_pins"_s, params));
        QCOMPARE(pins.toArray().size(), 1);
        const auto calls = m_backend->rpcCalls(u"business_pins"_s);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().body, QByteArray(R"({"p_min_lat":37.9,"p_min_lng":23.6,"p_max_lat":38.1,"p_max_lng":23.9,)"
                                                R"("p_limit":3000,"p_statuses":["open"]})"));
        QCOMPARE(calls.first().userId, m_backend->user(u"ana@example.com"_s)->id);

        // A procedure without parameters, and one whose answer comes in pages.
        m_backend->onRpc(u"export_businesses"_s, [](const BackendStandIn::RpcCall &) {
            QJsonArray rows;
            for (int i = 0; i < 12; ++i)
                rows.append(QJsonObject{{u"n"_s, i}});
            return BackendStandIn::RpcReply{200, rows, {}, {}};
        });
        const QJsonValue page = syncAwait(m_client->rpc(u"export_businesses"_s, {}, platform::RpcPage{10, 5, {}}));
        QCOMPARE(page.toArray().size(), 2);
        QCOMPARE(page.toArray().first().toObject().value("n"_L1).toInt(), 10);
        QCOMPARE(m_backend->rpcCalls(u"export_businesses"_s).first().body, QByteArray("{}"));

        m_backend->onRpc(u"mark_do_not_call"_s, [](const BackendStandIn::RpcCall &) {
            return BackendStandIn::RpcReply::error(403, u"42501"_s, u"permission denied"_s);
        });
        const RestError refused = restError(m_client->rpc(u"mark_do_not_call"_s, {{u"p_business_id"_s, u"b1"_s}}));
        QCOMPARE(refused.code(), u"42501"_s);
        QCOMPARE(refused.message(), u"permission denied"_s);
    }

    void errorAnswersFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("bad request") << 400 << u"22P02"_s;
        QTest::newRow("conflict") << 409 << u"23505"_s;
    }

    // Any answer of 400 or more is a failure with the server's code and status.
    void errorAnswersFail()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        m_backend->addTable(u"team_tags"_s);
        m_backend->replyOnce("GET", "/rest/v1/team_tags",
                             test_support::HttpStandIn::Reply::json(
                                 QJsonDocument(QJsonObject{{u"code"_s, code}, {u"message"_s, u"refused"_s},
                                                           {u"details"_s, QJsonValue()}, {u"hint"_s, QJsonValue()}}),
                                 status));
        const RestError error = restError(m_client->from(u"team_tags"_s).select().eq(u"id"_s, u"x"_s).run());
        QCOMPARE(error.code(), code);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.message(), u"refused"_s);
    }

    void answersWithoutCodeCarryTheStatus()
    {
        m_backend->onRpc(u"my_day"_s, [](const BackendStandIn::RpcCall &) { return BackendStandIn::RpcReply{}; });
        m_backend->replyOnce("POST", "/rest/v1/rpc/my_day", test_support::HttpStandIn::Reply::text(503, "upstream down"));
        const RestError unavailable = restError(m_client->rpc(u"my_day"_s));
        QCOMPARE(unavailable.code(), u"503"_s);
        QCOMPARE(unavailable.status(), 503);
    }

    void transportFailures()
    {
        // No answer within the time-out.
        signIn(300ms);
        m_backend->onRpc(u"my_day"_s, [](const BackendStandIn::RpcCall &) { return BackendStandIn::RpcReply{}; });
        m_backend->replyOnce("POST", "/rest/v1/rpc/my_day", test_support::HttpStandIn::Reply::silence());
        try {
            syncAwait(m_client->rpc(u"my_day"_s), test_support::timeOutEndsWithin);
            QFAIL("no failure");
        } catch (const platform::BackendUnreachable &failure) {
            QVERIFY(failure.timedOut());
        }

        // Nobody listening.
        auto store = std::make_shared<test_support::MemorySessionStore>();
        QUrl closed(u"http://127.0.0.1"_s);
        closed.setPort(test_support::freeTcpPort());
        BackendClient nowhere(test_support::backendConfig(closed, u"key"_s, store));
        try {
            syncAwait(nowhere.rpc(u"my_day"_s));
            QFAIL("no failure");
        } catch (const platform::BackendUnreachable &failure) {
            QVERIFY(!failure.timedOut());
        }
    }

    void onlySafeAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << u"https://backend.example.com"_s << true;
        QTest::newRow("https with a path") << u"https://example.com/backend/"_s << true;
        QTest::newRow("loopback http") << u"http://127.0.0.1:5555"_s << true;
        QTest::newRow("plain http") << u"http://backend.example.com"_s << false;
        QTest::newRow("user information") << u"https://user:pass@example.com"_s << false;
        QTest::newRow("other scheme") << u"ftp://example.com"_s << false;
    }

    void onlySafeAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        auto store = std::make_shared<test_support::MemorySessionStore>();
        bool made = true;
        try {
            BackendClient client(test_support::backendConfig(QUrl(address), u"key"_s, store));
        } catch (const platform::BackendError &) {
            made = false;
        }
        QCOMPARE(made, accepted);
    }
};

TESSARO_TEST_GUILESS_MAIN(BackendRestTest)
#include "test_backend_rest.moc"
