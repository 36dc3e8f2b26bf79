// Local time from the kept zone gives what Qt's conversion through the C
// library gives, across transitions and in zones on both sides of UTC, and a
// change of the machine's zone is noticed when polled or told.
#include "platform/time/local_time.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <chrono>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

} // namespace

class LocalTimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_zone = qgetenv("TZ"); }
    void cleanupTestCase()
    {
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        tzset();
    }

    void asQtConverts_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("moments");
        // Each zone: winter, summer, a millisecond around each transition, long ago and far ahead.
        QTest::newRow("Athens") << "Europe/Athens"_ba
                                << QStringList{u"2025-01-15T10:00:00Z"_s, u"2025-07-15T22:30:00Z"_s,
                                               u"2025-03-30T00:59:59.999Z"_s, u"2025-03-30T01:00:00Z"_s,
                                               u"2025-10-26T00:59:59.999Z"_s, u"2025-10-26T01:00:00Z"_s,
                                               u"1975-06-01T12:00:00Z"_s, u"2090-08-01T12:00:00Z"_s};
        QTest::newRow("New York") << "America/New_York"_ba
                                  << QStringList{u"2025-03-09T06:59:59.999Z"_s, u"2025-03-09T07:00:00Z"_s,
                                                 u"2025-11-02T05:59:59.999Z"_s, u"2025-11-02T06:00:00Z"_s,
                                                 u"2025-12-31T23:30:00Z"_s};
        QTest::newRow("UTC") << "UTC"_ba << QStringList{u"2025-03-30T01:00:00Z"_s, u"1999-12-31T23:59:59Z"_s};
    }

    void asQtConverts()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, moments);
        setZone(zone);
        platform::LocalTime local;
        // Twice over: computed, then from the kept spans.
        for (int round = 0; round < 2; ++round) {
            for (const QString &text : std::as_const(moments)) {
                const QDateTime moment = utc(text);
                const QDateTime expected = moment.toLocalTime();
                const QDateTime got = local.local(moment);
                QCOMPARE(got.offsetFromUtc(), expected.offsetFromUtc());
                QCOMPARE(got.date(), expected.date());
                QCOMPARE(got.time(), expected.time());
                QCOMPARE(got, moment);
                QCOMPARE(local.offsetAt(moment.toMSecsSinceEpoch()), expected.offsetFromUtc());
            }
        }
        QVERIFY(!local.local(QDateTime()).isValid());
    }

    void fromLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("wall");
        QTest::addColumn<QString>("moment"); // in UTC
        QTest::newRow("winter") << "Europe/Athens"_ba << u"2025-01-15T12:00:00"_s << u"2025-01-15T10:00:00Z"_s;
        QTest::newRow("summer") << "Europe/Athens"_ba << u"2025-07-15T00:00:00"_s << u"2025-07-14T21:00:00Z"_s;
        QTest::newRow("before spring") << "Europe/Athens"_ba << u"2025-03-30T02:59:59"_s << u"2025-03-30T00:59:59Z"_s;
        // Skipped by the transition: read with the offset before it.
        QTest::newRow("skipped") << "Europe/Athens"_ba << u"2025-03-30T03:30:00"_s << u"2025-03-30T01:30:00Z"_s;
        QTest::newRow("after spring") << "Europe/Athens"_ba << u"2025-03-30T04:00:00"_s << u"2025-03-30T01:00:00Z"_s;
        // Twice in the autumn: the earlier moment.
        QTest::newRow("twice") << "Europe/Athens"_ba << u"2025-10-26T03:30:00"_s << u"2025-10-26T00:30:00Z"_s;
        QTest::newRow("after autumn") << "Europe/Athens"_ba << u"2025-10-26T04:00:00"_s << u"2025-10-26T02:00:00Z"_s;
        QTest::newRow("west of UTC") << "America/New_York"_ba << u"2025-11-02T00:00:00"_s << u"2025-11-02T04:00:00Z"_s;
    }

    void fromLocalTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, wall);
        QFETCH(QString, moment);
        setZone(zone);
        platform::LocalTime local;
        const QDateTime clock = QDateTime::fromString(wall, Qt::ISODate);
        const QDateTime got = local.fromLocal(clock.date(), clock.time());
        QCOMPARE(got.toUTC(), utc(moment));
        QCOMPARE(got.offsetFromUtc(), got.toLocalTime().offsetFromUtc());
        // Qt reads the same moments outside the transitions' hours (a skipped
        // clock it takes for no moment at all).
        const QByteArrayView tag(QTest::currentDataTag());
        if (tag != "twice" && tag != "skipped")
            QCOMPARE(got, clock);
    }

    void noticesAChangedZone()
    {
        const QDateTime summer = utc(u"2025-07-15T12:00:00Z"_s);
        setZone("Europe/Athens");
        platform::LocalTime polled(0ms);
        platform::LocalTime told(1h);
        QCOMPARE(polled.offsetAt(summer.toMSecsSinceEpoch()), 3 * 3600);
        QCOMPARE(told.offsetAt(summer.toMSecsSinceEpoch()), 3 * 3600);

        setZone("America/New_York");
        QCOMPARE(polled.offsetAt(summer.toMSecsSinceEpoch()), -4 * 3600);
        // Not yet polled: the kept zone.
        QCOMPARE(told.offsetAt(summer.toMSecsSinceEpoch()), 3 * 3600);
        told.zoneChanged();
        QCOMPARE(told.offsetAt(summer.toMSecsSinceEpoch()), -4 * 3600);
        QCOMPARE(told.local(summer).time(), QTime(8, 0));
    }

private:
    QByteArray m_zone;
};

TESSARO_TEST_GUILESS_MAIN(LocalTimeTest)
#include "test_local_time.moc"
