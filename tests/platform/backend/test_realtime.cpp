#include "platform/backend/backend_client.h"
#include "tests/support/backend_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/test_main.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::ChangeFilter;
using platform::RealtimeChannel;
using platform::TableChange;
using test_support::BackendStandIn;
using test_support::syncAwait;

namespace {

// A WebSocket server that accepts every connection and sends it the same
// bytes (frames written by hand), then stays silent.
class HostileSocketServer : public QTcpServer
{
public:
    explicit HostileSocketServer(QByteArray frames)
        : m_frames(std::move(frames))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++m_connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    // A frame from the server: unmasked, with its opcode (1 text, 0 continuation).
    static QByteArray frame(int opcode, bool last, const QByteArray &payload, quint64 announced)
    {
        QByteArray out(1, char((last ? 0x80 : 0) | opcode));
        out += char(127);
        QByteArray length(8, '\0');
        qToBigEndian(announced, length.data());
        return out + length + payload;
    }

    int connections() const { return m_connections; }

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        const qsizetype at = request.indexOf("Sec-WebSocket-Key: ") + 19;
        const QByteArray key = request.mid(at, request.indexOf("\r\n", at) - at);
        const QByteArray accept
            = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
        socket->write(m_frames);
    }

    QByteArray m_frames;
    QHash<QTcpSocket *, QByteArray> m_requests;
    int m_connections = 0;
};

} // namespace

