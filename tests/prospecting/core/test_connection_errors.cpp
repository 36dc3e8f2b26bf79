#include "platform/backend/backend_errors.h"
#include "platform/net/http_client.h"
#include "platform/storage/secret_store.h"
#include "prospecting/core/connection_errors.h"
#include "prospecting/core/i18n.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using prospecting::ConnectionFailure;

namespace {

using Thrower = std::function<void()>;

ConnectionFailure classified(const Thrower &raise)
{
    try {
        raise();
    } catch (const std::exception &error) {
        return prospecting::classifyConnectionError(error);
    }
    return ConnectionFailure::unknown;
}

QString messageOf(const Thrower &raise)
{
    try {
        raise();
    } catch (const std::exception &error) {
        return prospecting::connectionMessage(error);
    }
    return {};
}

Thrower rest(const QString &code)
{
    return [code] { throw platform::RestError(400, code, u"refused"_s); };
}

Thrower auth(std::optional<int> status)
{
    return [status] { throw platform::AuthError(u"refused"_s, status); };
}

} // namespace

Q_DECLARE_METATYPE(Thrower)

// The six kinds of a failed backend call and their messages.
class ConnectionErrorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { prospecting::I18n::setLang(prospecting::AppLang::el); }

    void classification_data()
    {
        QTest::addColumn<Thrower>("raise");
        QTest::addColumn<ConnectionFailure>("kind");
        QTest::newRow("time-out") << Thrower([] { throw platform::BackendUnreachable(true, u"timed out"_s); })
                                  << ConnectionFailure::timeout;
        QTest::newRow("no connection") << Thrower([] { throw platform::BackendUnreachable(false, u"refused"_s); })
                                       << ConnectionFailure::network;
        QTest::newRow("transport time-out") << Thrower([] {
            throw platform::HttpFailure(platform::HttpFailure::Reason::TimedOut, {});
        }) << ConnectionFailure::timeout;
        QTest::newRow("transport broke off") << Thrower([] {
            throw platform::HttpFailure(platform::HttpFailure::Reason::NoAnswer, u"reset"_s);
        }) << ConnectionFailure::network;
        // An answer past its cap did come: the server cannot give it, the connection is fine.
        QTest::newRow("answer too large") << Thrower([] { throw platform::BackendAnswerTooLarge(); })
                                          << ConnectionFailure::server;
        QTest::newRow("transport answer too large") << Thrower([] {
            throw platform::HttpFailure(platform::HttpFailure::Reason::TooLarge, {});
        }) << ConnectionFailure::server;
        QTest::newRow("row-level security") << rest(u"42501"_s) << ConnectionFailure::permission;
        QTest::newRow("status 403") << rest(u"403"_s) << ConnectionFailure::permission;
        QTest::newRow("invalid token") << rest(u"PGRST301"_s) << ConnectionFailure::session;
        QTest::newRow("expired token") << rest(u"PGRST303"_s) << ConnectionFailure::session;
        QTest::newRow("status 401") << rest(u"401"_s) << ConnectionFailure::session;
        QTest::newRow("status 500") << rest(u"500"_s) << ConnectionFailure::server;
        QTest::newRow("status 503") << rest(u"503"_s) << ConnectionFailure::server;
        QTest::newRow("status 599") << rest(u"599"_s) << ConnectionFailure::server;
        QTest::newRow("status 600") << rest(u"600"_s) << ConnectionFailure::unknown;
        QTest::newRow("missing single row") << rest(u"PGRST116"_s) << ConnectionFailure::unknown;
        QTest::newRow("unique violation") << rest(u"23505"_s) << ConnectionFailure::unknown;
        QTest::newRow("no code") << rest(QString()) << ConnectionFailure::unknown;
        QTest::newRow("sign-in refused") << auth(400) << ConnectionFailure::session;
        QTest::newRow("rate limit") << auth(429) << ConnectionFailure::session;
        QTest::newRow("auth server fault") << auth(502) << ConnectionFailure::server;
        QTest::newRow("auth step without status") << auth(std::nullopt) << ConnectionFailure::session;
        QTest::newRow("secure store") << Thrower([] { throw platform::SecretStoreError(u"locked"_s); })
                                      << ConnectionFailure::unknown;
        QTest::newRow("anything else") << Thrower([] { throw std::runtime_error("boom"); })
                                       << ConnectionFailure::unknown;
    }

    void classification()
    {
        QFETCH(Thrower, raise);
        QFETCH(ConnectionFailure, kind);
        QCOMPARE(classified(raise), kind);
    }

    void messages_data()
    {
        QTest::addColumn<Thrower>("raise");
        QTest::addColumn<QString>("greek");
        QTest::addColumn<QString>("english");
        QTest::newRow("network") << Thrower([] { throw platform::BackendUnreachable(false, {}); })
                                 << u"Δεν ήταν δυνατή η επικοινωνία με τον διακομιστή. Έλεγξε τη σύνδεση και τη διεύθυνση "
                                    u"διακομιστή. Μπορεί να μην είναι διαθέσιμος προσωρινά."_s
                                 << u"Could not reach the server. Check your connection and server address. The server "
                                    u"may be temporarily unavailable."_s;
        QTest::newRow("timeout") << Thrower([] { throw platform::BackendUnreachable(true, {}); })
                                 << u"Ο διακομιστής άργησε να απαντήσει. Έλεγξε τη σύνδεση και δοκίμασε ξανά."_s
                                 << u"The server took too long to respond. Check your connection and try again."_s;
        QTest::newRow("session") << auth(400)
                                 << u"Η σύνδεση λογαριασμού δεν ολοκληρώθηκε ή έληξε. Έλεγξε τα στοιχεία σου και συνδέσου ξανά."_s
                                 << u"Sign-in did not complete or your session expired. Check your details and sign in again."_s;
        QTest::newRow("permission") << rest(u"42501"_s)
                                    << u"Δεν έχεις δικαίωμα για αυτή την ενέργεια. Επικοινώνησε με τον υπεύθυνο της ομάδας."_s
                                    << u"You do not have permission for this action. Contact your team owner."_s;
        QTest::newRow("server") << rest(u"503"_s)
                                << u"Ο διακομιστής δεν μπορεί να ολοκληρώσει το αίτημα τώρα. Δοκίμασε ξανά αργότερα."_s
                                << u"The server cannot complete the request now. Try again later."_s;
        QTest::newRow("unknown") << Thrower([] { throw std::runtime_error("boom"); })
                                 << u"Η ενέργεια δεν ολοκληρώθηκε. Δοκίμασε ξανά ή επικοινώνησε με τον υπεύθυνο."_s
                                 << u"The action did not complete. Try again or contact your administrator."_s;
    }

    void messages()
    {
        QFETCH(Thrower, raise);
        QFETCH(QString, greek);
        QFETCH(QString, english);
        QCOMPARE(messageOf(raise), greek);
        prospecting::I18n::setLang(prospecting::AppLang::en);
        QCOMPARE(messageOf(raise), english);
    }

    void draftsKeepTheNewestText()
    {
        namespace drafts = prospecting::ConnectionDrafts;
        QCOMPARE(drafts::read(u"notes"_s, u"b1"_s), std::nullopt);
        QCOMPARE(drafts::put(u"notes"_s, u"b1"_s, u"πρώτο"_s), u"πρώτο"_s);
        drafts::put(u"notes"_s, u"b2"_s, u"άλλο"_s);
        drafts::put(u"call"_s, u"b1"_s, u"άλλο είδος"_s);
        // The user typed more while the first text was being saved.
        drafts::put(u"notes"_s, u"b1"_s, u"πρώτο και δεύτερο"_s);
        drafts::acknowledge(u"notes"_s, u"b1"_s, u"πρώτο"_s);
        QCOMPARE(drafts::read(u"notes"_s, u"b1"_s), u"πρώτο και δεύτερο"_s);
        drafts::acknowledge(u"notes"_s, u"b1"_s, u"πρώτο και δεύτερο"_s);
        QCOMPARE(drafts::read(u"notes"_s, u"b1"_s), std::nullopt);
        QCOMPARE(drafts::read(u"notes"_s, u"b2"_s), u"άλλο"_s);
        QCOMPARE(drafts::read(u"call"_s, u"b1"_s), u"άλλο είδος"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(ConnectionErrorsTest)
#include "test_connection_errors.moc"
