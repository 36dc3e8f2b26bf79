#include "order_intake/app/order_stats.h"
#include "order_intake/app/pylon_bridge.h"
#include "order_intake/app/state.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::HttpStandIn;
using test_support::syncAwait;

namespace {

using Reply = HttpStandIn::Reply;

Reply rowsReply(const QJsonArray &rows)
{
    return Reply::json(QJsonDocument(QJsonObject{{u"Result"_s, u"OK"_s}, {u"Data"_s, rows}}));
}

// Pages of each script by entity code; unknown scripts answer with no list.
HttpStandIn::Handler scripts(QHash<QString, QJsonArray> byScript)
{
    return [byScript](const HttpStandIn::Request &request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString script = body.value(u"entitycode"_s).toString();
        if (!byScript.contains(script))
            return Reply::json(QJsonDocument(QJsonObject{{u"Error"_s, false}, {u"Message"_s, u"Άγνωστο σενάριο"_s}}));
        return rowsReply(body.value(u"packagenumber"_s).toInt() == 1 ? byScript.value(script) : QJsonArray());
    };
}

} // namespace

class StatePylonTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppState> stateFor(const HttpStandIn &server, const PylonSettings &extra = {})
    {
        auto state = orderState(m_dir->path(), std::make_shared<FakeMailSource>());
        state->settings.pylon = PylonSettings{{u"pylon_url"_s, server.url().toString()},
                                              {u"pylon_apicode"_s, u"API1"_s},
                                              {u"pylon_user"_s, u"clerk"_s},
                                              {u"pylon_db"_s, u"DB"_s}};
        state->settings.pylon.insert(extra);
        return state;
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void tablesComeInAsWorkbooks()
    {
        HttpStandIn server;
        server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        const QJsonArray items{QJsonObject{{u"HE_CODE"_s, u"S100"_s}, {u"HeName"_s, u"Σιρόπι φράουλα 700ml"_s}},
                               QJsonObject{{u"HE_CODE"_s, u"W300"_s}, {u"HeName"_s, u"Νερό 500ml"_s}}};
        server.on("POST", "/exesjson/getdata", scripts({{u"Items"_s, items}}));
        const auto state = stateFor(server);
        state->settings.filePaths.insert(u"items"_s, u"/old/items.xlsx"_s);

        const QString summary = syncAwait(state->importFromPylon());

        // The customers script is missing: the items stay and the summary says why.
        QCOMPARE(summary, u"2 είδη, 0 με τεμάχια ανά κιβώτιο · πελάτες: Το Script «Customers» δεν έστειλε γραμμές: Άγνωστο σενάριο"_s);
        QCOMPARE(state->catalog->items().size(), 2);
        QCOMPARE(state->settings.fileNames.value(u"items"_s), u"Pylon · Items"_s);
        QVERIFY(!state->settings.filePaths.contains(u"items"_s));
        QVERIFY(state->settings.fileCounts.value(u"pylon_time"_s) > 0);
        QCOMPARE(server.requestsTo("POST", "/exesjson/elogin").size(), 1);
    }

    void tableFailures_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no records") << QJsonArray() << u"Το Script «Items» δεν έστειλε εγγραφές."_s;
        QTest::newRow("no code field") << QJsonArray{QJsonObject{{u"Name"_s, u"x"_s}, {u"Price"_s, 2}}}
                                       << u"Το Script «Items» δεν έχει πεδίο κωδικού. Πεδία: Name, Price"_s;
    }

    void tableFailures()
    {
        QFETCH(QJsonArray, items);
        QFETCH(QString, failure);
        HttpStandIn server;
        server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        server.on("POST", "/exesjson/getdata", scripts({{u"Items"_s, items}}));
        const auto state = stateFor(server);
        const std::optional<Catalog> before = state->catalog;
        QCOMPARE(failureOf(state->importFromPylon()), failure);
        QCOMPARE(state->catalog->items().size(), before->items().size());
    }

    void importNeedsACompleteConnection()
    {
        HttpStandIn server;
        const auto state = stateFor(server, {{u"pylon_mode"_s, u"bridge"_s}});
        state->settings.pylon.remove(u"pylon_user"_s);
        state->settings.pylon.insert(u"pylon_mode"_s, u"api"_s);
        QCOMPARE(failureOf(state->importFromPylon()), u"Συμπληρώστε πρώτα τη σύνδεση με το Pylon και αποθηκεύστε."_s);
        QVERIFY(server.requests().isEmpty());
    }

    void aDirectSendIsRecorded()
    {
        HttpStandIn server;
        server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        server.on("POST", "/exesjson/postdata",
                  Reply::json(QJsonDocument(QJsonObject{{u"error"_s, false}, {u"result"_s, u"Αρ. 55"_s}})));
        const auto state = stateFor(server, {{u"pylon_comments"_s, u"Comments"_s}});

        QCOMPARE(syncAwait(state->sendPylon(reviewedOrder(), u"094012345"_s)), u"Αρ. 55"_s);

        const QJsonObject body = QJsonDocument::fromJson(server.requestsTo("POST", "/exesjson/postdata").first().body).object();
        const QJsonObject document = QJsonDocument::fromJson(body.value(u"data"_s).toString().toUtf8()).object();
        QCOMPARE(document.value(u"CstmTIN"_s).toString(), u"094012345"_s);
        QCOMPARE(document.value(u"Comments"_s).toString(), u"Αρ. 17 · Παραγγελία"_s);
        // Two boxes of six: twelve pieces, from the catalogue.
        QCOMPARE(document.value(u"Lines"_s).toArray().first().toObject().value(u"CenlAMeasurementQty"_s).toDouble(), 12.0);
        const QList<OrderStat> stats = syncAwait(state->loadStats());
        QCOMPARE(stats.size(), 1);
        QCOMPARE(stats.first().via, u"pylon"_s);
        QVERIFY(!state->sent.contains(u"m:42"_s));
    }

    void aRefusedSendRecordsNothing()
    {
        HttpStandIn server;
        server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        server.on("POST", "/exesjson/postdata", Reply::json(QJsonDocument(QJsonObject{{u"error"_s, u"Κλειστή περίοδος"_s}})));
        const auto state = stateFor(server);
        QCOMPARE(failureOf(state->sendPylon(reviewedOrder(), u"094012345"_s)),
                 u"Το Pylon δεν δέχτηκε την παραγγελία: Κλειστή περίοδος"_s);
        QVERIFY(syncAwait(state->loadStats()).isEmpty());
    }

    void theBridgeGetsTheOrderWithTheAccessKey()
    {
        HttpStandIn server;
        server.on("POST", "/licensing/v1/pylon/order",
                  Reply::json(QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"key"_s, u"TL-1"_s}, {u"lines"_s, 1}})));
        const auto state = stateFor(server, {{u"pylon_mode"_s, u"bridge"_s}});
        AccountService service;
        service.server = server.url();
        state->accountClient = CorvanaAccountClient(service);
        state->deviceId = u"device-7"_s;

        // Without the access key the set-up asks nothing of the server.
        QCOMPARE(failureOf(state->setupPylonBridge(std::nullopt, false)),
                 u"Η σύνδεση με το Pylon μέσω Corvana δεν έχει ενεργοποιηθεί για αυτόν τον λογαριασμό."_s);
        QVERIFY(server.requests().isEmpty());

        const std::optional<QString> key = u"license-1"_s;
        syncAwait(state->storage.setSecret(u"pylon_bridge_key"_s, key));
        QVERIFY(syncAwait(state->sendPylon(reviewedOrder(), QString())).startsWith(u"Στάλθηκε για το Pylon (TL-1, 1 γραμμές)"_s));
        const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
        QCOMPARE(body.value(u"license"_s).toString(), u"license-1"_s);
        QCOMPARE(body.value(u"d"_s).toString(), u"device-7"_s);
        QCOMPARE(body.value(u"order"_s).toObject().value(u"key"_s).toString(),
                 pylonOrderKey(u"device-7"_s, u"m:42|17"_s));
        QCOMPARE(body.value(u"order"_s).toObject().value(u"customer"_s).toString(), u"1024"_s);
        QCOMPARE(syncAwait(state->loadStats()).size(), 1);
    }
};

TESSARO_TEST_GUILESS_MAIN(StatePylonTest)
#include "test_state_pylon.moc"
