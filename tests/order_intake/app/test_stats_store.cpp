// Runs in Europe/Athens (see CMakeLists.txt), so that days on which the clock
// changes are read as they were written.
#include "order_intake/app/order_stats.h"
#include "order_intake/app/stats_store.h"
#include "platform/storage/io_files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

OrderStat recordAt(const QString &id, const QDateTime &time)
{
    OrderStat stat;
    stat.id = id;
    stat.time = time;
    stat.customer = u"Μάρκετ Άλφα"_s;
    stat.items = {{u"S100"_s, u"Σιρόπι φράουλα"_s, u"2"_s, u"ΚΙΒ"_s, 12}, {u"S100"_s, u"Σιρόπι φράουλα"_s, {}, {}, 3}};
    stat.lines = 2;
    return stat;
}

} // namespace

class StatsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readRecordsKeepTheirLocalTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("winter") << QDateTime(QDate(2026, 1, 15), QTime(9, 30, 0, 125));
        QTest::newRow("summer, last millisecond of the day") << QDateTime(QDate(2026, 7, 1), QTime(23, 59, 59, 999));
        QTest::newRow("midnight") << QDateTime(QDate(2026, 7, 2), QTime(0, 0));
        QTest::newRow("spring change, before") << QDateTime(QDate(2026, 3, 29), QTime(2, 30));
        QTest::newRow("spring change, after") << QDateTime(QDate(2026, 3, 29), QTime(4, 30));
        QTest::newRow("autumn change, before") << QDateTime(QDate(2026, 10, 25), QTime(2, 30));
        QTest::newRow("autumn change, after") << QDateTime(QDate(2026, 10, 25), QTime(4, 30));
    }

    // The same moment, the same local day and the same text when written again.
    void readRecordsKeepTheirLocalTime()
    {
        QFETCH(QDateTime, time);
        const QByteArray written = writeStats({recordAt(u"a"_s, time), recordAt(u"b"_s, time.addDays(-1))});
        const std::optional<QList<OrderStat>> read = readStats(written);
        QVERIFY(read);
        QCOMPARE(read->first().time, time);
        QCOMPARE(read->first().time.toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
        QCOMPARE(localDay(read->first().time), time.date());
        QCOMPARE(read->first().time < time.addMSecs(1), true);
        QCOMPARE(writeStats(*read), written);
    }

    // Records read in pieces side by side come back whole and in file order.
    void manyRecordsKeepTheirOrder()
    {
        QList<OrderStat> records;
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
        for (int i = 0; i < 9001; ++i)
            records.append(recordAt(QString::number(i), start.addSecs(qint64(i) * 1800)));
        const std::optional<QList<OrderStat>> read = readStats(writeStats(records));
        QVERIFY(read);
        QCOMPARE(*read, records);
    }

    void aWrongValueInAnyPieceSpoilsTheFile()
    {
        QByteArray bytes = writeStats(QList<OrderStat>(9000, recordAt(u"a"_s, QDateTime(QDate(2026, 1, 1), QTime(8, 0)))));
        bytes.replace(bytes.lastIndexOf("\"n\":2"), 5, "\"n\":\"x\"");
        QVERIFY(!readStats(bytes));
    }

    // A second read gives the kept records themselves, not a new reading.
    void unchangedFileGivesTheKeptRecords()
    {
        QTemporaryDir dir;
        StatsStore store(dir.filePath(u"stats.json"_s));
        platform::io_files::write(store.path(), writeStats({recordAt(u"a"_s, QDateTime::currentDateTime())}));
        const StoredStats first = store.read();
        const StoredStats second = store.read();
        QVERIFY(first.present && first.records && second.records);
        QCOMPARE(second.records->constData(), first.records->constData());
    }

    void fileWrittenByOthersIsReadAgain()
    {
        QTemporaryDir dir;
        StatsStore store(dir.filePath(u"stats.json"_s));
        QVERIFY(!store.read().present);
        const QDateTime now = QDateTime::currentDateTime();
        for (const QList<OrderStat> &records :
             {QList<OrderStat>{recordAt(u"a"_s, now)}, QList<OrderStat>{recordAt(u"b"_s, now)},
              QList<OrderStat>{recordAt(u"b"_s, now), recordAt(u"c"_s, now)}}) {
            platform::io_files::write(store.path(), writeStats(records));
            QCOMPARE(*store.read().records, records);
        }
        platform::io_files::write(store.path(), "not json");
        const StoredStats spoilt = store.read();
        QVERIFY(spoilt.present && !spoilt.records);
    }

    // What a record writes is what the next read gives, without reading the file again.
    void recordKeepsWhatItWrote()
    {
        QTemporaryDir dir;
        StatsStore store(dir.filePath(u"stats.json"_s));
        const QDateTime now = QDateTime::currentDateTime();
        store.record(recordAt(u"a"_s, now));
        store.record(recordAt(u"b"_s, now));
        store.record(recordAt(u"a"_s, now.addSecs(60)));
        const StoredStats kept = store.read();
        const QList<OrderStat> expected = {recordAt(u"b"_s, now), recordAt(u"a"_s, now.addSecs(60))};
        QCOMPARE(*kept.records, expected);
        QCOMPARE(*readStats(*platform::io_files::read(store.path())), expected);
        QCOMPARE(store.read().records->constData(), kept.records->constData());
    }

    void overTheLimitTheOldestGo_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("firstKept"); // the id of the oldest record kept
        QTest::newRow("one below the limit") << int(statsLimit - 1) << 0;
        QTest::newRow("at the limit") << int(statsLimit) << 1;
        QTest::newRow("above it, as an older version left it") << int(statsLimit + 5) << 6;
    }

    // A record past the limit drops the oldest records; the new one stays last.
    void overTheLimitTheOldestGo()
    {
        QFETCH(int, stored);
        QFETCH(int, firstKept);
        QTemporaryDir dir;
        StatsStore store(dir.filePath(u"stats.json"_s));
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
        QList<OrderStat> records;
        for (int i = 0; i < stored; ++i)
            records.append(recordAt(QString::number(i), start.addSecs(qint64(i) * 60)));
        platform::io_files::write(store.path(), writeStats(records));
        store.record(recordAt(u"new"_s, start.addSecs(qint64(stored) * 60)));
        const QList<OrderStat> kept = *readStats(*platform::io_files::read(store.path()));
        QCOMPARE(kept.size(), qMin(qsizetype(stored) + 1, statsLimit));
        QCOMPARE(kept.first().id, QString::number(firstKept));
        QCOMPARE(kept.at(kept.size() - 2).id, QString::number(stored - 1));
        QCOMPARE(kept.last().id, u"new"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(StatsStoreTest)
#include "test_stats_store.moc"
