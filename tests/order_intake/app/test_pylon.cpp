#include "order_intake/app/pylon.h"
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;
using test_support::syncAwait;

Q_DECLARE_METATYPE(HttpStandIn::Reply)

namespace {

using Reply = HttpStandIn::Reply;

QJsonValue jsonValue(const QByteArray &text)
{
    return QJsonDocument::fromJson('[' + text + ']').array().first();
}

Row row(const QString &code, std::optional<double> pieces, std::optional<double> boxes = std::nullopt,
        const QString &name = {})
{
    Row line;
    line.src = u"γραμμή "_s + code;
    line.code = code;
    line.name = name;
    line.pieces = pieces;
    line.boxes = boxes;
    return line;
}

// The task's text, or the message of its failure.
QString outcomeOf(QCoro::Task<QString> task)
{
    try {
        return syncAwait(std::move(task), test_support::timeOutEndsWithin);
    } catch (const PylonError &failure) {
        return failure.message();
    }
}

QCoro::Task<QString> loggedIn(Pylon pylon)
{
    const QJsonValue reply = co_await pylon.login();
    co_return QString::fromUtf8(QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact));
}

QCoro::Task<QString> sent(Pylon pylon, QList<Row> rows)
{
    const QString vat = u"094012345"_s;
    const QString comment = u"Αρ. 17"_s;
    co_return co_await pylon.sendOrder(vat, rows, comment);
}

} // namespace

class PylonTest : public QObject
{
    Q_OBJECT

private:
    // Settings of a complete direct connection to the stand-in, with the extra entries.
    PylonSettings settingsFor(const QString &address, const PylonSettings &extra = {}) const
    {
        PylonSettings settings{{u"pylon_url"_s, address},
                               {u"pylon_apicode"_s, u"API1"_s},
                               {u"pylon_user"_s, u"clerk"_s},
                               {u"pylon_db"_s, u"DB"_s}};
        settings.insert(extra);
        return settings;
    }

    void answerLogin(HttpStandIn &pylon, const QByteArray &reply = "{\"Result\": \"{\\\"Cookie\\\": \\\"c-17\\\"}\"}")
    {
        pylon.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument::fromJson("[" + reply + "]")));
    }

