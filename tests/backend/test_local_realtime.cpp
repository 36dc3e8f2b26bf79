/*
 * Signs several people in to one local backend and checks which of them a changed row is pushed
 * to. listen() builds a client for a person, subscribes it to a status channel and a notification
 * channel and copies what arrives into that person's Listener. The test waits until the channels
 * have joined, changes rows by SQL and compares the lists. A notification sent after the change
 * marks the point by which a wrongly delivered change would have arrived.
 */
#include "platform/backend/backend_client.h"
#include "tests/backend/local_backend.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using platform::BackendClient;
using platform::RealtimeChannel;
using test_support::LocalBackend;
using test_support::syncAwait;

namespace {

// A signed-in person's client and the changes each of its channels received.
struct Listener
{
    std::unique_ptr<BackendClient> client;
    QList<platform::TableChange> statusChanges;
    QList<platform::TableChange> notifications;
    RealtimeChannel *status = nullptr;
    RealtimeChannel *own = nullptr;
};

} // namespace

// Realtime channels of tessaro-backend fed by the triggers' notifications: a
// change reaches the members who may read the row and no one else, whatever
// channel they join.
class LocalRealtimeTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalBackend> m_backend;

    // The team need not be the person's own: the caller picks which channel to ask for. The user
    // id is read after the sign-in has finished, since the second channel is named and filtered by
    // it. Joining is not awaited here, so callers check both states before they change a row.
    std::unique_ptr<Listener> listen(const QString &person, const QString &teamId)
    {
        auto listener = std::make_unique<Listener>();
        auto store = std::make_shared<test_support::MemorySessionStore>();
        listener->client = std::make_unique<BackendClient>(
            test_support::backendConfig(m_backend->url(), m_backend->anonKey(), store));
        syncAwait(listener->client->start());
        syncAwait(listener->client->auth().signInWithPassword(LocalBackend::email(person), LocalBackend::password(person)));
        const QString userId = *listener->client->auth().userId();
        platform::RealtimeClient &realtime = listener->client->realtime();
        listener->status = realtime.subscribe(u"business_status:"_s + teamId,
                                              platform::ChangeFilter::equals(u"business_status"_s, u"team_id"_s, teamId));
        listener->own = realtime.subscribe(u"notifications:"_s + userId,
                                           platform::ChangeFilter::equals(u"notifications"_s, u"user_id"_s, userId));
        // The lambdas keep the bare address. Returning the unique_ptr moves only the pointer, so
        // the Listener stays where it is on the heap and the address holds for as long as the
        // caller keeps it.
        Listener *raw = listener.get();
        connect(listener->status, &RealtimeChannel::changed, this,
                [raw](const platform::TableChange &change) { raw->statusChanges.append(change); });
        connect(listener->own, &RealtimeChannel::changed, this,
                [raw](const platform::TableChange &change) { raw->notifications.append(change); });
        return listener;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<LocalBackend>(qEnvironmentVariable("TESSARO_TEST_PG_DIR"));
    }

    void cleanupTestCase()
    {
        m_backend.reset();
    }

    void aStatusChangeReachesTheTeamOnly()
    {
        const QString teamA = m_backend->psql(u"select id from tests.teams where name = 'a'"_s);
        const QString cafe = m_backend->psql(u"select id from tests.businesses where name = 'athens_cafe'"_s);
        const auto member = listen(u"seller_a"_s, teamA);
        // Both join team a's channel: one belongs to team b, one to no team.
        const auto otherTeam = listen(u"seller_b"_s, teamA);
        const auto outsider = listen(u"outsider"_s, teamA);
        // An update made before a channel has joined might reach no one, and the zero counts at
        // the end would then prove nothing about who may read the row.
        for (const Listener *listener : {member.get(), otherTeam.get(), outsider.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(listener->status->state(), RealtimeChannel::State::Joined, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(listener->own->state(), RealtimeChannel::State::Joined, 10000);
        }

        m_backend->psql(u"update business_status set status = 'rejected' where team_id = '"_s + teamA
                        + u"' and business_id = '"_s + cafe + u'\'');
        QTRY_COMPARE_WITH_TIMEOUT(member->statusChanges.size(), 1, 10000);
        const platform::TableChange change = member->statusChanges.first();
        QCOMPARE(change.type, u"UPDATE"_s);
        QCOMPARE(change.table, u"business_status"_s);
        QCOMPARE(change.record.value("status"_L1).toString(), u"rejected"_s);
        QCOMPARE(change.record.value("business_id"_L1).toString(), cafe);

        // A notification of their own, sent after the change, comes to each
        // of the others on the same socket: the change would have come first.
        m_backend->psql(u"insert into notifications (user_id, business_id) select p.id, '"_s + cafe
                        + u"' from tests.people p where p.name in ('seller_b', 'outsider')"_s);
        QTRY_COMPARE_WITH_TIMEOUT(otherTeam->notifications.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(outsider->notifications.size(), 1, 10000);
        QCOMPARE(otherTeam->statusChanges.size(), 0);
        QCOMPARE(outsider->statusChanges.size(), 0);
        // The insert names only seller_b and outsider, so the member's own channel has to stay
        // empty.
        QCOMPARE(member->notifications.size(), 0);
    }
};

TESSARO_TEST_MAIN(LocalRealtimeTest)
#include "test_local_realtime.moc"
