#include "order_intake/app/account_client.h"
#include "order_intake/app/handoff_client.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/format_error.h"
#include "tests/backend/local_backend.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using order_intake::AccountService;
using order_intake::CorvanaAccountClient;
using test_support::LocalBackend;
using test_support::syncAwait;

// The order side's account and hand-off clients against tessaro-backend:
// sign-in, codes, the company configuration, the suite's hand-off between
// members of one team, and the deletion of an account.
class LocalAccountTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalBackend> m_backend;

    AccountService service() const
    {
        AccountService service;
        service.server = m_backend->url();
        service.apiKey = m_backend->anonKey().toLatin1();
        service.supportEmail = u"support@test.local"_s;
        return service;
    }

    order_intake::AccountSession signIn(const QString &person) const
    {
        return syncAwait(CorvanaAccountClient(service()).signIn(LocalBackend::email(person), LocalBackend::password(person)));
    }

    // A hand-off code of the prospecting side, issued by a member of the team.
    QString handOffCode(const QString &person, const QString &business)
    {
        platform::BackendClient client(test_support::backendConfig(
            m_backend->url(), m_backend->anonKey(), std::make_shared<test_support::MemorySessionStore>()));
        syncAwait(client.start());
        syncAwait(client.auth().signInWithPassword(LocalBackend::email(person), LocalBackend::password(person)));
        return syncAwait(client.rpc(u"create_suite_handoff"_s, {{u"p_business"_s, business}}))
            .toObject()
            .value("code"_L1)
            .toString();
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

    void signInCodesAndConfiguration()
    {
        const CorvanaAccountClient client(service());
        const order_intake::AccountSession session = signIn(u"owner_b"_s);
        QCOMPARE(session.email, LocalBackend::email(u"owner_b"_s));
        QVERIFY(session.expires > QDateTime::currentDateTimeUtc());
        QVERIFY(test_support::errorOf<order_intake::AccountError>(
            client.signIn(LocalBackend::email(u"owner_b"_s), u"wrong password"_s)));

        syncAwait(client.sendLoginCode(LocalBackend::email(u"seller_b"_s)));
        const order_intake::AccountSession byCode = syncAwait(
            client.verifyLoginCode(LocalBackend::email(u"seller_b"_s), m_backend->lastCode(LocalBackend::email(u"seller_b"_s))));
        QCOMPARE(byCode.email, LocalBackend::email(u"seller_b"_s));

        // Whatever the database holds, the calls are answered.
        syncAwait(client.currentConfig(session));
        syncAwait(client.currentConfigRevision(session));
        syncAwait(client.signOut(session));
    }

    void aHandOffIsClaimedByTheTeamOnly()
    {
        const QString cafe = m_backend->psql(u"select id from tests.businesses where name = 'athens_cafe'"_s);
        const QString code = handOffCode(u"seller_a"_s, cafe);
        QVERIFY(order_intake::TessaroClient::validCode(code));

        const order_intake::TessaroClient outsider(service(), signIn(u"seller_b"_s), u"desk-b"_s);
        QVERIFY(test_support::errorOf<platform::AppError>(outsider.request(code)));

        const order_intake::TessaroClient member(service(), signIn(u"owner_a"_s), u"desk-a"_s);
        const QJsonObject claim = syncAwait(member.request(code));
        QVERIFY(!claim.value("handoff_id"_L1).toString().isEmpty());
        QCOMPARE(syncAwait(member.request(code, u"sent"_s, 3)).value("ok"_L1), QJsonValue(true));
    }

    void deletingAnAccountRemovesIt()
    {
        syncAwait(CorvanaAccountClient(service()).deleteAccount(signIn(u"outsider"_s)));
        QCOMPARE(m_backend->psql(u"select count(*) from auth.users where email = 'outsider@test.local'"_s), u"0"_s);
    }
};

TESSARO_TEST_MAIN(LocalAccountTest)
#include "test_local_account.moc"
