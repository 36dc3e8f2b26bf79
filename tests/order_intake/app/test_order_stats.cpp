#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

// Wednesday noon.
const QDateTime now(QDate(2025, 6, 18), QTime(12, 0));

Row rowOf(const QString &code, const QString &qty, int score, const QString &how = u"περιγραφή"_s,
          std::optional<double> pieces = std::nullopt)
{
    Row row;
    row.code = code;
    row.name = code.isEmpty() ? QString() : u"Είδος "_s + code;
    row.qty = qty;
    row.unit = u"ΤΕΜ"_s;
    row.score = score;
    row.how = how;
    row.pieces = pieces;
    return row;
}

OrderStat statOf(const QString &id, const QDateTime &time, const QString &customer, const QString &code,
                 const QStringList &itemCodes, const QString &salesName = {})
{
    OrderStat stat;
    stat.id = id;
    stat.time = time;
    stat.customer = customer;
    stat.customerCode = code;
    stat.salesName = salesName;
    stat.source = u"Email"_s;
    stat.via = u"sent"_s;
    for (const QString &itemCode : itemCodes)
        stat.items.append({itemCode, u"Είδος "_s + itemCode, u"2"_s, u"ΚΙΒ"_s, 12});
    stat.lines = int(stat.items.size());
    stat.automatic = stat.lines;
    return stat;
}

// One record of the customer on each day, in that order.
QList<OrderStat> ordersOn(const QList<QDate> &days, const QString &customer = u"Μάρκετ Αλφα"_s)
{
    QList<OrderStat> records;
    for (const QDate &day : days)
        records.append(statOf(day.toString(Qt::ISODate), QDateTime(day, QTime(9, 30)), customer, {}, {u"A"_s}));
    return records;
}

// days before the test's today, every interval days, count of them, oldest first.
QList<QDate> every(int interval, int count, int lastDaysAgo)
{
    QList<QDate> days;
    for (int i = count - 1; i >= 0; --i)
        days.append(now.date().addDays(-lastDaysAgo - i * interval));
    return days;
}

} // namespace

class OrderStatsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void ofCountsAndItems()
    {
        const QList<Row> rows = {
            rowOf(u"R1"_s, u"1"_s, 100, u"επανάληψη"_s), // repeated: fixed even at 100
            rowOf(u"C1"_s, u"2"_s, 100, u"διόρθωση"_s),
            rowOf(u"H1"_s, u"3"_s, 60, u"χειροκίνητα"_s),
            rowOf(u"B1"_s, u"1"_s, 95, u"βοηθός"_s),
            rowOf(u"A1"_s, u"3"_s, 90),                     // 90 is sure
            rowOf(u"U1"_s, u"τρία"_s, 89),                  // quantity in words: no pieces
            rowOf(u"U2"_s, u" 2,5 "_s, 72),
            rowOf(u"P1"_s, u"2"_s, 100, u"κωδικός"_s, 24.0), // pieces from the catalogue win
            rowOf({}, u"5"_s, 40),                          // no code: a line, no item
        };
        const OrderStat stat = OrderStat::of(u"id1"_s, now, u"Πελάτης"_s, u"1024"_s, u"Νίκος"_s, u"Email"_s,
                                             u"sent"_s, rows, QDate(2025, 3, 5));
        QCOMPARE(stat.lines, 9);
        QCOMPARE(stat.fixed, 4);
        QCOMPARE(stat.automatic, 2);
        QCOMPARE(stat.unsure, 3);
        QCOMPARE(stat.lines, stat.automatic + stat.fixed + stat.unsure);
        QCOMPARE(stat.items.size(), 8);
        QList<double> pieces;
        for (const StatItem &item : stat.items)
            pieces.append(item.pieces);
        QCOMPARE(pieces, (QList<double>{1, 2, 3, 1, 3, 0, 2.5, 24}));
        QCOMPARE(stat.items.at(6).qty, u" 2,5 "_s);
    }

    void fileFormatIsCompactWithKeysInOrder()
    {
        OrderStat stat = statOf(u"scan:1.jpg"_s, QDateTime(QDate(2025, 3, 5), QTime(8, 7, 6, 5)), u"Α \"Β\""_s,
                                u"1024"_s, {u"S100"_s});
        stat.items.first().pieces = 2.5;
        stat.delivery = QDate(2025, 3, 5);
        OrderStat plain = statOf(u"m2"_s, QDateTime(QDate(2025, 3, 6), QTime(9, 0)), {}, {}, {u"K1"_s});
        plain.items.first().pieces = 6;
        const QByteArray json = writeStats({stat, plain});
        QCOMPARE(json,
                 QByteArray(R"([{"id":"scan:1.jpg","t":"2025-03-05T08:07:06.005","c":)"
                            "\"Α \\\"Β\\\"\""
                            R"(,"cc":"1024","r":"","s":"Email","v":"sent","n":1,"a":1,"f":0,"u":0,)"
                            R"("i":[["S100","Είδος S100",2.5,"2","ΚΙΒ"]],"dl":"2025-03-05"},)"
                            R"({"id":"m2","t":"2025-03-06T09:00:00.000","c":"","cc":"","r":"","s":"Email",)"
                            R"("v":"sent","n":1,"a":1,"f":0,"u":0,"i":[["K1","Είδος K1",6,"2","ΚΙΒ"]]}])"));
        const auto back = readStats(json);
        QVERIFY(back);
        QCOMPARE(*back, (QList<OrderStat>{stat, plain}));

        // Control characters, backslashes and quotes survive the file.
        OrderStat odd = plain;
        odd.customer = u"α\tβ\n\\γ\"\u0001"_s;
        odd.items.first().name = u"\r\\"_s;
        QCOMPARE(readStats(writeStats({odd})), QList<OrderStat>{odd});
    }

    void readingRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("summary"); // id|customer|n,a,f,u|items|delivery of the first record

        QTest::newRow("missing keys") << QByteArray(R"([{"t":"2025-01-02T03:04:05"}])") << 1 << u"||0,0,0,0||"_s;
        QTest::newRow("numbers truncated, id as text")
            << QByteArray(R"([{"id":7,"t":"2025-01-02T03:04:05.123456","n":3.9,"a":2,"f":1,"u":null}])") << 1
            << u"7||3,2,1,0||"_s;
        QTest::newRow("records without a time are skipped")
            << QByteArray(R"([1,"x",{"t":"gestern"},{"id":"a"},{"id":"b","t":"2025-01-02"}])") << 1
            << u"b||0,0,0,0||"_s;
        QTest::newRow("short and odd item entries")
            << QByteArray(R"([{"t":"2025-01-02T00:00:00","i":["x",["A"],["B","Bn",null],["C","Cn",4,"4"],)"
                          R"(["D","Dn",2,"2","ΚΙΒ"]]}])")
            << 1 << u"||0,0,0,0|B:Bn:0::;C:Cn:4::;D:Dn:2:2:ΚΙΒ|"_s;
        QTest::newRow("delivery") << QByteArray(R"([{"t":"2025-01-02T00:00:00","c":"Χ","dl":"2025-03-05"}])") << 1
                                  << u"|Χ|0,0,0,0||2025-03-05"_s;
        QTest::newRow("delivery that is no date")
            << QByteArray(R"([{"t":"2025-01-02T00:00:00","dl":"σύντομα"}])") << 1 << u"||0,0,0,0||"_s;
    }

    void readingRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QFETCH(QString, summary);
        const auto records = readStats(json);
        QVERIFY(records);
        QCOMPARE(records->size(), count);
        const OrderStat &stat = records->first();
        QStringList items;
        for (const StatItem &item : stat.items)
            items.append(QStringList{item.code, item.name, QString::number(item.pieces), item.qty, item.unit}.join(u':'));
        const QString counts = QStringList{QString::number(stat.lines), QString::number(stat.automatic),
                                           QString::number(stat.fixed), QString::number(stat.unsure)}
                                   .join(u',');
        QCOMPARE(QStringList({stat.id, stat.customer, counts, items.join(u';'),
                              stat.delivery ? stat.delivery->toString(Qt::ISODate) : QString()})
                     .join(u'|'),
                 summary);
    }

    void unusableFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("[{");
        QTest::newRow("not an array") << QByteArray(R"({"id":"a","t":"2025-01-02"})");
        QTest::newRow("count as text") << QByteArray(R"([{"t":"2025-01-02","n":"3"}])");
        QTest::newRow("items not a list") << QByteArray(R"([{"t":"2025-01-02","i":{}}])");
        QTest::newRow("pieces as text") << QByteArray(R"([{"t":"2025-01-02","i":[["A","B","3"]]}])");
    }

    void unusableFiles()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!readStats(json));
    }

    // A large file is read in pieces cut between records: the same records in
    // the same order. Where a cut would fall inside a record, or a record is
    // unusable, the file reads as it does whole.
    void largeFiles_data()
    {
        QTest::addColumn<QByteArray>("member"); // of every record
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << QByteArray() << true;
        QTest::newRow("an array of objects with ids") << QByteArray(R"("x":[{"a":1},{"id":2}])") << true;
        QTest::newRow("the text between records inside a text") << QByteArray("\"x\":\"},{\\\"id\\\":\"") << true;
        QTest::newRow("unusable records") << QByteArray(R"("n":"3")") << false;
    }

    void largeFiles()
    {
        QFETCH(QByteArray, member);
        QFETCH(bool, usable);
        QList<OrderStat> records;
        for (int i = 0; i < 12000; ++i) {
            records.append(statOf(u"m"_s + QString::number(i), now.addSecs(-i * 600),
                                  u"Πελάτης "_s + QString::number(i % 50), {}, {u"A"_s + QString::number(i % 30), u"B"_s}));
        }
        QByteArray json = writeStats(records);
        if (!member.isEmpty())
            json.replace(",\"t\":", "," + member + ",\"t\":");
        const auto back = readStats(json);
        QCOMPARE(bool(back), usable);
        if (usable)
            QCOMPARE(*back, records);
    }

    void orderSource_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("source");
        QTest::newRow("mail") << u"INBOX:42"_s << u"Email"_s;
        QTest::newRow("relay message") << u"m:abc.msg"_s << u"Email"_s;
        QTest::newRow("voice") << u"scan:20250305_101010.voice"_s << u"Φωνή"_s;
        QTest::newRow("message") << u"scan:20250305_101010.msg"_s << u"Viber / μήνυμα"_s;
        QTest::newRow("pdf") << u"scan:20250305_101010.pdf"_s << u"Σαρωμένο PDF"_s;
        QTest::newRow("photo") << u"scan:20250305_101010.jpg"_s << u"Φωτογραφία"_s;
        QTest::newRow("repeat") << u"scan:20250305_101010.repeat"_s << u"Φωτογραφία"_s;
    }

    void orderSource()
    {
        QFETCH(QString, id);
        QFETCH(QString, source);
        QCOMPARE(order_intake::orderSource(id), source);
    }

    void repFromBody_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("third line, trailing spaces")
            << u"Καλημέρα\nΣτείλτε μας:\nΠαραγγελία από Γιώργος Παπάς   \nΠελάτης: Χ"_s << u"Γιώργος Παπάς"_s;
        QTest::newRow("indented, carriage returns") << u"  Παραγγελία από Νίκος\r\nάλλο"_s << u"Νίκος"_s;
        QTest::newRow("first of two") << u"Παραγγελία από Α\nΠαραγγελία από Β"_s << u"Α"_s;
        QTest::newRow("not at the line start") << u"Νέα Παραγγελία από Α"_s << QString();
        QTest::newRow("no name") << u"Παραγγελία από \n"_s << QString();
    }

    void repFromBody()
    {
        QFETCH(QString, content);
        QFETCH(QString, name);
        QCOMPARE(order_intake::repFromBody(content), name);
    }

    void sameCustomer_data()
    {
        QTest::addColumn<QString>("recordName");
        QTest::addColumn<QString>("recordCode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("same");
        QTest::newRow("code wins over name") << u"Άλλο όνομα"_s << u"1024"_s << u"Μάρκετ Αλφα"_s << u"1024"_s << true;
        QTest::newRow("codes differ") << u"Μάρκετ Αλφα"_s << u"1024"_s << u"Μάρκετ Αλφα"_s << u"2048"_s << false;
        QTest::newRow("names ignoring case and spaces") << u" μάρκετ αλφα "_s << QString() << u"ΜΆΡΚΕΤ ΑΛΦΑ "_s
                                                        << QString() << true;
        QTest::newRow("names differ") << u"Μάρκετ Αλφα"_s << QString() << u"Μάρκετ Βήτα"_s << QString() << false;
        QTest::newRow("one code missing: names") << u"Καφέ"_s << u"2048"_s << u"καφέ"_s << QString() << true;
        QTest::newRow("empty names") << u"  "_s << QString() << QString() << QString() << false;
    }

    void sameCustomer()
    {
        QFETCH(QString, recordName);
        QFETCH(QString, recordCode);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(bool, same);
        QCOMPARE(order_intake::sameCustomer(statOf(u"x"_s, now, recordName, recordCode, {}), name, code), same);
    }

    void totals()
    {
        OrderStat first = statOf(u"1"_s, QDateTime(QDate(2025, 6, 2), QTime(8, 0)), u"Α"_s, {}, {u"X"_s, u"Y"_s},
                                 u"Νίκος"_s);
        first.unsure = 1;
        first.automatic = 1;
        OrderStat second = statOf(u"2"_s, QDateTime(QDate(2025, 6, 2), QTime(18, 0)), {}, {}, {u"X"_s});
        second.items.first().name = u"Νέο όνομα"_s;
        second.source = u"Φωνή"_s;
        const OrderStat third = statOf(u"3"_s, QDateTime(QDate(2025, 6, 3), QTime(8, 0)), u"Α"_s, {}, {});
        const Totals totals = Totals::of({first, second, third});
        QCOMPARE(totals.orders, 3);
        QCOMPARE(totals.lines, 3);
        QCOMPARE(totals.automatic, 2);
        QCOMPARE(totals.unsure, 1);
        QCOMPARE(totals.customers.value(u"Α"_s).orders, 2);
        QCOMPARE(totals.customers.value(u"Α"_s).lines, 2);
        QCOMPARE(totals.customers.value(u"Άγνωστος πελάτης"_s).orders, 1);
        QCOMPARE(totals.items.value(u"X"_s).pieces, 24.0);
        QCOMPARE(totals.items.value(u"X"_s).times, 2);
        QCOMPARE(totals.items.value(u"X"_s).name, u"Νέο όνομα"_s);
        QCOMPARE(totals.salesNames, (QHash<QString, int>{{u"Νίκος"_s, 1}, {u"—"_s, 2}}));
        QCOMPARE(totals.sources, (QHash<QString, int>{{u"Email"_s, 2}, {u"Φωνή"_s, 1}}));
        QCOMPARE(totals.days, (QMap<QDate, int>{{QDate(2025, 6, 2), 2}, {QDate(2025, 6, 3), 1}}));
        // Read back, the records share their texts: the same sums.
        const Totals read = Totals::of(*readStats(writeStats({first, second, third, first})));
        QCOMPARE(read.orders, 4);
        QCOMPARE(read.customers.value(u"Α"_s).orders, 3);
        QCOMPARE(read.items.value(u"X"_s).times, 3);
        QCOMPARE(read.items.value(u"Y"_s).pieces, 24.0);
        QCOMPARE(read.salesNames, (QHash<QString, int>{{u"Νίκος"_s, 2}, {u"—"_s, 2}}));
        // Only the days from the first one asked.
        const Totals later = Totals::of({first, second, third}, QDate(2025, 6, 3));
        QCOMPARE(later.orders, 1);
        QCOMPARE(later.customers.keys(), QList<QString>{u"Α"_s});

        const auto top = Totals::top(QHash<QString, int>{{u"a"_s, 1}, {u"b"_s, 5}, {u"c"_s, 3}},
                                     [](int orders) { return orders; }, 2);
        QCOMPARE(top, (QList<std::pair<QString, int>>{{u"b"_s, 5}, {u"c"_s, 3}}));
        QCOMPARE(Totals::top(totals.items, [](const Totals::ItemTotal &item) { return item.pieces; }).size(), 2);
    }

    void rhythm_data()
    {
        QTest::addColumn<QList<QDate>>("days");
        QTest::addColumn<QString>("rhythm");
        QTest::newRow("three Tuesdays") << every(7, 3, 1) << u"κάθε Τρίτη"_s;
        QTest::newRow("every other Tuesday") << every(14, 4, 1) << u"κάθε 2 εβδομάδες (Τρίτη)"_s;
        QTest::newRow("weekly on other days")
            << QList<QDate>{QDate(2025, 5, 26), QDate(2025, 6, 2), QDate(2025, 6, 10), QDate(2025, 6, 17)}
            << u"κάθε εβδομάδα"_s;
        QTest::newRow("2 days apart") << every(2, 3, 0) << u"4 φορές την εβδομάδα"_s;
        QTest::newRow("daily") << every(1, 5, 0) << u"7 φορές την εβδομάδα"_s;
        QTest::newRow("4 days apart") << every(4, 3, 0) << u"2 φορές την εβδομάδα"_s;
        QTest::newRow("5 days apart") << every(5, 3, 0) << u"κάθε 5 ημέρες"_s;
        QTest::newRow("10 days apart") << every(10, 3, 0) << u"κάθε 10 ημέρες"_s;
        QTest::newRow("two days only") << every(7, 2, 1) << QString();
        QTest::newRow("over 60 days") << every(61, 3, 0) << QString();
        QTest::newRow("older than half a year") << every(7, 3, 190) << QString();
    }

    void rhythm()
    {
        QFETCH(QList<QDate>, days);
        QFETCH(QString, rhythm);
        QCOMPARE(customerHistory(ordersOn(days), u"Μάρκετ Αλφα"_s, {}, now).rhythm, rhythm);
    }

    void usualAndMissingItems()
    {
        const QDate today = now.date();
        QList<OrderStat> records;
        records.append(statOf(u"o1"_s, QDateTime(today.addDays(-30), QTime(9, 0)), u"Α"_s, u"1"_s,
                              {u"X"_s, u"Y"_s, u"Z"_s}));
        records.append(statOf(u"o2"_s, QDateTime(today.addDays(-20), QTime(9, 0)), u"Α"_s, u"1"_s,
                              {u"X"_s, u"Y"_s}));
        records.append(statOf(u"o3"_s, QDateTime(today.addDays(-10), QTime(9, 0)), u"Α"_s, u"1"_s, {u"X"_s}));
        records.append(statOf(u"old"_s, QDateTime(today.addDays(-200), QTime(9, 0)), u"Α"_s, u"1"_s, {u"Q"_s}));
        records.append(statOf(u"other"_s, QDateTime(today.addDays(-5), QTime(9, 0)), u"Β"_s, u"2"_s, {u"X"_s}));
        records[0].items[0].name = u"Όνομα παλιό"_s;
        records[0].items[0].qty = u"5"_s;
        records[2].items[0].qty = u"5"_s;
        records[0].items[2].qty.clear(); // Z: pieces only
        // The later line of a code stands for it within one order.
        records[1].items.append({u"X"_s, u"Είδος X"_s, u"9"_s, u"ΚΙΒ"_s, 1});

        const CustomerHistory history = customerHistory(records, u"α"_s, u"1"_s, now);
        QCOMPARE(history.orders.size(), 4);
        QCOMPARE(history.orders.first().id, u"o3"_s);
        QCOMPARE(history.orders.last().id, u"old"_s);
        QCOMPARE(history.last(), records[2].time);
        QCOMPARE(history.recent, 3);
        QCOMPARE(history.rhythm, u"κάθε 10 ημέρες"_s);
        QCOMPARE(history.avgItems, 7.0 / 3.0);
        QCOMPARE(history.usual.size(), 3);
        const UsualItem &x = history.usual.at(0);
        QCOMPARE(x.code, u"X"_s);
        QCOMPARE(x.times, 3);
        QCOMPARE(x.name, u"Όνομα παλιό"_s); // from the oldest recent order
        QCOMPARE(x.typical, u"5 ΚΙΒ"_s);
        QCOMPARE(history.usual.at(1).code, u"Y"_s);
        QCOMPARE(history.usual.at(2).typical, u"12 ΤΕΜ"_s);
        QCOMPARE(history.missing.size(), 1); // Y: in 2 of 3 orders, not in the newest; Z: in 1 of 3
        QCOMPARE(history.missing.first().code, u"Y"_s);

        const CustomerHistory none = customerHistory(records, u"Κανείς"_s, {}, now);
        QVERIFY(none.orders.isEmpty());
        QVERIFY(!none.last());
        QCOMPARE(none.avgItems, 0.0);
    }

    void lastOrderOf()
    {
        const QDate today = now.date();
        const QList<OrderStat> records = {
            statOf(u"a"_s, QDateTime(today, QTime(8, 0)), u"Α"_s, {}, {u"X"_s}),
            statOf(u"b"_s, QDateTime(today, QTime(8, 0)), u"Α"_s, {}, {u"Y"_s}),
            statOf(u"c"_s, QDateTime(today, QTime(9, 0)), u"Α"_s, {}, {}),
            statOf(u"d"_s, QDateTime(today, QTime(10, 0)), u"Β"_s, {}, {u"X"_s}),
        };
        QCOMPARE(order_intake::lastOrderOf(records, u"α"_s, {})->id, u"a"_s);
        QVERIFY(!order_intake::lastOrderOf(records, u"Γ"_s, {}));
    }

    void lateCustomers_data()
    {
        QTest::addColumn<QList<QDate>>("days");
        QTest::addColumn<int>("daysSince");
        QTest::addColumn<int>("daysLate"); // -1: not late
        QTest::addColumn<QString>("rhythm");
        QTest::newRow("11 days after a weekly order") << every(7, 4, 11) << 11 << 4 << u"κάθε Σάββατο"_s;
        QTest::newRow("10 days after a weekly order") << every(7, 4, 10) << 10 << -1 << QString();
        QTest::newRow("three order days only") << every(7, 3, 20) << 20 << -1 << QString();
        QTest::newRow("late by less than 3 days") << every(2, 6, 4) << 4 << -1 << QString();
        QTest::newRow("every 3 days, 9 days ago") << every(3, 6, 9) << 9 << 6 << u"2 φορές την εβδομάδα"_s;
        QTest::newRow("interval over 45 days") << every(46, 4, 100) << 100 << -1 << QString();
    }

    void lateCustomers()
    {
        QFETCH(QList<QDate>, days);
        QFETCH(int, daysSince);
        QFETCH(int, daysLate);
        QFETCH(QString, rhythm);
        QList<OrderStat> records = ordersOn(days, u"Μάρκετ Αλφα"_s);
        records.first().salesName = u"Γιώργος"_s;
        records.last().salesName = u"Νίκος"_s;
        records[1].salesName = u"Νίκος"_s;
        const QList<LateCustomer> late = order_intake::lateCustomers(records, now);
        if (daysLate < 0) {
            QVERIFY(late.isEmpty());
            return;
        }
        QCOMPARE(late.size(), 1);
        QCOMPARE(late.first().name, u"Μάρκετ Αλφα"_s);
        QCOMPARE(late.first().rhythm, rhythm);
        QCOMPARE(late.first().salesName, u"Νίκος"_s);
        QCOMPARE(late.first().daysSince, daysSince);
        QCOMPARE(late.first().daysLate, daysLate);
    }

    void lateCustomersGroupAndOrder()
    {
        // One customer by code under two names, the display name from its last record;
        // another by name only; records with neither are left out.
        QList<OrderStat> records = ordersOn(every(7, 4, 11), u"Παλιό όνομα"_s);
        for (OrderStat &stat : records)
            stat.customerCode = u"1024"_s;
        records.last().customer = u"Μάρκετ Αλφα"_s;
        records.append(ordersOn(every(5, 4, 20), u" Καφέ "_s));
        records.last().customer = u"καφέ"_s;
        records.append(ordersOn(every(3, 6, 30), QString()));
        const QList<LateCustomer> late = order_intake::lateCustomers(records, now);
        QCOMPARE(late.size(), 2);
        QCOMPARE(late.at(0).name, u"καφέ"_s);
        QCOMPARE(late.at(0).daysLate, 15);
        QCOMPARE(late.at(0).salesName, QString());
        QCOMPARE(late.at(1).name, u"Μάρκετ Αλφα"_s);
    }

    void duplicateOf_data()
    {
        QTest::addColumn<QStringList>("earlierCodes");
        QTest::addColumn<int>("hoursAgo");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("shared"); // 0: no duplicate
        const QStringList five = {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s};
        QTest::newRow("same five codes 3 hours ago") << five << 3 << five << 5;
        QTest::newRow("2 of 5 codes") << QStringList{u"A"_s, u"B"_s, u"X"_s} << 3 << five << 0;
        QTest::newRow("3 of 5 codes") << QStringList{u"A"_s, u"B"_s, u"C"_s} << 3 << five << 3;
        QTest::newRow("single code yesterday") << QStringList{u"A"_s} << 24 << QStringList{u"A"_s} << 1;
        QTest::newRow("49 hours ago") << five << 49 << five << 0;
        QTest::newRow("repeated and empty codes")
            << QStringList{u"A"_s, u"A"_s} << 3 << QStringList{u"A"_s, u""_s, u"A"_s} << 1;
        QTest::newRow("no codes") << five << 3 << QStringList{u""_s} << 0;
    }

    void duplicateOf()
    {
        QFETCH(QStringList, earlierCodes);
        QFETCH(int, hoursAgo);
        QFETCH(QStringList, codes);
        QFETCH(int, shared);
        const QList<OrderStat> records = {
            statOf(u"earlier"_s, now.addSecs(-hoursAgo * 3600), u"Α"_s, u"1024"_s, earlierCodes)};
        const auto duplicate = order_intake::duplicateOf(records, codes, u"Α"_s, u"1024"_s, u"new"_s, now);
        QCOMPARE(duplicate ? duplicate->shared : 0, shared);
        if (duplicate)
            QCOMPARE(duplicate->stat.id, u"earlier"_s);
    }

    void duplicateOfPicksTheBestOfTheCustomer()
    {
        const QStringList codes = {u"A"_s, u"B"_s, u"C"_s, u"D"_s};
        const QList<OrderStat> records = {
            statOf(u"same"_s, now.addSecs(-60), u"Α"_s, {}, codes),                      // the order itself
            statOf(u"other"_s, now.addSecs(-60), u"Β"_s, {}, codes),                     // another customer
            statOf(u"three"_s, now.addSecs(-7200), u"Α"_s, {}, {u"A"_s, u"B"_s, u"C"_s}),
            statOf(u"older4"_s, now.addSecs(-9000), u"α"_s, {}, codes),
            statOf(u"newer4"_s, now.addSecs(-3600), u"Α "_s, {}, codes),
        };
        const auto duplicate = order_intake::duplicateOf(records, codes, u"Α"_s, {}, u"same"_s, now);
        QVERIFY(duplicate);
        QCOMPARE(duplicate->stat.id, u"newer4"_s);
        QCOMPARE(duplicate->shared, 4);
    }

    void loadStatsReadsTheAccountsFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<int>("count");
        QTest::newRow("no file") << QByteArray() << 0;
        QTest::newRow("records") << writeStats({statOf(u"a"_s, now, u"Α"_s, {}, {u"X"_s}),
                                                statOf(u"b"_s, now, u"Β"_s, {}, {})})
                                 << 2;
        QTest::newRow("not an array") << QByteArray(R"({"a":1})") << 0;
        QTest::newRow("broken record") << QByteArray(R"([{"t":"2025-01-02","n":"x"}])") << 0;
    }

    void loadStatsReadsTheAccountsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{dir.filePath(u"prefs"_s), dir.filePath(u"support"_s)};
        AppState state(AccountProvider(), u"acct"_s, std::move(services));
        syncAwait(state.storage.init());
        if (!content.isEmpty()) {
            QVERIFY(QDir().mkpath(dir.filePath(u"support/acct"_s)));
            QFile file(dir.filePath(u"support/acct/stats.json"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QList<OrderStat> records = syncAwait(state.loadStats());
        QCOMPARE(records.size(), count);
        if (count)
            QCOMPARE(records, *readStats(content));
    }

    void loadStatsWithoutFilesFolder()
    {
        QTemporaryDir dir;
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{dir.filePath(u"prefs"_s), std::nullopt};
        AppState state(AccountProvider(), QString(), std::move(services));
        syncAwait(state.storage.init());
        QVERIFY(syncAwait(state.loadStats()).isEmpty());
    }
};

TESSARO_TEST_GUILESS_MAIN(OrderStatsTest)
#include "test_order_stats.moc"
