#include "platform/backend/backend_client.h"
#include "prospecting/data/lead_repository.h"
#include "tests/backend/local_backend.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using prospecting::LeadRepository;
using test_support::LocalBackend;
using test_support::syncAwait;

using RepositoryCall = std::function<void(LeadRepository &)>;
Q_DECLARE_METATYPE(RepositoryCall)

// The prospecting application's lead repository against tessaro-backend over
// the real SQL: every read a member makes is answered, and writes come back
// in later reads.
class LocalLeadRepositoryTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalBackend> m_backend;
    std::unique_ptr<platform::BackendClient> m_client;
    std::unique_ptr<LeadRepository> m_repository;
    QString m_teamA;
    QString m_cafe;
    QString m_bakery;

    static prospecting::Bbox athens() { return {37.9, 23.6, 38.1, 23.8, 15}; }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<LocalBackend>(qEnvironmentVariable("TESSARO_TEST_PG_DIR"));
        m_teamA = m_backend->psql(u"select id from tests.teams where name = 'a'"_s);
        m_cafe = m_backend->psql(u"select id from tests.businesses where name = 'athens_cafe'"_s);
        m_bakery = m_backend->psql(u"select id from tests.businesses where name = 'athens_bakery'"_s);
        m_client = std::make_unique<platform::BackendClient>(test_support::backendConfig(
            m_backend->url(), m_backend->anonKey(), std::make_shared<test_support::MemorySessionStore>()));
        syncAwait(m_client->start());
        syncAwait(m_client->auth().signInWithPassword(LocalBackend::email(u"owner_a"_s),
                                                      LocalBackend::password(u"owner_a"_s)));
        m_repository = std::make_unique<LeadRepository>(*m_client);
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        m_client.reset();
        m_backend.reset();
    }

    void everyReadOfAMemberIsAnswered_data()
    {
        QTest::addColumn<RepositoryCall>("call");
        const auto box = athens();
        QTest::newRow("pins") << RepositoryCall([box](LeadRepository &r) { syncAwait(r.pins(box, {})); });
        QTest::newRow("clusters") << RepositoryCall([box](LeadRepository &r) { syncAwait(r.clusters(box, {})); });
        QTest::newRow("in box") << RepositoryCall([box](LeadRepository &r) { syncAwait(r.inBbox(box, {})); });
        QTest::newRow("status counts") << RepositoryCall([](LeadRepository &r) { syncAwait(r.statusCounts({})); });
        QTest::newRow("search") << RepositoryCall([](LeadRepository &r) { syncAwait(r.searchBusinesses(u"Καφ"_s)); });
        QTest::newRow("favorites") << RepositoryCall([](LeadRepository &r) { syncAwait(r.favorites()); });
        QTest::newRow("my day") << RepositoryCall([](LeadRepository &r) { syncAwait(r.myDay()); });
        QTest::newRow("agenda") << RepositoryCall([](LeadRepository &r) { syncAwait(r.todayAgenda()); });
        QTest::newRow("tags") << RepositoryCall([](LeadRepository &r) { syncAwait(r.tags()); });
        QTest::newRow("scripts") << RepositoryCall([](LeadRepository &r) { syncAwait(r.scripts()); });
        QTest::newRow("areas") << RepositoryCall([](LeadRepository &r) { syncAwait(r.areas()); });
        QTest::newRow("categories") << RepositoryCall([](LeadRepository &r) { syncAwait(r.categories()); });
        QTest::newRow("interests") << RepositoryCall([](LeadRepository &r) { syncAwait(r.teamInterests()); });
        QTest::newRow("team") << RepositoryCall([](LeadRepository &r) { syncAwait(r.team()); });
        QTest::newRow("assignments") << RepositoryCall([](LeadRepository &r) { syncAwait(r.assignments()); });
        QTest::newRow("area coverage") << RepositoryCall([](LeadRepository &r) { syncAwait(r.areaCoverage()); });
        QTest::newRow("member stats") << RepositoryCall([](LeadRepository &r) { syncAwait(r.memberStats()); });
        QTest::newRow("business assignments")
            << RepositoryCall([](LeadRepository &r) { syncAwait(r.businessAssignments()); });
        QTest::newRow("is admin") << RepositoryCall([](LeadRepository &r) { QVERIFY(!syncAwait(r.isAppAdmin())); });
        QTest::newRow("ping") << RepositoryCall([](LeadRepository &r) { QVERIFY(syncAwait(r.ping())); });
        QTest::newRow("route appointments")
            << RepositoryCall([](LeadRepository &r) { syncAwait(r.routeAppointments(QDate::currentDate())); });
        QTest::newRow("do not call list") << RepositoryCall([](LeadRepository &r) { syncAwait(r.doNotCallList()); });
        QTest::newRow("submissions") << RepositoryCall([](LeadRepository &r) { syncAwait(r.businessSubmissions()); });
    }

    void everyReadOfAMemberIsAnswered()
    {
        QFETCH(RepositoryCall, call);
        call(*m_repository);
    }

    void writesComeBackInReads()
    {
        LeadRepository &repository = *m_repository;
        syncAwait(repository.saveStatus(m_teamA, m_bakery, {{u"status"_s, u"client"_s}, {u"notes"_s, u"νέος πελάτης"_s}}));
        QCOMPARE(syncAwait(repository.statusCounts({})).value(u"client"_s), 2);

        const QString call = syncAwait(repository.logCall(m_teamA, m_bakery));
        syncAwait(repository.setCallOutcome(call, u"interested"_s, u"θέλει κατάλογο"_s));
        QCOMPARE(m_backend->psql(u"select outcome || '|' || note from call_log where id = '"_s + call + u'\''),
                 u"interested|θέλει κατάλογο"_s);

        const prospecting::TeamTag tag = syncAwait(repository.createTag(m_teamA, u"Χονδρική"_s, u"#336699"_s));
        syncAwait(repository.setBusinessTag(m_teamA, m_bakery, tag.id, true));
        QCOMPARE(m_backend->psql(u"select count(*) from business_tags where tag_id = '"_s + tag.id + u'\''), u"1"_s);

        syncAwait(repository.setFavorite(m_bakery, true));
        QVERIFY(syncAwait(repository.favoriteIds()).contains(m_bakery));
        syncAwait(repository.setFavorite(m_bakery, false));
        QVERIFY(!syncAwait(repository.favoriteIds()).contains(m_bakery));

        syncAwait(repository.saveScript(m_teamA, std::nullopt, u"Καλημέρα σας"_s));
        const QList<prospecting::CallScript> scripts = syncAwait(repository.scripts());
        QVERIFY(std::any_of(scripts.begin(), scripts.end(),
                            [](const prospecting::CallScript &script) { return script.body == u"Καλημέρα σας"; }));
    }

    void teamStatusChangesArriveAsSignals()
    {
        QSignalSpy changed(m_repository.get(), &LeadRepository::teamStatusChanged);
        platform::RealtimeChannel *channel = m_repository->watchTeamStatus(m_teamA);
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), platform::RealtimeChannel::State::Joined, 10000);
        m_backend->psql(u"update business_status set notes = 'από αλλού' where team_id = '"_s + m_teamA
                        + u"' and business_id = '"_s + m_cafe + u'\'');
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
        QCOMPARE(changed.first().first().toJsonObject().value("notes"_L1).toString(), u"από αλλού"_s);
        syncAwait(m_repository->unwatch(channel));
    }
};

TESSARO_TEST_MAIN(LocalLeadRepositoryTest)
#include "test_local_lead_repository.moc"
