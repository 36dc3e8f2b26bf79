#include "order_intake/app/pylon.h"
#include "order_intake/app/pylon_table.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;
using test_support::syncAwait;

namespace {

using Reply = HttpStandIn::Reply;

QJsonValue jsonValue(const QByteArray &text)
{
    return QJsonDocument::fromJson('[' + text + ']').array().first();
}

QJsonArray itemRows(int first, int count)
{
    QJsonArray rows;
    for (int i = first; i < first + count; ++i)
        rows.append(QJsonObject{{u"HECODE"_s, u"C"_s + QString::number(i)}, {u"HENAME"_s, u"Είδος"_s}});
    return rows;
}

// Pages of the script by their number; a page beyond the list gets an empty list.
HttpStandIn::Handler pages(QList<QJsonArray> byNumber)
{
    return [byNumber](const HttpStandIn::Request &request) {
        const int page = QJsonDocument::fromJson(request.body).object().value(u"packagenumber"_s).toInt();
        const QJsonArray rows = page <= byNumber.size() ? byNumber.at(page - 1) : QJsonArray();
        return Reply::json(QJsonDocument(QJsonObject{{u"Data"_s, rows}}));
    };
}

PylonSettings settingsFor(const HttpStandIn &server)
{
    return {{u"pylon_url"_s, server.url().toString()},
            {u"pylon_apicode"_s, u"API1"_s},
            {u"pylon_user"_s, u"clerk"_s},
            {u"pylon_db"_s, u"DB"_s}};
}

QCoro::Task<> readAll(PylonSettings settings, PylonTable &table)
{
    Pylon pylon(settings, QString());
    const QString items = u"Items"_s;
    co_await pylon.getAll(items, table);
}

} // namespace

class PylonTableTest : public QObject
{
    Q_OBJECT

private:
    void answerLogin(HttpStandIn &server)
    {
        server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
    }

private Q_SLOTS:
    void rowsAreTheFirstListOfObjects_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows"); // -1: none
        QTest::newRow("list of objects in an object") << QByteArray(R"({"a": 1, "b": {"Data": [{"x": 1}, {"x": 2}]}})") << 2;
        QTest::newRow("empty list counts") << QByteArray(R"({"Data": []})") << 0;
        QTest::newRow("mixed list searched inside") << QByteArray(R"([1, [{"x": 1}]])") << 1;
        QTest::newRow("text holding a list")
            << QByteArray("{\"Result\": \" [{\\\"x\\\": 1}, {\\\"x\\\": 2}, {\\\"x\\\": 3}]\"}") << 3;
        QTest::newRow("plain text") << QByteArray(R"({"Result": "OK"})") << -1;
        QTest::newRow("broken JSON text") << QByteArray("{\"Result\": \"[{\"}") << -1;
    }

    void rowsAreTheFirstListOfObjects()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, rows);
        const std::optional<QList<QJsonObject>> found = pylonRows(jsonValue(reply));
        QCOMPARE(found ? int(found->size()) : -1, rows);
    }

    void fieldKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("underscore") << u"HE_CODE"_s << u"HECODE"_s;
        QTest::newRow("mixed case") << u"HeCode"_s << u"HECODE"_s;
        QTest::newRow("Greek, its accented capital removed") << u"Κωδικός"_s << u"ΚΩΔΙΚΣ"_s;
        QTest::newRow("accented capital removed") << u"Όνομα 2"_s << u"ΝΟΜΑ2"_s;
    }

    void fieldKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(pylonFieldKey(name), key);
    }

    void columnsArePickedByAlias()
    {
        PylonTable table(pylonItemAliases());
        QJsonObject first{{u"CODE"_s, u"x"_s}, {u"He_Code"_s, u" 0012 "_s}, {u"NAME"_s, u"Σιρόπι"_s},
                          {u"HEACTIVE"_s, true}, {u"HEITEMMSNTRELATION"_s, 12.0}, {u"Other"_s, 1}};
        QJsonObject second{{u"He_Code"_s, u"0013"_s}, {u"NAME"_s, QJsonValue()}, {u"HEITEMMSNTRELATION"_s, 12.5}};
        table.add({first, second});

        QCOMPARE(table.header(), (QStringList{u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Σχέση"_s}));
        QCOMPARE(table.cells().at(0), (QStringList{u"0012"_s, u"Σιρόπι"_s, u"true"_s, u"12"_s}));
        QCOMPARE(table.cells().at(1), (QStringList{u"0013"_s, QString(), QString(), u"12.5"_s}));
    }

    void aFieldFirstSeenAfterFiftyRowsIsNotPicked()
    {
        PylonTable table(pylonCustomerAliases());
        QList<QJsonObject> rows(50, QJsonObject{{u"HECODE"_s, u"1"_s}});
        rows.append(QJsonObject{{u"HECODE"_s, u"2"_s}, {u"HETIN"_s, u"094012345"_s}});
        table.add(rows);
        QCOMPARE(table.header(), QStringList{u"Κωδικός"_s});
        QCOMPARE(table.cells().size(), 51);
    }

    void pagingEnds_data()
    {
        QTest::addColumn<QList<QJsonArray>>("served");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("requests");
        QTest::newRow("short first page") << QList<QJsonArray>{itemRows(0, 10)} << 10 << 1;
        QTest::newRow("exactly a page, then an empty one") << QList<QJsonArray>{itemRows(0, 1000)} << 1000 << 2;
        QTest::newRow("two pages and a half") << QList<QJsonArray>{itemRows(0, 1000), itemRows(1000, 1000), itemRows(2000, 500)}
                                              << 2500 << 3;
        QTest::newRow("the page number ignored")
            << QList<QJsonArray>{itemRows(0, 1000), itemRows(0, 1000), itemRows(0, 1000)} << 1000 << 2;
    }

    void pagingEnds()
    {
        QFETCH(QList<QJsonArray>, served);
        QFETCH(int, rows);
        QFETCH(int, requests);
        HttpStandIn server;
        answerLogin(server);
        server.on("POST", "/exesjson/getdata", pages(served));
        PylonTable table(pylonItemAliases());
        syncAwait(readAll(settingsFor(server), table));
        QCOMPARE(int(table.cells().size()), rows);
        QCOMPARE(int(server.requestsTo("POST", "/exesjson/getdata").size()), requests);
        QCOMPARE(server.requestsTo("POST", "/exesjson/elogin").size(), 1);
        QCOMPARE(table.cells().last().first(), u"C"_s + QString::number(rows - 1));
    }

    void pageFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no list on the first page") << QByteArray(R"({"Result": "Άγνωστο σενάριο"})")
                                                   << u"Το Script «Items» δεν έστειλε γραμμές: Άγνωστο σενάριο"_s;
        QTest::newRow("error on the page") << QByteArray(R"({"Error": true, "Message": "Έληξε η σύνδεση"})")
                                           << u"Το Pylon δεν έστειλε τα δεδομένα του Script «Items»: Έληξε η σύνδεση"_s;
    }

    void pageFailures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        HttpStandIn server;
        answerLogin(server);
        server.on("POST", "/exesjson/getdata", Reply::json(QJsonDocument::fromJson(reply)));
        PylonTable table(pylonItemAliases());
        QCOMPARE(test_support::failureOf(readAll(settingsFor(server), table)), failure);
    }
};

TESSARO_TEST_GUILESS_MAIN(PylonTableTest)
#include "test_pylon_table.moc"
