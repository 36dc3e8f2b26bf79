/*
 * Checks how a day's orders become a picking list, and how that list comes out as text, workbook,
 * printable page and exported file. Most cases start from the same fixed set of order records:
 * pickList groups them into lines per product code, and the formatting and export functions then
 * take those lines. The expected values are therefore tied to the fixture, and changing one
 * quantity, time or delivery day there shifts the results of several tests. The last test runs the
 * same data through AppState with a recording desktop, after the storage has been initialised and
 * the records written to its data folder.
 */
#include "platform/storage/io_files.h"
#include "order_intake/app/picking.h"
#include "order_intake/app/state.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/memory_secret_store.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/support/workbook_readers.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

const QDate monday(2025, 3, 3);
const QDate tuesday(2025, 3, 4);

// Builds one order line counted in pieces; the third member stays empty because the expectations
// here depend only on code, name and quantity.
StatItem item(const QString &code, const QString &name, double pieces)
{
    return {code, name, {}, u"ΤΕΜ"_s, pieces};
}

// Builds a record whose id joins customer and time, so the two Alfa orders of the same day get
// different ids. An empty customer leaves the time alone as the id. Both line counters follow from
// the item list, so they cannot drift from it when a fixture order gains or loses an item.
OrderStat record(const QString &customer, const QDateTime &time, std::optional<QDate> delivery,
                 const QList<StatItem> &items)
{
    OrderStat stat;
    stat.id = customer + time.toString(Qt::ISODate);
    stat.customer = customer;
    stat.time = time;
    stat.delivery = delivery;
    stat.items = items;
    stat.lines = int(items.size());
    stat.automatic = stat.lines;
    return stat;
}

// Monday's orders: two customers share S100, Alfa orders it twice, one order
// has no customer name, one is delivered on Tuesday and one has no delivery day.
QList<OrderStat> week()
{
    // The times sit on the edges of the day: 23:59 on Monday must still count as Monday, and 00:00
    // on Tuesday must not. The 11:00 order stands after the 23:59 one on purpose for the order
    // check, since sorting by time would move it. The S100 names differ between orders, which
    // shows whose name a merged line takes.
    return {
        record(u"Μάρκετ Αλφα"_s, QDateTime(monday, QTime(9, 0)), tuesday,
               {item(u"S100"_s, u"Σιρόπι φράουλα"_s, 12), item(u"9"_s, u"Νερό"_s, 24)}),
        record(u"Καφέ Μπλε"_s, QDateTime(monday, QTime(10, 0)), std::nullopt,
               {item(u"S100"_s, u"Σιρόπι (άλλο όνομα)"_s, 30), item(u"10"_s, u"Κύπελλα"_s, 5)}),
        record(u"Μάρκετ Αλφα"_s, QDateTime(monday, QTime(23, 59)), std::nullopt, {item(u"S100"_s, u"Σιρόπι"_s, 6)}),
        record(QString(), QDateTime(monday, QTime(11, 0)), tuesday, {item(u"W300"_s, u"Νερό 500ml"_s, 1.5)}),
        record(u"Αύριο Α.Ε."_s, QDateTime(tuesday, QTime(0, 0)), monday, {item(u"S100"_s, u"Σιρόπι"_s, 6)}),
    };
}

// code:name:pieces:customer=pieces,…
QStringList summary(const QList<PickLine> &lines)
{
    // Flattens each line to one string, so a failed comparison shows the whole line. Neither the
    // lines nor their customers are sorted here, which means the expected lists also pin the order
    // pickList returns.
    QStringList out;
    for (const PickLine &line : lines) {
        QStringList customers;
        for (const auto &[customer, pieces] : line.byCustomer)
            customers.append(customer + u'=' + QString::number(pieces));
        out.append(line.code + u':' + line.name + u':' + QString::number(line.pieces) + u':'
                   + customers.join(u','));
    }
    return out;
}