private Q_SLOTS:
    void repliesAreSearchedDeep_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("found"); // empty: nothing

        QTest::newRow("own entry first, any case") << QByteArray(R"({"inner": {"cookie": "b"}, "COOKIE": "a"})")
                                                   << u"cookie"_s << QByteArray(R"("a")");
        QTest::newRow("JSON within JSON") << QByteArray("{\"Result\": \"{\\\"Cookie\\\": \\\"c-1\\\"}\"}") << u"cookie"_s
                                          << QByteArray(R"("c-1")");
        QTest::newRow("empty values are passed over") << QByteArray(R"([{"error": 0}, {"error": ""}, {"error": null}, {"Error": "x"}])")
                                                      << u"error"_s << QByteArray(R"("x")");
        QTest::newRow("a found text is not parsed") << QByteArray(R"({"data": "[1]"})") << u"data"_s
                                                    << QByteArray(R"("[1]")");
        QTest::newRow("text that is no JSON") << QByteArray(R"("cookie")") << u"cookie"_s << QByteArray();
        QTest::newRow("number") << QByteArray("5") << u"cookie"_s << QByteArray();
    }

    void repliesAreSearchedDeep()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, key);
        QFETCH(QByteArray, found);
        const std::optional<QJsonValue> result = findInReply(jsonValue(reply), key);
        QCOMPARE(result.has_value(), !found.isEmpty());
        if (result)
            QCOMPARE(*result, jsonValue(found));
    }

    void messagesComeFromTheFirstKnownKey_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("error text") << QByteArray(R"({"msg": "b", "error": " Λάθος "})") << u"Λάθος"_s;
        QTest::newRow("error true, then message") << QByteArray(R"({"error": true, "Message": "Δεν υπάρχει"})")
                                                  << u"Δεν υπάρχει"_s;
        QTest::newRow("blank texts are passed over") << QByteArray(R"({"message": "  ", "result": "OK"})")
                                                     << u"OK"_s;
        QTest::newRow("no known key") << QByteArray(R"({"code": 7})") << uR"({"code":7})"_s;
    }

    void messagesComeFromTheFirstKnownKey()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QCOMPARE(replyMessage(jsonValue(reply)), message);
    }

    void longRepliesAreCutInTheMessage()
    {
        QJsonObject reply;
        reply.insert(u"data"_s, QString(600, u'x'));
        QCOMPARE(replyMessage(reply).size(), 500);
    }

    void readinessAndMode_data()
    {
        QTest::addColumn<PylonSettings>("settings");
        QTest::addColumn<bool>("bridge");
        QTest::addColumn<bool>("ready");
        const PylonSettings direct{{u"pylon_url"_s, u"http://erp:7024"_s},
                                   {u"pylon_apicode"_s, u"A"_s},
                                   {u"pylon_user"_s, u"u"_s}};
        QTest::newRow("direct, complete") << direct << false << true;
        PylonSettings noUser = direct;
        noUser.remove(u"pylon_user"_s);
        QTest::newRow("direct, no user: no default applies") << noUser << false << false;
        QTest::newRow("bridge with the default series") << PylonSettings{{u"pylon_mode"_s, u"bridge"_s}} << true
                                                        << true;
        QTest::newRow("bridge with an empty series")
            << PylonSettings{{u"pylon_mode"_s, u"bridge"_s}, {u"pylon_series"_s, QString()}} << true << false;
    }

    void readinessAndMode()
    {
        QFETCH(PylonSettings, settings);
        QFETCH(bool, bridge);
        QFETCH(bool, ready);
        QCOMPARE(Pylon::isBridge(settings), bridge);
        QCOMPARE(Pylon::ready(settings), ready);
    }

    void passwordTravelsEncryptedOrInsideTheOffice_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("warning");
        const QString plain = u"Η σύνδεση με το Pylon δεν είναι κρυπτογραφημένη (http): ο κωδικός περνά ανοιχτός στο τοπικό δίκτυο."_s;
        const QString refused = u"Ο κωδικός του Pylon στέλνεται μόνο με https ή σε διεύθυνση του τοπικού δικτύου."_s;
        QTest::newRow("default: this machine") << QString() << QString();
        QTest::newRow("https") << u"https://erp.example.com"_s << QString();
        QTest::newRow("office address") << u"http://192.168.1.10:7024"_s << plain;
        QTest::newRow("office machine name") << u"http://SERVER:7024"_s << plain;
        QTest::newRow("public address") << u"http://erp.example.com:7024"_s << refused;
        QTest::newRow("public IP") << u"http://8.8.8.8:7024"_s << refused;
    }

    void passwordTravelsEncryptedOrInsideTheOffice()
    {
        QFETCH(QString, address);
        QFETCH(QString, warning);
        const PylonSettings settings = settingsFor(address);
        QCOMPARE(Pylon::plainHttpWarning(settings), warning);
        if (warning.startsWith(u"Ο κωδικός"_s))
            QCOMPARE(outcomeOf(loggedIn(Pylon(settings, u"secret"_s))), warning);
    }

    void loginPostsItsFieldsInOrder()
    {
        HttpStandIn server;
        answerLogin(server);
        Pylon pylon(settingsFor(server.url(u"//"_s).toString(), {{u"not_pylon"_s, u"x"_s}}), u"κωδικός"_s);

        syncAwait(loggedIn(pylon));

        const QList<HttpStandIn::Request> logins = server.requestsTo("POST", "/exesjson/elogin");
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(logins.first().body, u"{\"username\":\"clerk\",\"password\":\"κωδικός\",\"apicode\":\"API1\","
                                      "\"applicationname\":\"Hercules.MyPylonCommercial\",\"databasealias\":\"DB\"}"_s
                                          .toUtf8());
        QVERIFY(!pylon.settings().contains(u"not_pylon"_s));
    }

    void loginNeedsItsFields()
    {
        HttpStandIn server;
        PylonSettings settings = settingsFor(server.url().toString());
        settings.insert(u"pylon_db"_s, QString());
        QCOMPARE(outcomeOf(loggedIn(Pylon(settings, {}))),
                 u"Συμπληρώστε στις Ρυθμίσεις → Pylon: κωδικό σεναρίου API, βάση και χρήστη."_s);
        QVERIFY(server.requests().isEmpty());
    }

    void loginWithoutCookieFails()
    {
        HttpStandIn server;
        answerLogin(server, R"({"Error": true, "ErrorMessage": "Λάθος κωδικός"})");
        QCOMPARE(outcomeOf(loggedIn(Pylon(settingsFor(server.url().toString()), {}))),
                 u"Η σύνδεση στο Pylon δεν έγινε: Λάθος κωδικός"_s);
    }

    void theOrderDocument_data()
    {
        QTest::addColumn<PylonSettings>("extra");
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QByteArray>("document");

        QTest::newRow("defaults, pieces as floats")
            << PylonSettings{{u"pylon_series"_s, QString()}} << QList<Row>{row(u"S100"_s, 12, 2), row(u"W300"_s, 2.5)}
            << u"σχόλιο"_s
            << QByteArray(R"({"CstmTIN":"094012345","SeriesCode":"ΠΑΡ","CsbrName":"Έδρα","Lines":[)"
                          R"({"CenlItemCode":"S100","CenlAMeasurementQty":12.0},)"
                          R"({"CenlItemCode":"W300","CenlAMeasurementQty":2.5}]})");
        QTest::newRow("boxes, payment and comment field")
            << PylonSettings{{u"pylon_qty"_s, u"boxes"_s}, {u"pylon_payment"_s, u"ΜΕΤ"_s},
                             {u"pylon_comments"_s, u"Comments"_s}}
            << QList<Row>{row(u"S100"_s, 12, 2)} << QString(251, u'α')
            << QByteArray(R"({"CstmTIN":"094012345","SeriesCode":"ΠΑΡ","CsbrName":"Έδρα","Lines":[)"
                          R"({"CenlItemCode":"S100","CenlAMeasurementQty":2.0}],"PmmtCode":"ΜΕΤ","Comments":")")
                   + QString(250, u'α').toUtf8() + "\"}";
        QTest::newRow("no rows, no comment field")
            << PylonSettings() << QList<Row>() << u"σχόλιο"_s
            << QByteArray(R"({"CstmTIN":"094012345","SeriesCode":"ΠΑΡ","CsbrName":"Έδρα","Lines":[]})");
    }

    void theOrderDocument()
    {
        QFETCH(PylonSettings, extra);
        QFETCH(QList<Row>, rows);
        QFETCH(QString, comment);
        QFETCH(QByteArray, document);
        const Pylon pylon(settingsFor(u"http://localhost:7024"_s, extra), {});
        QCOMPARE(pylon.orderData(u"094012345"_s, rows, comment), document);
    }

    void aRowWithoutCodeOrQuantityStopsTheSend_data()
    {
        QTest::addColumn<PylonSettings>("extra");
        QTest::addColumn<Row>("bad");
        QTest::addColumn<QString>("named");
        QTest::newRow("no code") << PylonSettings() << row(QString(), 3, 1, u"Σιρόπι"_s) << u"Σιρόπι"_s;
        QTest::newRow("zero pieces, source text") << PylonSettings() << row(u"S1"_s, 0) << u"γραμμή S1"_s;
        QTest::newRow("boxes missing") << PylonSettings{{u"pylon_qty"_s, u"boxes"_s}} << row(u"S1"_s, 12) << u"γραμμή S1"_s;
    }

    void aRowWithoutCodeOrQuantityStopsTheSend()
    {
        QFETCH(PylonSettings, extra);
        QFETCH(Row, bad);
        QFETCH(QString, named);
        HttpStandIn server;
        answerLogin(server);
        const QList<Row> rows{row(u"S100"_s, 12, 2), bad};
        QCOMPARE(outcomeOf(sent(Pylon(settingsFor(server.url().toString(), extra), {}), rows)),
                 u"Η γραμμή «"_s + named + u"» δεν έχει κωδικό ή ποσότητα."_s);
        QVERIFY(server.requests().isEmpty());
    }

    void postingTheOrder_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("result"); // the answer, or the failure
        QTest::newRow("accepted") << QByteArray(R"({"Error": "False", "Result": "Καταχωρήθηκε 17"})")
                                  << u"Καταχωρήθηκε 17"_s;
        QTest::newRow("error none") << QByteArray(R"({"ERROR": "none", "message": "OK"})") << u"OK"_s;
        QTest::newRow("error null, own JSON as message") << QByteArray(R"({"error": null, "id": 4})")
                                                         << uR"({"error":null,"id":4})"_s;
        QTest::newRow("refused with a message")
            << QByteArray(R"({"Error": true, "Message": "Άγνωστο είδος"})")
            << u"Το Pylon δεν δέχτηκε την παραγγελία: Άγνωστο είδος"_s;
        QTest::newRow("refused by error text") << QByteArray(R"({"error": "Κλειστή περίοδος"})")
                                               << u"Το Pylon δεν δέχτηκε την παραγγελία: Κλειστή περίοδος"_s;
    }

    void postingTheOrder()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, result);
        HttpStandIn server;
        answerLogin(server);
        server.on("POST", "/exesjson/postdata", Reply::json(QJsonDocument::fromJson(reply)));
        const QList<Row> rows{row(u"S100"_s, 12, 2)};
        QCOMPARE(outcomeOf(sent(Pylon(settingsFor(server.url().toString()), {}), rows)), result);

        // The document goes as a JSON text inside the body, after the session's fields.
        const HttpStandIn::Request posted = server.requestsTo("POST", "/exesjson/postdata").first();
        const QJsonObject body = QJsonDocument::fromJson(posted.body).object();
        QVERIFY(posted.body.startsWith("{\"cookie\":\"c-17\",\"apicode\":\"API1\",\"entitycode\":\"SalesOrders\",\"data\":\""));
        QCOMPARE(QJsonDocument::fromJson(body.value(u"data"_s).toString().toUtf8()).object().value(u"CstmTIN"_s),
                 QJsonValue(u"094012345"_s));
    }

    void failuresOfTheWay_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const QByteArray page = "<html><body>" + QByteArray(400, 'x') + "</body></html>";
        QTest::newRow("HTML error page") << QByteArray("text/html") << 500 << page
                                         << QString(u"Το Pylon απάντησε με σφάλμα 500: "_s + QString::fromLatin1(page.left(300)));
        QTest::newRow("not UTF-8 JSON") << QByteArray("application/json") << 200 << QByteArray("\"\xff\"")
                                        << u"Το Pylon απάντησε με σφάλμα 200: \"\uFFFD\""_s;
        QTest::newRow("JSON error status") << QByteArray("application/json") << 403
                                           << QByteArray(R"({"errormessage": "Χωρίς δικαίωμα"})")
                                           << u"Pylon: Χωρίς δικαίωμα"_s;
    }

    void failuresOfTheWay()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        HttpStandIn server;
        HttpStandIn::Reply reply = Reply::text(status, body);
        reply.contentType = contentType;
        server.on("POST", "/exesjson/elogin", reply);
        QCOMPARE(outcomeOf(loggedIn(Pylon(settingsFor(server.url().toString()), {}))), failure);
    }

    void noAnswer()
    {
        const QString address = u"http://127.0.0.1:"_s + QString::number(test_support::freeTcpPort());
        QCOMPARE(outcomeOf(loggedIn(Pylon(settingsFor(address), {}))),
                 u"Δεν απαντά το Pylon στο "_s + address
                     + u". Είναι ανοιχτός ο server και ενεργό το Connectivity API (Pylon Configurator → Daemons);"_s);
    }

    // Silent, or answering a byte at a time: the whole answer must come in time.
    void aSilentPylonTimesOutAfterTheOrderWasTaken_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("silent") << Reply::silence();
        QTest::newRow("one byte every 50 ms") << Reply::trickle(R"({"Status":"OK","Result":"[]"})", 50);
    }

    void aSilentPylonTimesOutAfterTheOrderWasTaken()
    {
        QFETCH(Reply, reply);
        HttpStandIn server;
        answerLogin(server);
        server.on("POST", "/exesjson/postdata", reply);
        const QList<Row> rows{row(u"S100"_s, 12, 2)};
        QCOMPARE(outcomeOf(sent(Pylon(settingsFor(server.url().toString()), {}, std::chrono::milliseconds(300)), rows)),
                 u"Το Pylon άργησε πολύ να απαντήσει."_s);
        QCOMPARE(server.requestsTo("POST", "/exesjson/postdata").size(), 1);
    }

    void theStateKeepsThePasswordInTheSecureStore()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QTemporaryDir folder;
        auto secrets = std::make_shared<MemorySecretStore>();
        AppState::Services services;
        services.secrets = secrets;
        services.folders = StorageFolders{folder.filePath(u"prefs"_s), folder.filePath(u"support"_s)};
        AppState state(AccountProvider(), QString(), std::move(services));
        syncAwait(state.storage.init());
        QVERIFY(!syncAwait(state.hasPylonPassword()));

        syncAwait(state.setPylonPassword(u"μυστικό"_s));
        QVERIFY(syncAwait(state.hasPylonPassword()));
        QCOMPARE(secrets->secrets.value(u"pylon_password"_s), u"μυστικό"_s);

        // A test of settings being edited logs in with the stored password.
        HttpStandIn server;
        answerLogin(server);
        syncAwait(state.testPylon(settingsFor(server.url().toString()), QString()));
        QVERIFY(server.requests().first().body.contains(u"\"password\":\"μυστικό\""_s.toUtf8()));

        syncAwait(state.setPylonPassword(QString()));
        QVERIFY(!syncAwait(state.hasPylonPassword()));
    }

    void pagesShareOneLogin()
    {
        HttpStandIn server;
        answerLogin(server);
        server.on("POST", "/exesjson/getdata", Reply::json(QJsonDocument::fromJson(R"({"Data": []})")));
        Pylon pylon(settingsFor(server.url().toString()), {});
        const QString items = u"Items"_s;
        syncAwait(pylon.getData(items, 1));
        syncAwait(pylon.getData(items, 2));
        QCOMPARE(server.requestsTo("POST", "/exesjson/elogin").size(), 1);
        const QList<HttpStandIn::Request> pages = server.requestsTo("POST", "/exesjson/getdata");
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(1).body,
                 QByteArray(R"({"cookie":"c-17","apicode":"API1","entitycode":"Items","packagenumber":2,"packagesize":1000})"));
    }
};

TESSARO_TEST_GUILESS_MAIN(PylonTest)
#include "test_pylon.moc"
