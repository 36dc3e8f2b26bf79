// What the desktop window's list and figures are computed from: the filter
// over the listed items (search and only orders) and the day's figures of the
// recorded orders.
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/models/day_figures.h"
#include "order_intake/models/mail_filter_model.h"
#include "order_intake/models/mail_list_model.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/test_main.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

QStringList idsOf(const MailFilterModel &filter)
{
    QStringList ids;
    for (int row = 0; row < filter.rowCount(); ++row)
        ids.append(filter.index(row, 0).data(MailListModel::idRole).toString());
    return ids;
}

OrderStat record(const QDateTime &time, int lines, int automatic)
{
    OrderStat stat;
    stat.id = time.toString(Qt::ISODate);
    stat.time = time;
    stat.lines = lines;
    stat.automatic = automatic;
    return stat;
}

} // namespace

class DesktopModelsTest : public OrderStateTest
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startState();
        const QDateTime now = QDateTime::currentDateTime();
        m_state->mails = {
            {u"1"_s, u"orders@kafe.gr"_s, u"Καφέ Μπλε"_s, u"ΚΑΦΕ ΑΡΑΒΙΚΑ για αύριο"_s, now.addSecs(-60), false},
            {u"2"_s, u"news@shop.gr"_s, QString(), u"Newsletter Μαρτίου"_s, now.addSecs(-120), false},
            {u"3"_s, u"a@b.gr"_s, u"Α-Β Μάρκετ"_s, u"Παραγγελία 17"_s, now.addSecs(-180), true},
        };
        m_state->scans = {{u"scan:20250301.msg"_s, QString(), QString(), u"Μήνυμα"_s, now, false}};
        m_state->touch(AppState::Area::mails);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("onlyOrders");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("everything") << QString() << false << QStringList{u"scan:20250301.msg"_s, u"1"_s, u"2"_s, u"3"_s};
        QTest::newRow("lower case with accent finds capitals without") << u"καφέ"_s << false << QStringList{u"1"_s};
        QTest::newRow("hyphen matches a space") << u"α-β"_s << false << QStringList{u"3"_s};
        QTest::newRow("sender address") << u"news@shop"_s << false << QStringList{u"2"_s};
        QTest::newRow("only orders keeps scans, drops the newsletter")
            << QString() << true << QStringList{u"scan:20250301.msg"_s, u"3"_s};
        QTest::newRow("both") << u"παραγγελια"_s << true << QStringList{u"3"_s};
        QTest::newRow("nothing matches") << u"zzz"_s << false << QStringList();
    }

    void filters()
    {
        QFETCH(QString, search);
        QFETCH(bool, onlyOrders);
        QFETCH(QStringList, ids);
        MailListModel list(*m_state);
        MailFilterModel filter(list);
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setSearch(search);
        filter.setOnlyOrders(onlyOrders);
        QCOMPARE(idsOf(filter), ids);
        QCOMPARE(filter.waitingOrders(m_state->sent), 2);
    }

    // The kept texts and marks follow a new listing and a new shared domain.
    void followsTheState()
    {
        MailListModel list(*m_state);
        MailFilterModel filter(list);
        filter.setOnlyOrders(true);
        m_state->mails.append({u"4"_s, u"x@partner.gr"_s, QString(), u"Τιμοκατάλογος"_s,
                               QDateTime::currentDateTime().addDays(-1), false});
        m_state->touch(AppState::Area::mails);
        QVERIFY(!idsOf(filter).contains(u"4"_s));
        m_state->store.setShared({u"partner.gr"_s});
        m_state->touch(AppState::Area::settings);
        QVERIFY(idsOf(filter).contains(u"4"_s));
        filter.setSearch(u"τιμοκαταλογ"_s);
        QCOMPARE(idsOf(filter), QStringList{u"4"_s});
    }

    void figures_data()
    {
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
        QTest::addColumn<QList<OrderStat>>("records");
        QTest::addColumn<int>("today");
        QTest::addColumn<QString>("recognition");
        QTest::newRow("none") << QList<OrderStat>() << 0 << u"—"_s;
        QTest::newRow("97.5 rounds up") << QList<OrderStat>{record(now.addSecs(-3600), 40, 39)} << 1 << u"98%"_s;
        QTest::newRow("29 days 23 hours counts, 30 days does not")
            << QList<OrderStat>{record(now.addSecs(-(29 * 86400 + 23 * 3600)), 10, 5),
                                record(now.addDays(-30), 10, 0)}
            << 0 << u"50%"_s;
        QTest::newRow("today is the calendar day")
            << QList<OrderStat>{record(QDateTime(now.date(), QTime(0, 1)), 4, 4),
                                record(QDateTime(now.date().addDays(-1), QTime(23, 59)), 4, 0)}
            << 1 << u"50%"_s;
        QTest::newRow("records without lines") << QList<OrderStat>{record(now, 0, 0)} << 1 << u"—"_s;
    }

    void figures()
    {
        QFETCH(QList<OrderStat>, records);
        QFETCH(int, today);
        QFETCH(QString, recognition);
        const DayFigures figures = dayFigures(records, QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
        QCOMPARE(figures.sentToday, today);
        QCOMPARE(recognitionText(figures.recognition), recognition);
    }
};

TESSARO_TEST_MAIN(DesktopModelsTest)
#include "test_desktop_models.moc"