// Realtime channels against the stand-in backend: joins, table changes with
// their filter, heartbeats, a dropped connection and leaving; and against a
// server that sends what no realtime server sends.
class RealtimeTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BackendStandIn> m_backend;
    std::shared_ptr<test_support::MemorySessionStore> m_store;
    std::unique_ptr<platform::BackendClient> m_client;
    QList<TableChange> m_changes;

    RealtimeChannel *watchTeam(const QString &team)
    {
        RealtimeChannel *channel = m_client->realtime().subscribe(
            u"business_status:"_s + team, ChangeFilter::equals(u"business_status"_s, u"team_id"_s, team));
        connect(channel, &RealtimeChannel::changed, this, [this](const TableChange &change) { m_changes.append(change); });
        return channel;
    }

    QList<QJsonObject> messages(const QString &event) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &message : m_backend->realtimeLog()) {
            if (message.value("event"_L1).toString() == event)
                found.append(message);
        }
        return found;
    }

    QJsonObject statusRow(const QString &business, const QString &team, const QString &status) const
    {
        return {{u"business_id"_s, business}, {u"team_id"_s, team}, {u"status"_s, status}};
    }

    // A signed-in client whose realtime waits these steps before each further try.
    void startClient(const QList<std::chrono::milliseconds> &backOff)
    {
        m_client.reset();
        m_store = std::make_shared<test_support::MemorySessionStore>();
        platform::BackendConfig config = test_support::backendConfig(m_backend->url(), m_backend->anonKey(), m_store);
        config.realtime.heartbeat = 150ms;
        config.realtime.joinTimeout = 1s;
        config.realtime.backOff = backOff;
        m_client = std::make_unique<platform::BackendClient>(config);
        syncAwait(m_client->start());
        syncAwait(m_client->auth().signInWithPassword(u"ana@example.com"_s, u"correct horse battery"_s));
        m_changes.clear();
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<BackendStandIn>();
        m_backend->addUser(u"ana@example.com"_s, u"correct horse battery"_s, {u"t1"_s});
        test_support::StandInTableOptions statuses;
        statuses.teamColumn = u"team_id"_s;
        statuses.key = {u"business_id"_s, u"team_id"_s};
        m_backend->addTable(u"business_status"_s, statuses);

        startClient({50ms, 100ms, 200ms});
    }

    void cleanup()
    {
        m_client.reset();
        m_backend.reset();
    }

    void changesOfTheFilteredRowsArrive()
    {
        RealtimeChannel *channel = watchTeam(u"t1"_s);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        const QJsonObject join = messages(u"phx_join"_s).first();
        QCOMPARE(join.value("topic"_L1).toString(), u"realtime:business_status:t1"_s);
        const QJsonObject payload = join.value("payload"_L1).toObject();
        QCOMPARE(payload.value("access_token"_L1).toString(), m_client->auth().session()->accessToken);
        QCOMPARE(payload.value("config"_L1).toObject().value("postgres_changes"_L1).toArray().first().toObject(),
                 (QJsonObject{{u"event"_s, u"*"_s},
                              {u"schema"_s, u"public"_s},
                              {u"table"_s, u"business_status"_s},
                              {u"filter"_s, u"team_id=eq.t1"_s}}));

        // Another writer's row of the team, and one of another team.
        m_backend->writeRow(u"business_status"_s, statusRow(u"b1"_s, u"t1"_s, u"open"_s));
        m_backend->writeRow(u"business_status"_s, statusRow(u"b1"_s, u"t2"_s, u"open"_s));
        // The client's own writes.
        syncAwait(m_client->from(u"business_status"_s)
                      .upsert({{{u"business_id"_s, u"b1"_s}, {u"team_id"_s, u"t1"_s}, {u"status"_s, u"client"_s}}},
                              u"business_id,team_id"_s)
                      .run());
        syncAwait(m_client->from(u"business_status"_s).remove().eq(u"business_id"_s, u"b1"_s).run());

        QTRY_COMPARE(m_changes.size(), 3);
        QCOMPARE(m_changes[0].type, u"INSERT"_s);
        QCOMPARE(m_changes[0].record, statusRow(u"b1"_s, u"t1"_s, u"open"_s));
        QCOMPARE(m_changes[1].type, u"UPDATE"_s);
        QCOMPARE(m_changes[1].record.value("status"_L1).toString(), u"client"_s);
        QCOMPARE(m_changes[2].type, u"DELETE"_s);
        QVERIFY(m_changes[2].record.isEmpty());
        QCOMPARE(m_changes[2].oldRecord.value("business_id"_L1).toString(), u"b1"_s);
        QCOMPARE(m_changes[2].table, u"business_status"_s);
    }

    void droppedConnectionComesBackAndRejoins()
    {
        RealtimeChannel *channel = watchTeam(u"t1"_s);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        QCOMPARE(m_backend->realtimeConnections(), 1);

        m_backend->setRealtimeDown(true);
        m_backend->dropRealtime();
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joining);
        QVERIFY(!m_client->realtime().isConnected());
        // Tries go on while the server refuses them.
        QTest::qWait(400);
        QCOMPARE(channel->state(), RealtimeChannel::State::Joining);

        m_backend->setRealtimeDown(false);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        QCOMPARE(m_backend->realtimeConnections(), 2);
        QCOMPARE(m_backend->joinedTopics(), QStringList{u"realtime:business_status:t1"_s});
        QCOMPARE(messages(u"phx_join"_s).size(), 2);

        m_backend->writeRow(u"business_status"_s, statusRow(u"b2"_s, u"t1"_s, u"rejected"_s));
        QTRY_COMPARE(m_changes.size(), 1);
    }

    // Refused tries wait each step in turn; the last step repeats.
    void failedConnectsWaitLonger()
    {
        startClient({50ms, 100ms, 10s});
        RealtimeChannel *channel = watchTeam(u"t1"_s);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        const qsizetype before = m_backend->http().connectionCount();
        m_backend->setRealtimeDown(true);
        m_backend->dropRealtime();
        // Tries after 50 and after 100 ms more, then none for ten seconds.
        QTRY_COMPARE(m_backend->http().connectionCount(), before + 2);
        QTest::qWait(500);
        QCOMPARE(m_backend->http().connectionCount(), before + 2);
    }

    // A connection that came up and joined starts the waits again from the first step.
    void aJoinedConnectionStartsTheWaitsAgain()
    {
        startClient({50ms, 10s});
        RealtimeChannel *channel = watchTeam(u"t1"_s);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        for (int drop = 2; drop <= 4; ++drop) {
            m_backend->dropRealtime();
            QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeConnections(), drop, 3000);
            QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        }
    }

    void silentConnectionIsReplaced()
    {
        RealtimeChannel *channel = watchTeam(u"t1"_s);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        QTRY_VERIFY(!messages(u"heartbeat"_s).isEmpty());
        m_backend->setHeartbeatAnswers(false);
        QTRY_COMPARE(m_backend->realtimeConnections(), 2);
        m_backend->setHeartbeatAnswers(true);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        QCOMPARE(m_backend->joinedTopics(), QStringList{u"realtime:business_status:t1"_s});
    }

    void newAccessTokenReachesJoinedChannels()
    {
        RealtimeChannel *channel = watchTeam(u"t1"_s);
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        syncAwait(m_client->auth().refreshSession());
        QTRY_COMPARE(messages(u"access_token"_s).size(), 1);
        QCOMPARE(messages(u"access_token"_s).first().value("payload"_L1).toObject().value("access_token"_L1).toString(),
                 m_client->auth().session()->accessToken);
    }

    // A message over the cap drops the connection as soon as its size shows,
    // whether one frame announces it or its frames add up to it; frames that
    // are no text drop it too. Each drop is followed by a new connection after
    // a wait that keeps growing, since no channel ever joined.
    void hostileServersAreDroppedWithGrowingWaits_data()
    {
        QTest::addColumn<QByteArray>("frames");
        const quint64 cap = quint64(platform::maxRealtimeMessageBytes);
        const QByteArray mebibyte(1 << 20, 'x');
        QTest::newRow("a frame of 300 MiB announced")
            << HostileSocketServer::frame(1, true, mebibyte, 300ULL << 20);
        QByteArray pieces = HostileSocketServer::frame(1, false, mebibyte, mebibyte.size());
        for (quint64 sent = mebibyte.size(); sent <= cap; sent += mebibyte.size())
            pieces += HostileSocketServer::frame(0, false, mebibyte, mebibyte.size());
        QTest::newRow("frames of a message past the cap") << pieces;
        QTest::newRow("text that is no UTF-8") << HostileSocketServer::frame(1, true, "{\"a\":\"\xFF\xFE\"}", 9);
    }

    void hostileServersAreDroppedWithGrowingWaits()
    {
        QFETCH(QByteArray, frames);
        HostileSocketServer server(frames);
        platform::RealtimeTiming timing;
        timing.backOff = {50ms, 100ms, 400ms};
        platform::RealtimeClient client(QUrl(u"ws://127.0.0.1:%1/realtime/v1/websocket"_s.arg(server.serverPort())),
                                        timing, [] { return u"token"_s; });
        client.subscribe(u"team"_s, ChangeFilter::equals(u"business_status"_s, u"team_id"_s, u"t1"_s));
        QTRY_VERIFY(server.connections() >= 3);
        // Waits of 50, 100, then 400 ms: at most two more connections in the next second.
        const int seen = server.connections();
        QTest::qWait(1000);
        QVERIFY2(server.connections() <= seen + 2, qPrintable(QString::number(server.connections() - seen)));
    }

    void removedChannelLeavesAndTheSocketCloses()
    {
        QPointer<RealtimeChannel> first = watchTeam(u"t1"_s);
        RealtimeChannel *second = m_client->realtime().subscribe(
            u"notifications:u1"_s, ChangeFilter::equals(u"notifications"_s, u"user_id"_s, u"u1"_s));
        QTRY_COMPARE(first->state(), RealtimeChannel::State::Joined);
        QTRY_COMPARE(second->state(), RealtimeChannel::State::Joined);
        QCOMPARE(m_backend->realtimeConnections(), 1);

        syncAwait(m_client->realtime().remove(first));
        QCOMPARE(messages(u"phx_leave"_s).size(), 1);
        QCOMPARE(m_backend->joinedTopics(), QStringList{u"realtime:notifications:u1"_s});
        QTRY_VERIFY(!first);
        QVERIFY(m_client->realtime().isConnected());

        syncAwait(m_client->realtime().remove(second));
        QVERIFY(!m_client->realtime().isConnected());
        QTRY_VERIFY(m_backend->joinedTopics().isEmpty());
    }
};

TESSARO_TEST_GUILESS_MAIN(RealtimeTest)
#include "test_realtime.moc"
