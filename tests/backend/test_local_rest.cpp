/*
 * Sends REST requests to a local backend that runs over real SQL and checks both the answers and
 * the rows left behind. Most tests go through m_client, signed in as seller_a of team a; rawGet()
 * and a bare socket serve the requests a normal client would not send. Expected ids and the state
 * after a write are read with psql(), apart from the client under test. The tests share one
 * database and run in the order they are declared, so rows written by one are there for the next.
 */
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_errors.h"
#include "platform/net/http_client.h"
#include "tests/backend/local_backend.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/test_main.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using platform::BackendClient;
using platform::OrderedMembers;
using platform::RestError;
using test_support::LocalBackend;
using test_support::syncAwait;

namespace {

// Turns a request that should fail into a value to compare. If it succeeds, the result has status
// 0, which no HTTP answer carries, so a check for 403, for example, fails with a plain mismatch
// instead of reading a missing error.
template<typename T>
RestError restError(QCoro::Task<T> task)
{
    return test_support::errorOf<RestError>(std::move(task)).value_or(RestError(0, u"(no failure)"_s, {}));
}

} // namespace

// The backend client's REST requests against tessaro-backend over the real
// SQL: what a member reads and writes, and what the program refuses.
class LocalRestTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the client, so that even without cleanupTestCase() the client is destroyed
    // first and the backend it talks to after it.
    std::unique_ptr<LocalBackend> m_backend;
    std::unique_ptr<BackendClient> m_client;
    QString m_teamA;
    QString m_teamB;
    QString m_cafe;
    QString m_bakery;

    // Each client gets a session store of its own in memory, so signing in one person does not
    // replace another's session. The sign-in has finished when this returns.
    std::unique_ptr<BackendClient> clientOf(const QString &person)
    {
        auto store = std::make_shared<test_support::MemorySessionStore>();
        auto client = std::make_unique<BackendClient>(test_support::backendConfig(m_backend->url(),
                                                                                  m_backend->anonKey(), store));
        syncAwait(client->start());
        syncAwait(client->auth().signInWithPassword(LocalBackend::email(person), LocalBackend::password(person)));
        return client;
    }

    // A plain request with this bearer token.
    platform::HttpAnswer rawGet(const QString &pathAndQuery, const QString &bearer)
    {
        platform::HttpRequest request;
        // The path and query are joined on as text, so a test row decides itself which characters
        // are percent-escaped.
        request.url = QUrl(m_backend->url().toString() + pathAndQuery);
        request.headers = {{"apikey", m_backend->anonKey().toUtf8()}, {"Authorization", "Bearer " + bearer.toUtf8()}};
        return syncAwait(platform::httpExchange(request));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<LocalBackend>(qEnvironmentVariable("TESSARO_TEST_PG_DIR"));
        m_teamA = m_backend->psql(u"select id from tests.teams where name = 'a'"_s);
        m_teamB = m_backend->psql(u"select id from tests.teams where name = 'b'"_s);
        m_cafe = m_backend->psql(u"select id from tests.businesses where name = 'athens_cafe'"_s);
        m_bakery = m_backend->psql(u"select id from tests.businesses where name = 'athens_bakery'"_s);
        // The client comes last because it needs the running backend's address and key. It stays
        // signed in for the whole test case.
        m_client = clientOf(u"seller_a"_s);
    }

    void cleanupTestCase()
    {
        // The client goes first, while the backend it may still be connected to is running.
        m_client.reset();
        m_backend.reset();
    }

    void memberReadsOnlyTheTeamsRowsWithEmbeds()
    {
        // The filter names the business but not the team. Team b has a status row for the same
        // café, as a later test shows, so a single row in the answer means the row rules removed
        // the other one.
        const QJsonArray rows = syncAwait(m_client->from(u"business_status"_s)
                                              .select(u"status, notes, team_id, businesses(name, phone)"_s)
                                              .eq(u"business_id"_s, m_cafe)
                                              .run())
                                    .toArray();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value("team_id"_L1).toString(), m_teamA);
        QCOMPARE(row.value("notes"_L1).toString(), u"σημείωση a"_s);
        QCOMPARE(row.value("businesses"_L1).toObject().value("name"_L1).toString(), u"Καφετέρια Αύρα"_s);
    }

    void filtersOrderingsAndPages()
    {
        const auto names = [](const QJsonValue &rows) {
            QStringList found;
            for (const QJsonValue &row : rows.toArray())
                found.append(row.toObject().value("name"_L1).toString());
            return found;
        };
        // Descending gives all three names in reverse. Ascending they are Καφετέρια, Φαρμακείο,
        // Φούρνος, so a limit of 1 after an offset of 1 leaves the middle one.
        QCOMPARE(names(syncAwait(m_client->from(u"categories"_s).select(u"name"_s).order(u"name"_s, false).run())),
                 (QStringList{u"Φούρνος"_s, u"Φαρμακείο"_s, u"Καφετέρια"_s}));
        QCOMPARE(names(syncAwait(
                     m_client->from(u"categories"_s).select(u"name"_s).order(u"name"_s).limit(1).offset(1).run())),
                 QStringList{u"Φαρμακείο"_s});
        // The second value holds a quote, a comma and a bracket, the characters that could end an
        // item or the list early. It matches no section, so only the row of the first value may
        // come back.
        QCOMPARE(names(syncAwait(m_client->from(u"categories"_s)
                                     .select(u"name"_s)
                                     .in(u"section"_s, {u"Υγεία"_s, u"a\"b,c)"_s})
                                     .run())),
                 QStringList{u"Φαρμακείο"_s});
        const QJsonValue one = syncAwait(
            m_client->from(u"categories"_s).select(u"name"_s).eq(u"section"_s, u"Υγεία"_s).single().run());
        QCOMPARE(one.toObject().value("name"_L1).toString(), u"Φαρμακείο"_s);
        // No match is a null value for maybeSingle(), not an error. single() over the whole table
        // of three rows must fail instead, with the error that isNotSingleRow() recognises.
        QVERIFY(syncAwait(m_client->from(u"categories"_s).select().eq(u"name"_s, u"κανένα"_s).maybeSingle().run())
                    .isNull());
        QVERIFY(restError(m_client->from(u"categories"_s).select().single().run()).isNotSingleRow());
    }

    void upsertOnNamedConflictColumnsMergesOneRow()
    {
        // Both rounds name the same business and team, so the second is certain to meet an
        // existing row. The joined statuses read back must be just "client"; a second row would
        // show up as two values with a comma.
        for (const QString &status : {u"rejected"_s, u"client"_s}) {
            const OrderedMembers row{{u"business_id"_s, m_bakery}, {u"team_id"_s, m_teamA}, {u"status"_s, status}};
            syncAwait(m_client->from(u"business_status"_s).upsert({row}, u"business_id,team_id"_s).run());
        }
        QCOMPARE(m_backend->psql(u"select string_agg(status, ',') from business_status where business_id = '"_s
                                 + m_bakery + u"' and team_id = '"_s + m_teamA + u'\''),
                 u"client"_s);
        const QJsonArray inserted = syncAwait(m_client->from(u"call_log"_s)
                                                  .insert({{{u"business_id"_s, m_bakery},
                                                            {u"team_id"_s, m_teamA},
                                                            {u"outcome"_s, u"dialed"_s}}})
                                                  .select(u"id"_s)
                                                  .run())
                                        .toArray();
        QCOMPARE(inserted.size(), 1);
        QVERIFY(!inserted.first().toObject().value("id"_L1).toString().isEmpty());
    }

    void proceduresAreCalledByName()
    {
        const QJsonObject day = syncAwait(m_client->rpc(u"my_day"_s)).toObject();
        QCOMPARE(day.value("display_name"_L1).toString(), u"seller_a"_s);
        // The box asks for pins with the status client. The upsert test above has set the bakery
        // to that status for team a, so check the count of two again when either test is moved or
        // changed.
        const OrderedMembers box{{u"p_min_lat"_s, 37.0}, {u"p_min_lng"_s, 23.0}, {u"p_max_lat"_s, 38.5},
                                 {u"p_max_lng"_s, 24.0}, {u"p_statuses"_s, QJsonArray{u"client"_s}}};
        const QJsonArray pins = syncAwait(m_client->rpc(u"business_pins"_s, box)).toArray();
        QCOMPARE(pins.size(), 2);
        // One row after skipping one, ordered by name: of the two pins the second by name is left.
        const QJsonArray page = syncAwait(m_client->rpc(u"business_pins"_s, box, platform::RpcPage{1, 1, u"name"_s}))
                                    .toArray();
        QCOMPARE(page.size(), 1);
        QCOMPARE(page.first().toObject().value("name"_L1).toString(), u"Φούρνος Ήλιος"_s);
    }

    // What the program refuses, with the status and code the client reads;
    // nothing of it changes a row.
    void refusedRequests_data()
    {
        // Five-character codes such as 42703 are PostgreSQL's own error codes; those that begin
        // with PGRST are PostgREST's.
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown table") << u"/rest/v1/no_such_table"_s << 404 << u"42P01"_s;
        // The same answer as for a table that does not exist, so the reply does not tell the
        // caller which of the two it is.
        QTest::newRow("a schema that is not exposed") << u"/rest/v1/private.app_admins"_s << 404 << u"42P01"_s;
        QTest::newRow("unknown column in select") << u"/rest/v1/categories?select=id,secret"_s << 400 << u"42703"_s;
        QTest::newRow("unknown column in a filter") << u"/rest/v1/categories?secret=eq.1"_s << 400 << u"42703"_s;
        QTest::newRow("unknown column in an ordering")
            << u"/rest/v1/categories?order=secret.asc"_s << 400 << u"42703"_s;
        QTest::newRow("a column given as SQL")
            << u"/rest/v1/categories?select=name,(select%20email%20from%20auth.users%20limit%201)"_s << 400
            << u"PGRST200"_s;
        QTest::newRow("an unknown operator") << u"/rest/v1/categories?name=sql.1"_s << 400 << u"PGRST100"_s;
        QTest::newRow("a limit that is no number") << u"/rest/v1/categories?limit=1;drop"_s << 400 << u"PGRST100"_s;
        // pg_sleep is built into PostgreSQL, so this row shows that being a function in the
        // database is not enough to be callable by name.
        QTest::newRow("unknown procedure") << u"/rest/v1/rpc/pg_sleep"_s << 404 << u"PGRST202"_s;
        // Unescaped, the value is x' or '1'='1. Code 22P02 means PostgreSQL could not convert a
        // text to the column's type, so the whole string arrived as one value and did not become
        // part of the condition.
        QTest::newRow("injection in a filter value is a value")
            << u"/rest/v1/categories?id=eq.x'%20or%20'1'='1"_s << 400 << u"22P02"_s;
    }

    void refusedRequests()
    {
        QFETCH(QString, pathAndQuery);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString bearer = m_client->auth().session()->accessToken;
        // Procedure paths need a POST with a JSON body, the rest a plain GET. The lambda is called
        // on the spot so that both branches yield an answer for the same constant.
        const platform::HttpAnswer answer = pathAndQuery.startsWith(u"/rest/v1/rpc/"_s) ? [&] {
            platform::HttpRequest request;
            request.method = "POST";
            request.url = QUrl(m_backend->url().toString() + pathAndQuery);
            request.body = R"({"seconds": 5})";
            request.headers = {{"apikey", m_backend->anonKey().toUtf8()},
                               {"Authorization", "Bearer " + bearer.toUtf8()},
                               {"Content-Type", "application/json"}};
            return syncAwait(platform::httpExchange(request));
        }()
                                                                                        : rawGet(pathAndQuery, bearer);
        QCOMPARE(answer.status, status);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("code"_L1).toString(), code);
        // Counted after each data row, so a request that was refused but still removed or added a
        // category is caught at that row.
        QCOMPARE(m_backend->psql(u"select count(*) from categories"_s), u"3"_s);
    }

    void textValuesNeverChangeTheQuery()
    {
        // Two of the values try to close a quoted text, the other two are wildcards in patterns.
        // Each goes through a single-value filter and a list filter, and each has to match
        // literally, which means no rows.
        for (const QString &value : {u"x' or '1'='1"_s, u"\"); drop table categories; --"_s, u"*"_s, u"%"_s}) {
            QCOMPARE(syncAwait(m_client->from(u"categories"_s).select().eq(u"name"_s, value).run()).toArray().size(), 0);
            QCOMPARE(syncAwait(m_client->from(u"categories"_s).select().in(u"name"_s, {value}).run()).toArray().size(), 0);
        }
        QCOMPARE(m_backend->psql(u"select count(*) from categories"_s), u"3"_s);
    }

    void anotherTeamsRowsAreNeitherSeenNorWritten()
    {
        // An update of rows the member may not see is no error: the condition finds nothing and
        // the answer is an empty list. The insert further down differs, since a new row that
        // breaks the rules is refused with 403.
        const QJsonArray changed = syncAwait(m_client->from(u"business_status"_s)
                                                 .update({{u"notes"_s, u"γράφτηκε"_s}})
                                                 .eq(u"team_id"_s, m_teamB)
                                                 .select(u"notes"_s)
                                                 .run())
                                       .toArray();
        QCOMPARE(changed.size(), 0);
        // Read through psql(), which does see team b's row. The client's empty answer alone would
        // not show that the row kept its text.
        QCOMPARE(m_backend->psql(u"select notes from business_status where team_id = '"_s + m_teamB
                                 + u"' and business_id = '"_s + m_cafe + u'\''),
                 u"σημείωση b"_s);
        const OrderedMembers row{{u"business_id"_s, m_bakery}, {u"team_id"_s, m_teamB}, {u"status"_s, u"client"_s}};
        const RestError refused = restError(m_client->from(u"business_status"_s).insert({row}).run());
        QCOMPARE(refused.status(), 403);
        QCOMPARE(refused.code(), u"42501"_s);
        QCOMPARE(syncAwait(m_client->from(u"team_tags"_s).remove().eq(u"team_id"_s, m_teamB).select().run())
                     .toArray()
                     .size(),
                 0);
        QCOMPARE(m_backend->psql(u"select count(*) from team_tags where team_id = '"_s + m_teamB + u'\''), u"1"_s);
    }

    void tokensThatAreNotGoodAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<bool>("ourSecret");
        QTest::addColumn<QString>("code");
        // The expired token is only five seconds past its end, so a program that tolerated that
        // much clock difference would fail this row. The others run for ten more minutes, so their
        // age cannot be the cause of the refusal.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString seller = m_backend->psql(u"select id from tests.people where name = 'seller_a'"_s);
        QTest::newRow("expired") << QJsonObject{{u"sub"_s, seller}, {u"role"_s, u"authenticated"_s}, {u"exp"_s, now - 5}}
                                 << true << u"PGRST303"_s;
        QTest::newRow("signed with another secret")
            << QJsonObject{{u"sub"_s, seller}, {u"role"_s, u"authenticated"_s}, {u"exp"_s, now + 600}} << false
            << u"PGRST301"_s;
        QTest::newRow("a role requests may not take")
            << QJsonObject{{u"sub"_s, seller}, {u"role"_s, u"postgres"_s}, {u"exp"_s, now + 600}} << true
            << u"PGRST301"_s;
    }

    void tokensThatAreNotGoodAreRefused()
    {
        QFETCH(QJsonObject, claims);
        QFETCH(bool, ourSecret);
        QFETCH(QString, code);
        QString token = m_backend->signedToken(claims);
        // Keeps the header and the claims, up to and including the last dot, and replaces only the
        // signature. The claims stay those of an acceptable token, so the refusal can come from
        // the signature alone.
        if (!ourSecret)
            token = token.left(token.lastIndexOf(u'.') + 1) + u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s;
        const platform::HttpAnswer answer = rawGet(u"/rest/v1/business_status?select=*"_s, token);
        QCOMPARE(answer.status, 401);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("code"_L1).toString(), code);
    }

    void cannedAnswersAreMarkedInTheLog_data()
    {
        // The last column names a member that the answer's top-level object must contain; its
        // value is not compared.
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("member");
        QTest::newRow("VIES check") << u"/licensing/v1/checks/vies?vat=094014201"_s << 200 << u"valid"_s;
        QTest::newRow("sanctions check") << u"/licensing/v1/checks/sanctions?name=x"_s << 200 << u"matches"_s;
        QTest::newRow("industry statistics") << u"/site-data/kad-industry-stats.json"_s << 200 << u"divisions"_s;
        QTest::newRow("release manifest: none") << u"/updates/tallibo/stable.json"_s << 404 << u"message"_s;
    }

    void cannedAnswersAreMarkedInTheLog()
    {
        QFETCH(QString, pathAndQuery);
        QFETCH(int, status);
        QFETCH(QString, member);
        const platform::HttpAnswer answer = rawGet(pathAndQuery, m_backend->anonKey());
        QCOMPARE(answer.status, status);
        QVERIFY(QJsonDocument::fromJson(answer.body).object().contains(member));
        // The log line is matched by its path without the query: /licensing/v1/checks/vies?vat=…
        // is looked up as /licensing/v1/checks/vies. The check is repeated for a while because the
        // log may arrive after the answer.
        const QString path = pathAndQuery.section(u'?', 0, 0);
        QTRY_VERIFY(m_backend->log().contains(u"canned answer for GET "_s + path));
    }

    // Bodies the program does not read: no length, or more than it takes.
    void unreadableBodiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n") << 411;
        QTest::newRow("too large") << QByteArray("Content-Length: 99999999999\r\n") << 413;
        QTest::newRow("not a number") << QByteArray("Content-Length: 12x\r\n") << 413;
    }

    void unreadableBodiesAreRefused()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        // A bare socket, because an HTTP client would work out the length header itself. Only the
        // head is sent and no body follows, so the program has to answer from the headers alone.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_backend->url().port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /rest/v1/categories HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + "\r\n");
        QByteArray answer;
        // Ends at the blank line that closes the answer's head, or after five seconds of silence.
        // In the second case the check below fails and prints whatever did arrive.
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
    }

    void anonymousCallersAreRefusedByTheRowRules()
    {
        const platform::HttpAnswer answer = rawGet(u"/rest/v1/business_status?select=*"_s, m_backend->anonKey());
        // The same code 42501 gives 401 here and 403 for the signed-in member above: without a
        // person, signing in might help.
        QCOMPARE(answer.status, 401);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("code"_L1).toString(), u"42501"_s);
    }
};

TESSARO_TEST_MAIN(LocalRestTest)
#include "test_local_rest.moc"