// Box sizes for the workbook and page tests: one usable size, one zero and, for the other codes,
// no size at all. Zero and missing must both end in an empty box cell.
std::optional<double> perBoxOfTest(const QString &code)
{
    if (code == u"S100"_s)
        return 12;
    if (code == u"10"_s)
        return 0;
    return std::nullopt;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; the names given to QFETCH must match the column
// names.
class PickingListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests and switches QStandardPaths to its test locations, so paths
    // asked from it stay apart from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void listsTheDay_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("byDelivery");
        QTest::addColumn<QStringList>("expected");
        // S100 adds up to 12 + 30 + 6 = 48 over three orders, with Alfa's two orders merged into
        // 18, and keeps the name from the first order. Codes compare as text, so 10 comes before
        // 9. An empty customer name is replaced by a fixed label.
        QTest::newRow("sent on Monday")
            << monday << false
            << QStringList{u"10:Κύπελλα:5:Καφέ Μπλε=5"_s, u"9:Νερό:24:Μάρκετ Αλφα=24"_s,
                           u"S100:Σιρόπι φράουλα:48:Μάρκετ Αλφα=18,Καφέ Μπλε=30"_s,
                           u"W300:Νερό 500ml:1.5:Άγνωστος πελάτης=1.5"_s};
        // Only the first and the nameless order have Tuesday as delivery day, so S100 drops to the
        // 12 pieces of the first; the orders without a delivery day do not fall back to the day
        // they were sent.
        QTest::newRow("delivered on Tuesday")
            << tuesday << true
            << QStringList{u"9:Νερό:24:Μάρκετ Αλφα=24"_s, u"S100:Σιρόπι φράουλα:12:Μάρκετ Αλφα=12"_s,
                           u"W300:Νερό 500ml:1.5:Άγνωστος πελάτης=1.5"_s};
        QTest::newRow("delivered on Monday")
            << monday << true << QStringList{u"S100:Σιρόπι:6:Αύριο Α.Ε.=6"_s};
        QTest::newRow("sent on Tuesday") << tuesday << false << QStringList{u"S100:Σιρόπι:6:Αύριο Α.Ε.=6"_s};
        QTest::newRow("empty day") << QDate(2025, 3, 9) << false << QStringList();
    }

    void listsTheDay()
    {
        QFETCH(QDate, day);
        QFETCH(bool, byDelivery);
        QFETCH(QStringList, expected);
        QCOMPARE(summary(pickList(week(), day, byDelivery)), expected);
    }

    void ordersOfTheDayKeepTheirOrder()
    {
        const QList<OrderStat> records = week();
        const QList<OrderStat> sent = ordersOn(records, monday, false);
        // The size is checked first because QCOMPARE leaves the function on failure, which keeps
        // the indexing below in range.
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[1], records[1]);
        QCOMPARE(sent[3], records[3]);
        // Orders without a delivery day are in no delivery-day list.
        for (const OrderStat &stat : ordersOn(records, tuesday, true))
            QVERIFY(stat.delivery.has_value());
    }

    void formatsQuantities_data()
    {
        QTest::addColumn<double>("pieces");
        QTest::addColumn<std::optional<double>>("perBox");
        QTest::addColumn<QString>("boxes"); // pickNum of pickBoxes, "-" for none
        // 25 / 12 is 2.083…, shown with one decimal and a comma as 2,1.
        QTest::newRow("25 by 12") << 25.0 << std::optional<double>(12) << u"2,1"_s;
        QTest::newRow("6 by 12") << 6.0 << std::optional<double>(12) << u"0,5"_s;
        QTest::newRow("24 by 12") << 24.0 << std::optional<double>(12) << u"2"_s;
        // 1 / 20 is 0.05, exactly between 0 and 0,1; rounding down would show no boxes for a piece
        // that still has to be picked.
        QTest::newRow("half rounds up") << 1.0 << std::optional<double>(20) << u"0,1"_s;
        QTest::newRow("no per box") << 25.0 << std::optional<double>() << u"-"_s;
        QTest::newRow("zero per box") << 25.0 << std::optional<double>(0) << u"-"_s;
    }

    void formatsQuantities()
    {
        QFETCH(double, pieces);
        QFETCH(std::optional<double>, perBox);
        QFETCH(QString, boxes);
        const std::optional<double> got = pickBoxes(pieces, perBox);
        QCOMPARE(got ? pickNum(*got) : u"-"_s, boxes);
    }

    void formatsNumbersDatesAndNames()
    {
        QCOMPARE(pickNum(12), u"12"_s);
        QCOMPARE(pickNum(1.5), u"1,5"_s);
        // Large numbers must appear without an exponent or grouping; QString::number with its
        // default format would give 1e+06.
        QCOMPARE(pickNum(1000000), u"1000000"_s);
        QCOMPARE(pickDate(monday), u"03/03/2025"_s);
        // The file name takes dashes in the date, since the slashes of pickDate would separate
        // folders in a path.
        QCOMPARE(pickFileName(monday, u"xlsx"_s), u"Λίστα συλλογής 03-03-2025.xlsx"_s);
    }

    void namesCustomers_data()
    {
        QTest::addColumn<std::optional<double>>("perBox");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in boxes") << std::optional<double>(12) << u"Καφέ Μπλε (2,5), Μάρκετ Αλφα (1,5), Γ (0,5)"_s;
        QTest::newRow("in pieces") << std::optional<double>() << u"Καφέ Μπλε (30), Μάρκετ Αλφα (18), Γ (6)"_s;
    }

    void namesCustomers()
    {
        QFETCH(std::optional<double>, perBox);
        QFETCH(QString, expected);
        // The customers are given as 18, 6, 30 and expected from the largest quantity down. With
        // 12 per box they become 2,5, 1,5 and 0,5; without a box size the pieces stand in the
        // brackets.
        const PickLine line{u"S100"_s, u"Σιρόπι"_s, 54, {{u"Μάρκετ Αλφα"_s, 18}, {u"Γ"_s, 6}, {u"Καφέ Μπλε"_s, 30}}};
        QCOMPARE(pickCustomers(line, perBox), expected);
    }

    // The workbook through the project's reader and SheetJS.
    void workbook()
    {
        const QList<PickLine> lines = pickList(week(), monday, false);
        const QByteArray bytes = pickXlsx(lines, perBoxOfTest);

        const platform::Sheet sheet = platform::readXlsx(bytes);
        QCOMPARE(sheet.columns, (QStringList{u"Κωδικός"_s, u"Είδος"_s, u"Κιβώτια"_s, u"Τεμάχια"_s, u"Πελάτες"_s}));
        QCOMPARE(sheet.rows.size(), 4);
        // Data rows count from 0 below the headers and follow the code order, so row 0 is code 10,
        // row 2 is S100 and row 3 is W300.
        QCOMPARE(sheet.cell(0, u"Κωδικός"_s), u"10"_s);
        QCOMPARE(sheet.cell(0, u"Κιβώτια"_s), QString()); // 0 per box: no boxes
        QCOMPARE(sheet.cell(0, u"Πελάτες"_s), u"Καφέ Μπλε (5)"_s);
        QCOMPARE(sheet.cell(2, u"Κιβώτια"_s), u"4"_s);
        QCOMPARE(sheet.cell(2, u"Τεμάχια"_s), u"48"_s);
        QCOMPARE(sheet.cell(2, u"Πελάτες"_s), u"Καφέ Μπλε (2,5), Μάρκετ Αλφα (1,5)"_s);
        // Quantities in this column read back with a point, unlike the comma in the customers'
        // text.
        QCOMPARE(sheet.cell(3, u"Τεμάχια"_s), u"1.5"_s);

        const test_support::SheetJsReading js = test_support::readWithSheetJs(bytes);
        QVERIFY2(js.failure.isEmpty(), qPrintable(js.failure));
        const QJsonObject read = js.sheets[0].toObject();
        QCOMPARE(read[u"name"_s].toString(), u"Λίστα συλλογής"_s);
        QCOMPARE(read[u"widths"_s].toArray(), (QJsonArray{16, 46, 10, 10, 70}));
        const QJsonObject cells = read[u"cells"_s].toObject();
        // C4 is the box cell of S100: sheet row 1 holds the headers, so data row 2 is sheet row 4.
        // It must be a number, 48 / 12 = 4, while the code in A2 stays text even though it reads
        // 10.
        QCOMPARE(cells[u"C4"_s].toObject()[u"t"_s].toString(), u"n"_s);
        QCOMPARE(cells[u"C4"_s].toObject()[u"v"_s].toDouble(), 4.0);
        QCOMPARE(cells[u"A2"_s].toObject()[u"t"_s].toString(), u"s"_s);
        // The cell of a product without boxes is left out of the sheet altogether, not written as
        // zero or empty text.
        QVERIFY(!cells.contains(u"C2"_s));
        // Only the last six digits are compared, so an alpha prefix before the colour does not
        // matter.
        QCOMPARE(cells[u"E1"_s].toObject()[u"fill"_s].toString().right(6), u"D9E1F2"_s);

        // An empty day gives the headers alone.
        const QList<platform::Grid> empty = platform::readXlsxGrids(pickXlsx({}, perBoxOfTest));
        // value(0) gives an empty grid if no sheet was read, so that case fails the comparison
        // instead of indexing out of range.
        QCOMPARE(empty.value(0).size(), 1);
    }

    void printablePage()
    {
        // Names, codes and customers carry markup characters to show that each is escaped. The
        // second code has no box size, so its box cell is empty and its customer is listed in
        // pieces.
        const QList<PickLine> lines = {
            {u"S100"_s, u"Σιρόπι <b>φράουλα</b>"_s, 25, {{u"Ο \"Μάρκος\" & Σία"_s, 25}}},
            {u"X<1>"_s, u"Χωρίς κιβώτια"_s, 1.5, {{u"Γ"_s, 1.5}}},
        };
        const QString html = pickHtml(tuesday, lines, 3, 2, perBoxOfTest, u"Α & Β <ΟΕ>"_s, true);
        QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s));
        QVERIFY(html.contains(u"<html lang=\"el\">"_s));
        QVERIFY(html.contains(u"<meta charset=\"utf-8\">"_s));
        QVERIFY(html.contains(u"<title>Λίστα συλλογής 04-03-2025</title>"_s));
        QVERIFY(html.contains(u"window.print()"_s));
        QVERIFY(html.contains(u"@page { size: A4; margin: 12mm; }"_s));
        QVERIFY(html.contains(u"<h1>Λίστα συλλογής · παράδοση 04/03/2025</h1>"_s));
        // The order and customer counts are the 3 and 2 passed in; they cannot be worked out from
        // these lines, which name two customers but no orders.
        QVERIFY(html.contains(u"Α &amp; Β &lt;ΟΕ&gt; · 3 παραγγελίες · 2 πελάτες · 2 είδη"_s));
        QVERIFY(html.contains(u"<td>Σιρόπι &lt;b&gt;φράουλα&lt;/b&gt;</td><td class=\"num\">2,1</td>"
                              "<td class=\"num\">25</td><td class=\"cust\">Ο &quot;Μάρκος&quot; &amp; Σία (2,1)</td>"_s));
        QVERIFY(html.contains(u"<td>X&lt;1&gt;</td><td>Χωρίς κιβώτια</td><td class=\"num\"></td>"
                              "<td class=\"num\">1,5</td><td class=\"cust\">Γ (1,5)</td>"_s));
        QVERIFY(!html.contains(u"<b>"_s));
        // One tick box per line.
        QCOMPARE(html.count(u"☐"_s), 2);
        QVERIFY(html.contains(u"Συλλογή: ____________ &nbsp; Έλεγχος: ____________"_s));

        // By the day sent, without a company name and without lines: the headings alone.
        const QString plain = pickHtml(monday, {}, 0, 0, perBoxOfTest, QString(), false);
        QVERIFY(plain.contains(u"<h1>Λίστα συλλογής · 03/03/2025</h1>"_s));
        QVERIFY(plain.contains(u"<div class=\"sub\">0 παραγγελίες · 0 πελάτες · 0 είδη</div>"_s));
        QVERIFY(!plain.contains(u"<tr><td"_s));
    }

    // The state saves the page into the temporary folder with the day's
    // counts, the workbook into the export folder, and shares the workbook.
    void exportsThroughTheDesktop()
    {
        // Declared before the state, so the folder is removed only after the state has been
        // destroyed.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Kept as a shared pointer here as well, because the services are moved into the state and
        // the test still has to read what was recorded.
        const auto desktop = std::make_shared<RecordingDesktop>();
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{root.filePath(u"prefs"_s), root.filePath(u"support"_s)};
        services.desktop = desktop;
        AppState state(AccountProvider(), QString(), std::move(services));
        // The data folder is needed below for the records, so the storage has to be initialised
        // first.
        syncAwait(state.storage.init());
        state.catalog = testCatalog(); // S100: 6 per box
        state.settings.companyName = u"Διανομές & Σία"_s;
        QVERIFY(state.storage.dataDir());
        platform::io_files::write(*state.storage.dataDir() + u'/' + statsFileName(), writeStats(week()));

        const QList<PickLine> lines = pickList(week(), monday, false);
        const QString temp = handOffFolder();
        const std::optional<QString> page =
            syncAwait(state.exportPickList(monday, lines, PickListExport::print, false));
        QCOMPARE(page.value_or(QString()), temp + u"/Λίστα συλλογής 03-03-2025.html"_s);
        QCOMPARE(desktop->saved.size(), 1);
        const QString html = QString::fromUtf8(desktop->saved[0].bytes);
        // Four orders of three names, the nameless one counted once.
        QVERIFY(html.contains(u"Διανομές &amp; Σία · 4 παραγγελίες · 3 πελάτες · 4 είδη"_s));
        // 48 pieces at the catalogue's 6 per box make 8 boxes; the 12 of perBoxOfTest would give
        // 4, so this shows which box size the export uses.
        QVERIFY(html.contains(u"<td class=\"num\">8</td><td class=\"num\">48</td>"_s));

        const std::optional<QString> saved =
            syncAwait(state.exportPickList(monday, lines, PickListExport::excel, false));
        QCOMPARE(saved.value_or(QString()), state.outDir() + u"/Λίστα συλλογής 03-03-2025.xlsx"_s);
        QCOMPARE(platform::readXlsx(desktop->saved[1].bytes).cell(2, u"Κιβώτια"_s), u"8"_s);
        // Changing the setting between two exports must redirect the next one without a new state.
        state.settings.outDir = root.filePath(u"out"_s);
        syncAwait(state.exportPickList(monday, lines, PickListExport::excel, false));
        QCOMPARE(desktop->saved[2].folder, root.filePath(u"out"_s));

        // Sharing leaves no saved path to report, so the result is empty, and the workbook goes to
        // the hand-off folder instead of the export folder.
        QCOMPARE(syncAwait(state.exportPickList(monday, lines, PickListExport::share, true)), std::nullopt);
        QCOMPARE(desktop->shared.size(), 1);
        QCOMPARE(desktop->shared[0].folder, temp);
        QCOMPARE(desktop->shared[0].fileName, u"Λίστα συλλογής 03-03-2025.xlsx"_s);
        QCOMPARE(desktop->shared[0].subject, u"Λίστα συλλογής 03/03/2025"_s);
        QVERIFY(desktop->shared[0].shareOnly);
        QCOMPARE(platform::readXlsx(desktop->shared[0].bytes).rows.size(), 4);

        // A failure of the desktop reaches the caller.
        desktop->failure = u"Ο φάκελος δεν είναι διαθέσιμος."_s;
        for (const PickListExport how : {PickListExport::print, PickListExport::excel, PickListExport::share})
            QCOMPARE(test_support::failureOf(state.exportPickList(monday, lines, how, false)), *desktop->failure);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc code has to be included after the
// class; without it the meta-object is missing at link time.
TESSARO_TEST_GUILESS_MAIN(PickingListTest)
#include "test_picking_list.moc"
