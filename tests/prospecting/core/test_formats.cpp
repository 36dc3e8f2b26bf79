#include "prospecting/core/formats.h"
#include "tests/support/test_main.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

// Dates as shown and as sent; the test runs in Athens time (its CTest
// environment sets TZ).
class FormatsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Athens"));
    }

    void dates_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("dbDate");
        QTest::newRow("local") << QDateTime(QDate(2025, 3, 7), QTime(9, 5)) << u"7/3/2025"_s << u"7/3/2025 09:05"_s
                               << u"2025-03-07"_s;
        QTest::newRow("UTC in winter") << QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC) << u"7/3/2025"_s
                                       << u"7/3/2025 11:05"_s << u"2025-03-07"_s;
        QTest::newRow("UTC in summer") << QDateTime(QDate(2025, 7, 1), QTime(9, 5), Qt::UTC) << u"1/7/2025"_s
                                       << u"1/7/2025 12:05"_s << u"2025-07-01"_s;
        // 22:30 UTC is 00:30 of the next day here: that is the day shown.
        QTest::newRow("UTC before local midnight") << QDateTime(QDate(2025, 3, 6), QTime(22, 30), Qt::UTC)
                                                   << u"7/3/2025"_s << u"7/3/2025 00:30"_s << u"2025-03-06"_s;
        QTest::newRow("two-digit day and month") << QDateTime(QDate(2024, 12, 31), QTime(23, 59)) << u"31/12/2024"_s
                                                 << u"31/12/2024 23:59"_s << u"2024-12-31"_s;
        QTest::newRow("short year") << QDateTime(QDate(987, 1, 2), QTime(12, 0)) << u"2/1/987"_s << u"2/1/987 12:00"_s
                                    << u"0987-01-02"_s;
    }

    void dates()
    {
        QFETCH(QDateTime, value);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        QFETCH(QString, dbDate);
        QCOMPARE(prospecting::formatDate(value), date);
        QCOMPARE(prospecting::formatDateTime(value), dateTime);
        QCOMPARE(prospecting::toDbDate(value), dbDate);
    }
};

TESSARO_TEST_GUILESS_MAIN(FormatsTest)
#include "test_formats.moc"
