/*
 * Tests the statistics, customer history and picking screens at two levels: the functions that
 * compute figures and texts are called with hand-made records, and the pages are shown on a stack,
 * clicked and read through the object names of their widgets. Pages load their records on their
 * own, so the page tests wait for data or rows before they look further. Most records are dated
 * relative to the current day, which keeps periods, lateness and delivery days stable whenever the
 * tests run. The fixture with the state is created before the stack and so outlives the pages.
 */
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_screens.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/stats/customer_page.h"
#include "order_intake/ui/stats/picking_page.h"
#include "order_intake/ui/stats/stats_figures.h"
#include "order_intake/ui/stats/stats_page.h"
#include "order_intake/ui/stats/stats_widgets.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/outcomes.h"
#include "platform/ui/chips.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/order_intake/ui/shown_texts.h"
#include "tests/order_intake/ui/stats_fixture.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using stats_fixture::sent;
using platform::ui::Page;

Q_DECLARE_METATYPE(order_intake::Screen)

namespace {

const QDate today = QDate::currentDate();

QDateTime daysAgo(int days, QTime time = QTime(10, 0))
{
    return QDateTime(today.addDays(-days), time);
}

StatItem piecesOf(const QString &code, double pieces)
{
    return {code, u"Είδος "_s + code, {}, u"ΤΕΜ"_s, pieces};
}

// A record with the line counts.
OrderStat counted(const QString &customer, int lines, int automatic, int fixed, int unsure)
{
    // Nothing here checks that the three kinds add up to the lines, so callers pass matching
    // numbers, such as 200 = 169 + 31 + 0.
    OrderStat stat = sent(customer, daysAgo(0));
    stat.lines = lines;
    stat.automatic = automatic;
    stat.fixed = fixed;
    stat.unsure = unsure;
    return stat;
}

// Customers ordering every week whose last order is 21 + n days old.
QList<OrderStat> lateOnes(int count)
{
    QList<OrderStat> records;
    // Customer n has orders 21 + n, 28 + n, 35 + n and 42 + n days ago, so a higher n is later.
    // The number is padded to two digits: Πελάτης 00, Πελάτης 01.
    for (int n = 0; n < count; ++n) {
        for (int week = 0; week < 4; ++week)
            records.append(sent(u"Πελάτης %1"_s.arg(n, 2, 10, QChar(u'0')), daysAgo(21 + n + week * 7)));
    }
    return records;
}

// The widget of the type under the parent, shown and painted.
template<typename Page>
std::unique_ptr<platform::ui::PageStack> stackWith(Page *page, QSize size = {1280, 800})
{
    auto stack = std::make_unique<platform::ui::PageStack>();
    // An empty widget lies beneath the page in the role of the home, so the page is not the bottom
    // of the stack. The caller has to keep the returned stack alive while it uses the page.
    stack->push(new QWidget);
    stack->push(page);
    stack->resize(size);
    stack->show();
    return stack;
}

QStringList rowTexts(const QList<RankBar *> &rows)
{
    QStringList labels;
    for (const RankBar *row : rows)
        labels.append(row->row().label + u'=' + statsNum(row->row().value));
    return labels;
}

} // namespace

class StatsScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }
    // Runs after every test row, including a failed one, so the switch to English in englishPages
    // cannot reach the next test.
    void cleanup() { OrderI18n::use(u"el"); }

    void tiles_data()
    {
        QTest::addColumn<QList<OrderStat>>("records");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("belows");
        QTest::addColumn<int>("good"); // -1 uncoloured

        // Without lines there is no share to compute: a dash stands in place of a percentage, the
        // average line is empty and the tile has no colour.
        QTest::newRow("nothing in the period")
            << QList<OrderStat>{} << QStringList{u"0"_s, u"0"_s, u"—"_s, u"0"_s}
            << QStringList{u"0 πελάτες"_s, QString(), u"χωρίς διόρθωση"_s, u"από τον χρήστη"_s} << -1;
        QTest::newRow("two and a half lines an order")
            << QList<OrderStat>{counted(u"Α"_s, 3, 3, 0, 0), counted(u"Β"_s, 2, 2, 0, 0)}
            << QStringList{u"2"_s, u"5"_s, u"100%"_s, u"0"_s}
            << QStringList{u"2 πελάτες"_s, u"2.5 ανά παραγγελία"_s, u"χωρίς διόρθωση"_s, u"από τον χρήστη"_s} << 1;
        // A whole average loses its decimals: 3 / 1 shows as 3. One line was fixed, and with two
        // unsure lines sent the last tile's small text changes to say so.
        QTest::newRow("exactly three lines an order, unsure lines sent")
            << QList<OrderStat>{counted(u"Α"_s, 3, 0, 1, 2)} << QStringList{u"1"_s, u"3"_s, u"0%"_s, u"1"_s}
            << QStringList{u"1 πελάτης"_s, u"3 ανά παραγγελία"_s, u"χωρίς διόρθωση"_s, u"2 έφυγαν χωρίς έλεγχο"_s}
            << 0;
        // 169 / 200 = 84.5 rounds up to 85 and counts as good; 168 / 200 = 84 in the next row does
        // not, so the limit lies between them.
        QTest::newRow("84.5 per cent is 85, green")
            << QList<OrderStat>{counted(u"Α"_s, 200, 169, 31, 0)} << QStringList{u"1"_s, u"200"_s, u"85%"_s, u"31"_s}
            << QStringList{u"1 πελάτης"_s, u"200 ανά παραγγελία"_s, u"χωρίς διόρθωση"_s, u"από τον χρήστη"_s} << 1;
        QTest::newRow("84 per cent, orange")
            << QList<OrderStat>{counted(u"Α"_s, 200, 168, 32, 0)} << QStringList{u"1"_s, u"200"_s, u"84%"_s, u"32"_s}
            << QStringList{u"1 πελάτης"_s, u"200 ανά παραγγελία"_s, u"χωρίς διόρθωση"_s, u"από τον χρήστη"_s} << 0;
        // The two orders without a name form one customer, and with Α that makes 2 for three
        // orders.
        QTest::newRow("nameless customers count once")
            << QList<OrderStat>{counted(QString(), 1, 1, 0, 0), counted(QString(), 1, 1, 0, 0),
                                counted(u"Α"_s, 1, 1, 0, 0)}
            << QStringList{u"3"_s, u"3"_s, u"100%"_s, u"0"_s}
            << QStringList{u"2 πελάτες"_s, u"1 ανά παραγγελία"_s, u"χωρίς διόρθωση"_s, u"από τον χρήστη"_s} << 1;
    }

    void tiles()
    {
        QFETCH(QList<OrderStat>, records);
        QFETCH(QStringList, values);
        QFETCH(QStringList, belows);
        QFETCH(int, good);
        const StatsFigures figures = statsFigures(records);
        QStringList shownValues;
        QStringList shownBelows;
        for (const StatsTile &tile : figures.tiles) {
            shownValues.append(tile.value);
            shownBelows.append(tile.below);
        }
        QCOMPARE(shownValues, values);
        QCOMPARE(shownBelows, belows);
        // The third tile is the one whose colour is checked; its optional flag is folded into -1
        // for unset, 0 and 1 so that a single column can hold it.
        QCOMPARE(figures.tiles[2].good.has_value() ? int(*figures.tiles[2].good) : -1, good);
    }

    // The ten highest of each table, highest first, with bars against the first.
    void rankedLists()
    {
        QList<OrderStat> records;
        // Customer Κn gets n orders: 1 + 2 + … + 11 = 66 orders of 1.5 pieces, which is the 99
        // pieces of item A checked below.
        for (int customer = 1; customer <= 11; ++customer) {
            for (int order = 0; order < customer; ++order)
                records.append(sent(u"Κ%1"_s.arg(customer), daysAgo(0), {piecesOf(u"A"_s, 1.5)}));
        }
        // A single nameless order, yet with 200 pieces it puts item B ahead of A. Among the
        // customers it has 1 order, like Κ1, and both fall off the end of the ten rows.
        records.append(sent(QString(), daysAgo(0), {piecesOf(u"B"_s, 200)}));
        const StatsFigures figures = statsFigures(records);
        const RankList &customers = figures.lists[0];
        QCOMPARE(customers.rows.size(), 10);
        QCOMPARE(customers.rows.first().label, u"Κ11"_s);
        QCOMPARE(customers.rows.first().fill, 1.0);
        QCOMPARE(customers.rows.last().label, u"Κ2"_s);
        // Bars are a share of the first row, not of the total: 2 orders against 11.
        QCOMPARE(customers.rows.last().fill, 2.0 / 11);
        QCOMPARE(customers.rows.last().customer, u"Κ2"_s);
        const RankList &items = figures.lists[1];
        QCOMPARE(items.rows.size(), 2);
        QCOMPARE(items.rows[0].label, u"Είδος B  ·  B"_s);
        QCOMPARE(items.rows[1].value, 99.0);
        QCOMPARE(items.rows[1].customer, QString());
        QCOMPARE(figures.lists[2].rows.first().label, u"—"_s);
        QCOMPARE(figures.lists[3].rows.first().label, u"Email"_s);

        // With one nameless order the row is no longer crowded out and carries the text for an
        // unknown customer. An order without items gives an empty item list, not a row of zeros.
        const StatsFigures lonely = statsFigures({sent(QString(), daysAgo(0))});
        QCOMPARE(lonely.lists[0].rows.first().customer, u"Άγνωστος πελάτης"_s);
        QVERIFY(lonely.lists[1].rows.isEmpty());
    }

    void periods_data()
    {
        // The number of days includes today, and 0 means no limit.
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("records");
        QTest::newRow("today") << 1 << 1;
        QTest::newRow("seven days") << 7 << 3;
        QTest::newRow("thirty days") << 30 << 4;
        QTest::newRow("twelve months") << 365 << 4;
        QTest::newRow("all") << 0 << 5;
    }

    void periods()
    {
        QFETCH(int, days);
        QFETCH(int, records);
        // The times sit on the edges of the days: c at 00:00 six days ago is the first moment of a
        // seven-day period, d at 23:59 the day before is just outside. So 7 days give a, b and c,
        // 30 and 365 also d, and 0 even e.
        const QList<OrderStat> all = {sent(u"a"_s, daysAgo(0, QTime(0, 0, 1))), sent(u"b"_s, daysAgo(1, QTime(23, 59))),
                                      sent(u"c"_s, daysAgo(6, QTime(0, 0))), sent(u"d"_s, daysAgo(7, QTime(23, 59))),
                                      sent(u"e"_s, daysAgo(400))};
        QCOMPARE(inPeriod(all, days, today).size(), records);
        // The page sums the period without copying it: the same totals.
        const Totals summed = Totals::of(all, periodStart(days, today));
        QCOMPARE(summed.orders, records);
        QCOMPARE(summed.customers.keys().size(), records);
        QCOMPARE(summed.days, Totals::of(inPeriod(all, days, today)).days);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // The calls are made here while the table is filled; texts() merely compares. The badge is
        // a pair of text and red flag, joined into one string. 20 days are 20 / 7 = 2 whole weeks,
        // rounded down.
        QTest::newRow("13 days late") << lateBadge(13).first + (lateBadge(13).second ? u" red"_s : u""_s)
                                      << u"αργεί 13 ημ."_s;
        QTest::newRow("20 days late") << lateBadge(20).first + (lateBadge(20).second ? u" red"_s : u""_s)
                                      << u"αργεί 2 εβδ. red"_s;
        QTest::newRow("last 13 days ago") << lateAgo(13) << u"13 ημέρες πριν"_s;
        QTest::newRow("last 20 days ago") << lateAgo(20) << u"2 εβδομάδες πριν"_s;
        QTest::newRow("one late") << lateCount(1) << u"1 πελάτης"_s;
        QTest::newRow("twenty late") << lateCount(20) << u"20 πελάτες"_s;
        QTest::newRow("sent today") << historyAgo(today, today) << u"σήμερα"_s;
        QTest::newRow("sent yesterday") << historyAgo(today.addDays(-1), today) << u"χθες"_s;
        QTest::newRow("sent 13 days ago") << historyAgo(today.addDays(-13), today) << u"πριν 13 ημέρες"_s;
        QTest::newRow("sent 20 days ago") << historyAgo(today.addDays(-20), today) << u"πριν 2 εβδομάδες"_s;
        QTest::newRow("a Monday") << historyDay(QDate(2026, 2, 2)) << u"Δε 02/02/2026"_s;
        QTest::newRow("a Sunday") << historyDay(QDate(2026, 2, 8)) << u"Κυ 08/02/2026"_s;
        // A quantity and unit as written win over the 24 pieces; when both are missing the pieces
        // are shown, with a decimal point where the picking list uses a comma.
        QTest::newRow("boxes") << historyQuantity({u"A"_s, {}, u"2"_s, u"ΚΙΒ"_s, 24}) << u"2 κιβ"_s;
        QTest::newRow("pieces only") << historyQuantity({u"A"_s, {}, {}, {}, 2.5}) << u"2.5 τεμ"_s;
    }

    void texts()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    // Twenty late customers: the count says 20, fifteen rows; a row opens
    // that customer's history; a period chip recomputes the figures.
    void statsPage()
    {
        QList<OrderStat> records = lateOnes(20);
        records.append(sent(u"Σημερινός"_s, daysAgo(0)));
        stats_fixture::State fixture(records);
        auto *page = new StatsPage(*fixture.state);
        const auto stack = stackWith(page);
        QTRY_VERIFY(page->records().has_value());
        QCOMPARE(page->findChild<Pill *>(u"lateCount"_s)->text(), u"20 πελάτες"_s);
        const QList<QAbstractButton *> late = page->findChildren<QAbstractButton *>(u"lateRow"_s);
        QCOMPARE(late.size(), 15);
        // Longest wait first: customer 19 last ordered 21 + 19 = 40 days ago.
        QCOMPARE(late.first()->accessibleName(), u"Πελάτης 19"_s);
        QVERIFY(!page->findChild<QLabel *>(u"nothing"_s)->isVisible());

        // Thirty days is the period on opening and covers 0 to 29 days ago: the newest orders of
        // customers 0 to 8 lie 21 to 29 days back, the ones before them of customers 0 and 1 at 28
        // and 29.
        QCOMPARE(page->period(), 30);
        QCOMPARE(page->tiles()[0]->value(), u"12"_s); // nine late customers' orders within 30 days, two more, and today's
        QTest::mouseClick(page->findChild<platform::ui::Chip *>(u"period:0"_s), Qt::LeftButton);
        QCOMPARE(page->period(), 0);
        QVERIFY(page->findChild<platform::ui::Chip *>(u"period:0"_s)->isChecked());
        QVERIFY(!page->findChild<platform::ui::Chip *>(u"period:30"_s)->isChecked());
        // All records: 20 customers with 4 orders each and today's one make 81.
        QCOMPARE(page->tiles()[0]->value(), u"81"_s);
        QCOMPARE(page->lists()[0]->shownRows().size(), 10);
        QCOMPARE(rowTexts(page->lists()[2]->shownRows()), QStringList{u"—=81"_s});

        // The button found before the change of period is clicked now, so changing the period must
        // leave the late rows in place.
        QTest::mouseClick(late.first(), Qt::LeftButton);
        auto *history = qobject_cast<CustomerPage *>(stack->currentWidget());
        QVERIFY(history);
        QTRY_VERIFY(history->history().has_value());
        QCOMPARE(history->history()->orders.size(), 4);
    }

    void openedThroughTheScreenRegistry_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("page");
        QTest::newRow("statistics") << Screen::statistics << u"order_intake::StatsPage"_s;
        QTest::newRow("picking list") << Screen::pickingList << u"order_intake::PickingPage"_s;
        QTest::newRow("a customer's history") << Screen::customerHistory << u"order_intake::CustomerPage"_s;
    }
    void openedThroughTheScreenRegistry()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, page);
        registerOrderScreens(ScreenRegistry::instance());
        stats_fixture::State fixture(lateOnes(3));
        platform::ui::PageStack stack;
        auto *home = new QWidget;
        stack.push(home);
        stack.show();
        // The task is kept so that its end can be observed: finishing the page has to complete it.
        QCoro::Task<QVariant> opening = ScreenRegistry::instance().open(
            screen, {home, fixture.state.get(), QString(), {}, Customer{QString(), u"Πελάτης 1"_s}});
        QTRY_COMPARE(QString::fromLatin1(stack.currentWidget()->metaObject()->className()), page);
        qobject_cast<Page *>(stack.currentWidget())->finish();
        QTRY_VERIFY(opening.isReady());
    }

    // No records at all: one line and nothing else, whatever the period.
    void statsPageWithoutRecords()
    {
        stats_fixture::State fixture({});
        auto *page = new StatsPage(*fixture.state);
        const auto stack = stackWith(page);
        QTRY_VERIFY(page->records().has_value());
        QVERIFY(page->findChild<QLabel *>(u"nothing"_s)->isVisible());
        QVERIFY(!page->tiles()[0]->isVisible());
    }

    void customerPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("orders");
        QTest::addColumn<QStringList>("figures"); // tile=value
        // Records: "Κάβα" without a code 3 times this month, "ΚΆΒΑ " with code C1 twice,
        // "Άλλος" with code C1 once, and "Παλιός" 45 times, all over six months ago.
        QTest::newRow("by name, any letter case") << u"κάβα"_s << QString() << 5
                                                  << QStringList{u"recent=5"_s, u"last=χθες"_s};
        // The code C1 gathers its three records, Άλλος included, and the three of Κάβα without a
        // code join by name: 6. They hold 3 × 2 + 3 × 1 = 9 items, 1.5 an order, shown as 2.
        QTest::newRow("by code, names without codes") << u"Κάβα"_s << u"C1"_s << 6
                                                      << QStringList{u"recent=6"_s, u"last=χθες"_s, u"average=2 είδη"_s};
        // 45 records but 40 order widgets: the list stops at 40. With no recent orders the rhythm
        // is a dash and the average 0.
        QTest::newRow("only old orders") << u"Παλιός"_s << QString() << 40
                                         << QStringList{u"recent=0"_s, u"rhythm=—"_s, u"average=0 είδη"_s};
        QTest::newRow("no orders") << u"Κανείς"_s << QString() << 0 << QStringList{};
    }

    void customerPage()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(int, orders);
        QFETCH(QStringList, figures);
        QList<OrderStat> records;
        for (int i = 1; i <= 3; ++i)
            records.append(sent(u"Κάβα"_s, daysAgo(i), {piecesOf(u"A"_s, 2), piecesOf(u"B"_s, 1)}));
        // Capitals and a trailing space in the name must not split the customer; the search by
        // name finds these two as well as the three above.
        for (int i = 4; i <= 5; ++i)
            records.append(sent(u"ΚΆΒΑ "_s, daysAgo(i), {piecesOf(u"A"_s, 2)}, u"C1"_s));
        records.append(sent(u"Άλλος"_s, daysAgo(6), {piecesOf(u"C"_s, 2)}, u"C1"_s));
        for (int i = 0; i < 45; ++i)
            records.append(sent(u"Παλιός"_s, daysAgo(200 + i), {piecesOf(u"A"_s, 1)}));
        stats_fixture::State fixture(records);
        auto *page = new CustomerPage(*fixture.state, name, code);
        const auto stack = stackWith(page);
        QTRY_VERIFY(page->history().has_value());
        QCOMPARE(page->findChildren<QWidget *>(u"order"_s).size(), orders);
        if (orders == 0) {
            QTRY_VERIFY(page->findChild<QLabel *>(u"nothing"_s)->isVisible());
            return;
        }
        for (const QString &figure : figures) {
            const QString tile = figure.section(u'=', 0, 0);
            QCOMPARE(page->findChild<QWidget *>(tile)->findChild<QLabel *>(u"value"_s)->text(), figure.section(u'=', 1));
        }
    }

    void pickQuantities_data()
    {
        QTest::addColumn<double>("pieces");
        QTest::addColumn<std::optional<double>>("perBox");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("shownPieces");
        QTest::newRow("half boxes") << 30.0 << std::optional<double>(12) << u"2,5 κιβ."_s << u"30 τεμ."_s;
        QTest::newRow("no box size") << 30.0 << std::optional<double>() << QString() << u"30 τεμ."_s;
        // A box size of 0 is treated like a missing one, so there is no division by zero and no
        // text for boxes.
        QTest::newRow("box size 0") << 1.5 << std::optional<double>(0) << QString() << u"1,5 τεμ."_s;
    }

    void pickQuantities()
    {
        QFETCH(double, pieces);
        QFETCH(std::optional<double>, perBox);
        QFETCH(QString, boxes);
        QFETCH(QString, shownPieces);
        const PickQuantity quantity = pickQuantity(pieces, perBox);
        QCOMPARE(quantity.boxes, boxes);
        QCOMPARE(quantity.pieces, shownPieces);
    }

    // Delivery mode shows tomorrow and leaves out orders without a delivery
    // day; the chips follow the mode.
    void pickingDays()
    {
        // One of three orders sent today is due tomorrow. By sending day all three count: 2 + 3 +
        // 1 = 6 pieces of one item, from two customers because Β ordered twice.
        OrderStat forTomorrow = sent(u"Α"_s, daysAgo(0), {piecesOf(u"A"_s, 2)});
        forTomorrow.delivery = today.addDays(1);
        const QList<OrderStat> records = {forTomorrow, sent(u"Β"_s, daysAgo(0), {piecesOf(u"A"_s, 3)}),
                                          sent(u"Β"_s, daysAgo(0), {piecesOf(u"A"_s, 1)})};
        PickingController picking(today);
        picking.setRecords(records);
        QCOMPARE(picking.lines().size(), 1);
        QCOMPARE(picking.lines().first().pieces, 6.0);
        QCOMPARE(picking.summary(), pickDate(today) + u" · 3 παραγγελίες · 2 πελάτες · 1 είδος"_s);
        QCOMPARE(picking.otherDayLabel(), u"Άλλη ημέρα…"_s);
        // Switching the mode also moves the day: to tomorrow, with days up to 90 ahead.
        picking.setByDelivery(true);
        QCOMPARE(picking.day(), today.addDays(1));
        QCOMPARE(picking.secondDay(), today.addDays(1));
        QCOMPARE(picking.lastDay(), today.addDays(90));
        QCOMPARE(picking.summary(), u"Παράδοση "_s + pickDate(today.addDays(1)) + u" · 1 παραγγελία · 1 πελάτης · 1 είδος"_s);
        picking.setDay(today);
        QCOMPARE(picking.orders().size(), 0);
        // This day is neither today nor the second day, so the label for another day changes from
        // the general text to the date.
        picking.setDay(today.addDays(5));
        QCOMPARE(picking.otherDayLabel(), pickDate(today.addDays(5)));
        // Going back resets the day to today and does not keep the date five days ahead. The
        // second day is now yesterday and the last one today.
        picking.setByDelivery(false);
        QCOMPARE(picking.day(), today);
        QCOMPARE(picking.secondDay(), today.addDays(-1));
        QCOMPARE(picking.lastDay(), today);
    }

    // Rows tick by item and by customer separately; ticks outlive a change of day.
    void pickingPageTicks()
    {
        const QList<OrderStat> records = {
            sent(u"Β πελάτης"_s, daysAgo(0), {piecesOf(u"A"_s, 3), piecesOf(u"C"_s, 1)}),
            sent(u"Α πελάτης"_s, daysAgo(0), {piecesOf(u"A"_s, 2)}),
            sent(u"Α πελάτης"_s, daysAgo(1), {piecesOf(u"A"_s, 2)})};
        stats_fixture::State fixture(records);
        auto *page = new PickingPage(*fixture.state);
        const auto stack = stackWith(page);
        QTRY_VERIFY(page->controller().records().has_value());
        // A row's key is item, bar, customer. Grouped by item the customer part is empty, so this
        // tick is separate from the customers' ticks on the same item.
        QTest::mouseClick(page->findChild<QAbstractButton *>(u"row:A|"_s), Qt::LeftButton);
        QVERIFY(page->controller().ticked(u"A|"_s));
        QVERIFY(page->findChild<QAbstractButton *>(u"row:A|"_s)->findChild<QLabel *>(u"name"_s)->font().strikeOut());

        QTest::mouseClick(page->findChild<QWidget *>(u"grouping"_s)->findChild<QPushButton *>(u"second"_s),
                          Qt::LeftButton);
        QVERIFY(page->controller().byCustomer());
        QStringList cards;
        for (const QFrame *card : page->findChildren<QFrame *>(u"customer"_s))
            cards.append(card->findChild<QLabel *>(u"title"_s)->text());
        QCOMPARE(cards, (QStringList{u"Α πελάτης"_s, u"Β πελάτης"_s}));
        auto *rowOfA = page->findChild<QAbstractButton *>(u"row:A|Α πελάτης"_s);
        QVERIFY(!page->controller().ticked(u"A|Α πελάτης"_s));
        QVERIFY(!rowOfA->findChild<QLabel *>(u"name"_s)->font().strikeOut());
        QTest::mouseClick(rowOfA, Qt::LeftButton);

        // The second chip is yesterday here, when Α ordered item A and Β nothing. The row is
        // looked up again because a change of day may rebuild the rows; the tick has to survive
        // that.
        QTest::mouseClick(page->findChild<platform::ui::Chip *>(u"second"_s), Qt::LeftButton);
        QCOMPARE(page->controller().day(), today.addDays(-1));
        QVERIFY(page->findChild<QAbstractButton *>(u"row:A|Α πελάτης"_s)
                    ->findChild<QLabel *>(u"name"_s)
                    ->font()
                    .strikeOut());
        QVERIFY(!page->findChild<QAbstractButton *>(u"row:A|Β πελάτης"_s));
    }

    // A day without orders: the empty line, the summary with zeros and no export.
    void pickingEmptyDay()
    {
        stats_fixture::State fixture({sent(u"Α"_s, daysAgo(3), {piecesOf(u"A"_s, 2)})});
        // On the desktop the print button can be shown, as pickingPrint relies on; here the empty
        // day is what hides it. The flag is set before the page is built.
        fixture.state->desktop = true;
        auto *page = new PickingPage(*fixture.state);
        const auto stack = stackWith(page);
        QTRY_VERIFY(page->controller().records().has_value());
        QTRY_VERIFY(page->findChild<QLabel *>(u"nothing"_s)->isVisible());
        QCOMPARE(page->findChild<QLabel *>(u"summary"_s)->text(),
                 pickDate(today) + u" · 0 παραγγελίες · 0 πελάτες · 0 είδη"_s);
        QVERIFY(!page->findChild<QPushButton *>(u"print"_s)->isVisible());
    }

    // Printing hands the shown day's list over as a page with every text escaped.
    void pickingPrint()
    {
        stats_fixture::State fixture(
            {sent(u"<b>Κάβα & Σία</b>"_s, daysAgo(0), {{u"S<1>"_s, u"Ούζο \"12\" <script>"_s, {}, {}, 24}})});
        fixture.state->desktop = true;
        auto *page = new PickingPage(*fixture.state);
        const auto stack = stackWith(page);
        QTRY_VERIFY(page->controller().records().has_value());
        auto *print = page->findChild<QPushButton *>(u"print"_s);
        QVERIFY(print->isVisible());
        QTest::mouseClick(print, Qt::LeftButton);
        // The fixture's desktop records what was handed over, so the printed page can be read from
        // its bytes.
        QTRY_COMPARE(fixture.desktop->saved.size(), 1);
        const QString html = QString::fromUtf8(fixture.desktop->saved[0].bytes);
        QVERIFY(html.contains(u"Ούζο &quot;12&quot; &lt;script&gt;"_s));
        QVERIFY(html.contains(u"&lt;b&gt;Κάβα &amp; Σία&lt;/b&gt; (24)"_s));
        QVERIFY(html.contains(u"S&lt;1&gt;"_s));
        QVERIFY(!html.contains(u"<script>"_s));
    }

    // In English no text of the three pages is left in Greek. The records'
    // names are Latin; a customer's rhythm and usual quantity are texts the
    // statistics build in Greek, set aside here.
    void englishPages()
    {
        // Chosen before the pages are built, so that texts fixed at construction are English too.
        OrderI18n::use(u"en");
        QList<OrderStat> records;
        // Six orders a week apart, the last 20 days ago, give Cava a rhythm and make it late,
        // which the statistics page needs for its row.
        for (int week = 0; week < 6; ++week)
            records.append(sent(u"Cava"_s, daysAgo(20 + week * 7), {{u"A"_s, u"Item A"_s, u"2"_s, u"ΚΙΒ"_s, 24}}));
        // Today's order gives the picking page, which opens on today, a row to check.
        records.append(sent(u"Bar"_s, daysAgo(0), {{u"B"_s, u"Item B"_s, {}, {}, 1}}, u"C2"_s));
        stats_fixture::State fixture(records);

        auto *history = new CustomerPage(*fixture.state, u"Cava"_s, QString());
        const auto historyStack = stackWith(history);
        QTRY_COMPARE(history->findChildren<QWidget *>(u"order"_s).size(), 6);
        // These two kinds of text are read from the loaded history, not written out, so the
        // exemption follows what the statistics produced for these records.
        QStringList builtInGreek = {history->history()->rhythm};
        for (const UsualItem &item : history->history()->usual)
            builtInGreek.append(order_intake::lower(item.typical));
        QVERIFY(!history->history()->rhythm.isEmpty());
        QCOMPARE(shown_texts::greek(history, builtInGreek), QString());

        auto *stats = new StatsPage(*fixture.state);
        const auto statsStack = stackWith(stats);
        QTRY_VERIFY(!stats->findChildren<QAbstractButton *>(u"lateRow"_s).isEmpty());
        QCOMPARE(shown_texts::greek(stats, builtInGreek), QString());

        auto *picking = new PickingPage(*fixture.state);
        const auto pickingStack = stackWith(picking);
        QTRY_VERIFY(picking->findChild<QAbstractButton *>(u"row:B|"_s));
        QCOMPARE(shown_texts::greek(picking, builtInGreek), QString());
    }
};

TESSARO_TEST_MAIN(StatsScreensTest)
#include "test_stats_screens.moc"
