#include "order_intake/app/pylon_bridge.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

using Reply = HttpStandIn::Reply;

Row row(const QString &code, std::optional<double> pieces, std::optional<double> boxes = std::nullopt)
{
    Row line;
    line.src = u"γραμμή "_s + code;
    line.code = code;
    line.name = u"Είδος "_s + code;
    line.pieces = pieces;
    line.boxes = boxes;
    return line;
}

QString failureOfOrder(const PylonSettings &settings, const QString &customer, const QList<Row> &rows)
{
    try {
        pylonBridgeOrder(settings, u"TL-1"_s, customer, rows, QString());
    } catch (const PylonError &failure) {
        return failure.message();
    }
    return u"(no failure)"_s;
}

QCoro::Task<QString> sentOrder(QUrl server, std::chrono::milliseconds timeout = std::chrono::seconds(40))
{
    const QByteArray order = pylonBridgeOrder({}, u"TL-00ff"_s, u"1024"_s, {row(u"S100"_s, 12)}, QString());
    const QString accessKey = u"key-1"_s;
    const QString device = u"dev-9"_s;
    co_return co_await sendPylonBridge(server, accessKey, device, order, timeout);
}

QCoro::Task<QJsonObject> setUp(QUrl server, std::optional<QString> ip, bool reset)
{
    const QString accessKey = u"key-1"_s;
    const QString device = u"dev-9"_s;
    co_return co_await pylonBridgeSetup(server, accessKey, device, ip, reset);
}

} // namespace

class PylonBridgeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderKeysAreStablePerDeviceAndOrder()
    {
        const QString key = pylonOrderKey(u"dev-9"_s, u"m:42|Π-17"_s);
        QCOMPARE(key, pylonOrderKey(u"dev-9"_s, u"m:42|Π-17"_s));
        QVERIFY(key != pylonOrderKey(u"dev-8"_s, u"m:42|Π-17"_s));
        QVERIFY(key.startsWith(u"TL-"_s) && key.size() == 23);
        QCOMPARE(key.mid(3), key.mid(3).toLower());
        // Without an order number the text ends in "|".
        QCOMPARE(pylonOrderKey(u"d"_s, u"m:1|"_s),
                 u"TL-"_s + QString::fromLatin1(QCryptographicHash::hash("d|m:1|", QCryptographicHash::Sha256).left(10).toHex()));
    }

    void theBridgeOrder()
    {
        const PylonSettings settings{{u"pylon_payment"_s, u"ΜΕΤ"_s}, {u"pylon_qty"_s, u"boxes"_s},
                                     {u"pylon_series"_s, QString()}};
        const QByteArray order = pylonBridgeOrder(settings, u"TL-1"_s, u"1024"_s,
                                                  {row(u"S100"_s, 12, 2), row(u"W300"_s, 3, 2.5)}, QString(300, u'σ'));
        const QByteArray expected = "{\"key\":\"TL-1\",\"series\":\"ΠΑΡ\",\"date\":\"" + QDate::currentDate().toString(Qt::ISODate).toLatin1()
                                    + "\",\"customer\":\"1024\",\"branch\":\"Έδρα\",\"payment\":\"ΜΕΤ\",\"remarks\":\""
                                    + QString(250, u'σ').toUtf8()
                                    + "\",\"lines\":[{\"code\":\"S100\",\"name\":\"Είδος S100\",\"qty\":2},"
                                      "{\"code\":\"W300\",\"name\":\"Είδος W300\",\"qty\":2.5}]}";
        QCOMPARE(order, expected);

        // Pieces as the number they are; no remarks for no comment.
        const QByteArray plain = pylonBridgeOrder({}, u"TL-1"_s, u"1024"_s, {row(u"S100"_s, 12)}, QString());
        QVERIFY(plain.contains("\"lines\":[{\"code\":\"S100\",\"name\":\"Είδος S100\",\"qty\":12}]"));
        QVERIFY(!plain.contains("remarks") && !plain.contains("payment"));
    }

    void ordersThatCannotGo_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no customer, before any row") << QString() << QList<Row>{row(QString(), 0)}
                                                     << u"Διαλέξτε πελάτη: το Pylon τον βρίσκει από τον κωδικό του."_s;
        QTest::newRow("a row without quantity") << u"1024"_s << QList<Row>{row(u"S1"_s, std::nullopt)}
                                                << u"Η γραμμή «Είδος S1» δεν έχει κωδικό ή ποσότητα."_s;
        QTest::newRow("no rows") << u"1024"_s << QList<Row>() << u"Η παραγγελία δεν έχει είδη."_s;
    }

    void ordersThatCannotGo()
    {
        QFETCH(QString, customer);
        QFETCH(QList<Row>, rows);
        QFETCH(QString, failure);
        QCOMPARE(failureOfOrder({}, customer, rows), failure);
    }

    void sendingAnOrder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("written") << 200 << QByteArray(R"({"ok": true, "key": "TL-00ff", "lines": 1})")
                                 << u"Στάλθηκε για το Pylon (TL-00ff, 1 γραμμές). Μπαίνει στο Pylon με την επόμενη εκτέλεση του σεναρίου."_s;
        QTest::newRow("duplicate") << 200 << QByteArray(R"({"ok": true, "key": "TL-00ff", "lines": 1, "duplicate": true})")
                                   << u"Η παραγγελία είχε ήδη σταλεί (TL-00ff): δεν γράφτηκε δεύτερη φορά."_s;
        QTest::newRow("refused with a code") << 200 << QByteArray(R"({"ok": false, "error": "series_required"})")
                                             << u"Συμπληρώστε τη σειρά παραστατικού στις Ρυθμίσεις → Pylon."_s;
        QTest::newRow("gateway error with a code") << 502 << QByteArray(R"({"error": "bridge_unavailable"})")
                                                   << u"Η βάση για το Pylon δεν απαντά τώρα. Δοκιμάστε ξανά σε λίγο."_s;
        QTest::newRow("unknown code") << 400 << QByteArray(R"({"error": "locked"})")
                                      << u"Η παραγγελία δεν έγινε δεκτή (locked)."_s;
        QTest::newRow("gateway page") << 502 << QByteArray("<html>Bad gateway</html>")
                                      << u"Η Corvana απάντησε με σφάλμα 502."_s;
    }

    void sendingAnOrder()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        HttpStandIn server;
        server.on("POST", "/licensing/v1/pylon/order", Reply::text(status, body));
        QString result;
        try {
            result = syncAwait(sentOrder(server.url()));
        } catch (const PylonError &failure) {
            result = failure.message();
        }
        QCOMPARE(result, outcome);
        const HttpStandIn::Request request = server.requests().first();
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(request.body.startsWith("{\"license\":\"key-1\",\"d\":\"dev-9\",\"order\":{\"key\":\"TL-00ff\","));
    }

    void theWayFails()
    {
        const QUrl nobody(u"http://127.0.0.1:"_s + QString::number(test_support::freeTcpPort()));
        QCOMPARE(failureOf(sentOrder(nobody)), u"Χωρίς σύνδεση στο internet: η παραγγελία δεν στάλθηκε."_s);
        QCOMPARE(failureOf(setUp(nobody, std::nullopt, false)), u"Χρειάζεται σύνδεση στο internet."_s);

        HttpStandIn silent;
        silent.on("POST", "/licensing/v1/pylon/order", Reply::silence());
        QCOMPARE(failureOf(sentOrder(silent.url(), std::chrono::milliseconds(300)), test_support::timeOutEndsWithin),
                 u"Η Corvana άργησε να απαντήσει. Δοκιμάστε ξανά σε λίγο."_s);
    }

    void settingUpTheBridge()
    {
        HttpStandIn server;
        const QByteArray values = R"({"ok": true, "host": "db.example", "port": 5432, "managed": false})";
        server.on("POST", "/licensing/v1/pylon/setup", Reply::text(200, values));

        const QJsonObject reply = syncAwait(setUp(server.url(), QString(), false));
        QCOMPARE(reply.value(u"host"_s).toString(), u"db.example"_s);
        syncAwait(setUp(server.url(), u"85.74.120.18"_s, true));

        const QList<HttpStandIn::Request> requests = server.requestsTo("POST", "/licensing/v1/pylon/setup");
        QCOMPARE(requests.at(0).body, QByteArray(R"({"license":"key-1","d":"dev-9"})"));
        QCOMPARE(requests.at(1).body, QByteArray(R"({"license":"key-1","d":"dev-9","ip":"85.74.120.18","reset":true})"));
    }

    void setUpFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("invalid") << QByteArray(R"({"ok": false, "error": "invalid_ip"})")
                                 << u"Η IP δεν είναι σωστή (π.χ. 85.74.120.18)."_s;
        QTest::newRow("private") << QByteArray(R"({"ok": false, "error": "private_ip"})")
                                 << u"Αυτή είναι IP του τοπικού δικτύου. Χρειάζεται η δημόσια IP του server του Pylon (π.χ. από https://ifconfig.me στον server)."_s;
        QTest::newRow("other") << QByteArray(R"({"ok": false, "error": "db_down"})")
                               << u"Η ενεργοποίηση δεν είναι διαθέσιμη τώρα. Δοκιμάστε ξανά σε λίγο."_s;
    }

    void setUpFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        HttpStandIn server;
        server.on("POST", "/licensing/v1/pylon/setup", Reply::text(200, body));
        QCOMPARE(failureOf(setUp(server.url(), u"10.0.0.5"_s, false)), failure);
    }
};

TESSARO_TEST_GUILESS_MAIN(PylonBridgeTest)
#include "test_pylon_bridge.moc"
