/*
 * Builds order workbooks in memory and checks them by reading the bytes back, so nothing is
 * compared with a stored file. Message data goes through orderInfo into buildOrderXlsx for the
 * general layout, or through erpColumns into buildErpXlsx for the import layouts; plain tables go
 * straight to buildTableXlsx. The bytes are then read up to three ways: the raw sheet part shows
 * styles and absent cells, the project's reader shows what the program would load, and SheetJS
 * gives an independent opinion. Small builders at the top make input lines and expected raw cells,
 * and the tests share no mutable state, so they can run in any order.
 */
#include "order_intake/app/order_workbook.h"
#include "platform/errors/app_error.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/workbook_readers.h"
#include "tests/support/test_main.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QXmlStreamReader>

using namespace order_intake;
using test_support::RawCell;

namespace {

// Day, month, hour and minute all have one digit, so the expected 05/03/2025 09:07 and 05-03-2025
// also prove zero padding. Day and month differ, so swapping them would show.
const QDateTime messageDate(QDate(2025, 3, 5), QTime(9, 7));

// Builds one order line in a single expression. The optional amounts keep "not known" apart from
// zero: std::nullopt leads to a cell without a value, while a number is written. The quantity text
// comes last with an empty default, because only the import layouts in these tests look at it.
Row line(const QString &code, const QString &name, const QString &unit, int score, std::optional<double> pieces,
         std::optional<double> boxes, std::optional<double> perBox, const QString &src, const QString &qty = {})
{
    Row row;
    row.code = code;
    row.name = name;
    row.unit = unit;
    row.score = score;
    row.pieces = pieces;
    row.boxes = boxes;
    row.piecesPerBox = perBox;
    row.src = src;
    row.qty = qty;
    return row;
}

// Expected raw cell for a text. The style is the number stored in the cell: in these tests 0 is
// plain, 1 bold, 2 a column header, 3 highlighted, 4 highlighted and bold, 5 the title. Texts are
// expected inline in the sheet, which is why the package has no shared strings part.
RawCell text(const QString &value, int style = 0)
{
    return {style, QStringLiteral("inlineStr"), value};
}

// Expected raw cell for a number, which carries no type attribute. The value is the literal text
// in the XML, so a comparison with 2.5 also checks the decimal point and that no extra digits are
// written.
RawCell number(const QString &value, int style = 0)
{
    return {style, {}, value};
}

// A cell that is present only for its style, with neither type nor value. This differs from a cell
// that is not written at all, which the tests check with contains().
RawCell empty(int style)
{
    return {style, {}, {}};
}

// The one sheet SheetJS read, failing the test when it could not.
QJsonObject sheetJsSheet(const QByteArray &bytes)
{
    const test_support::SheetJsReading reading = test_support::readWithSheetJs(bytes);
    // A failed reading is only logged here, with the reason. The test itself fails later, when the
    // empty object returned below does not match the expected name, widths or values.
    if (!reading.failure.isEmpty())
        qWarning().noquote() << reading.failure;
    return reading.sheets.size() == 1 ? reading.sheets[0].toObject() : QJsonObject();
}

// Looks a cell up by a reference such as D12. An unknown reference gives an empty object, whose
// value then reads as an empty string or 0, so use this to compare with other values and check
// absence on the cell maps themselves.
QJsonObject sheetJsCell(const QJsonObject &sheet, const QString &ref)
{
    return sheet[QStringLiteral("cells")].toObject()[ref].toObject();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test: it runs before
// the slot of the same name and fills a table, and the test then runs once per row. QFETCH finds a
// column by its name and type, so a column renamed or retyped in one slot must change in the other
// too.
class TestOrderWorkbook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderInfoPairs_data();
    void orderInfoPairs();
    void fileName_data();
    void fileName();
    void columnLists_data();
    void columnLists();
    void generalLayout();
    void generalLayoutWithoutSubject();
    void packageParts();
    void erpValues();
    void erpDateFallsBackToToday();
    void thirtyColumnCustomLayout();
    void textIsEscaped_data();
    void textIsEscaped();
    void longTextsAreCut_data();
    void longTextsAreCut();
    void tableWidths_data();
    void tableWidths();
    void tooManyRowsFail();
    void manyRowsReadBack();
};

void TestOrderWorkbook::orderInfoPairs_data()
{
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<QStringList>("labels");
    // The labels that come first whether or not there is a delivery. Their order is the row order
    // in the general layout, and it differs from the argument order of orderInfo, where the
    // subject is passed last but listed first.
    const QStringList start = {QStringLiteral("Θέμα"), QStringLiteral("Κωδικός πελάτη"), QStringLiteral("Πελάτης"),
                               QStringLiteral("Email"), QStringLiteral("Ημερομηνία"),
                               QStringLiteral("Αρ. παραγγελίας")};
    QTest::newRow("no delivery") << QString() << (start + QStringList{QStringLiteral("Πωλητής")});
    // A delivery adds a seventh pair before the salesperson, who stays last. With an empty
    // delivery the pair is left out completely, so there are seven pairs instead of eight and
    // everything below them in the sheet moves up a row.
    QTest::newRow("delivery") << QStringLiteral("Τρίτη 11/03")
                              << (start + QStringList{QStringLiteral("Παράδοση"), QStringLiteral("Πωλητής")});
}

void TestOrderWorkbook::orderInfoPairs()
{
    QFETCH(QString, delivery);
    QFETCH(QStringList, labels);
    const QList<OrderDetail> details =
        orderInfo(QStringLiteral("Μάρκετ Α.Ε."), QStringLiteral("C042"), messageDate, delivery,
                  QStringLiteral("shop@example.com"), QStringLiteral("77"), QStringLiteral("Νίκος"),
                  QStringLiteral("Παραγγελία"));
    QStringList got;
    for (const OrderDetail &detail : details)
        got.append(detail.label);
    // The labels are compared before any value is read by index. QCOMPARE leaves the test on a
    // mismatch, so a list that is too short stops here instead of being indexed past its end.
    QCOMPARE(got, labels);
    QCOMPARE(details[0].value, QStringLiteral("Παραγγελία"));
    QCOMPARE(details[1].value, QStringLiteral("C042"));
    QCOMPARE(details[4].value, QStringLiteral("05/03/2025 09:07"));
    QCOMPARE(details.last().value, QStringLiteral("Νίκος"));
    // Index 6 holds the delivery only when one was given; otherwise the salesperson is there,
    // which the check of the last pair already covers.
    if (!delivery.isEmpty())
        QCOMPARE(details[6].value, delivery);
}

void TestOrderWorkbook::fileName_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("expected");
    // Forbidden characters are removed, not replaced: A/B: C? loses the slash, the colon and the
    // question mark and becomes AB C, with its inner space kept.
    QTest::newRow("forbidden characters") << QStringLiteral("A/B: C?") << QStringLiteral("AB C - 05-03-2025.xlsx");
    QTest::newRow("empty") << QString() << QStringLiteral("Άγνωστος πελάτης - 05-03-2025.xlsx");
    // Removing the characters leaves only spaces, and trimming leaves nothing, so the fallback
    // name must be chosen after cleaning and not just for an input that was empty from the start.
    QTest::newRow("only forbidden") << QStringLiteral(" \\|*<> ") << QStringLiteral("Άγνωστος πελάτης - 05-03-2025.xlsx");
    // The input has 64 characters: 59 x, a space and four y. The cut at 60 leaves the 59 x and the
    // space, so trimming has to follow the cut, or the name would have two spaces before the dash.
    QTest::newRow("cut at 60 and trimmed")
        << (QString(59, QLatin1Char('x')) + QStringLiteral(" yyyy"))
        << (QString(59, QLatin1Char('x')) + QStringLiteral(" - 05-03-2025.xlsx"));
}

void TestOrderWorkbook::fileName()
{
    QFETCH(QString, customer);
    QFETCH(QString, expected);
    QCOMPARE(exportFileName(customer, messageDate), expected);
}

void TestOrderWorkbook::columnLists_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("keys");
    // Each entry joins key and header, so one comparison covers which columns there are, their
    // order and their titles. The same key can have different headers: the item code is titled
    // differently for softone and for custom.
    QTest::addColumn<QStringList>("expected"); // key=header
    // The fixed formats get an empty key list, since their columns come from the format alone.
    // Changing a header or the order here changes what an importing program receives.
    QTest::newRow("softone") << QStringLiteral("softone") << QStringList()
                             << QStringList{QStringLiteral("date=Ημερομηνία"),
                                            QStringLiteral("customerCode=Κωδ. συναλλασσόμενου"),
                                            QStringLiteral("itemCode=Κωδ. είδους"), QStringLiteral("pieces=Ποσότητα"),
                                            QStringLiteral("orderNo=Αρ. παραγγελίας"), QStringLiteral("note=Σχόλια")};
    QTest::newRow("entersoft") << QStringLiteral("entersoft") << QStringList()
                               << QStringList{QStringLiteral("customerCode=Κωδικός πελάτη"),
                                              QStringLiteral("date=Ημερομηνία"),
                                              QStringLiteral("itemCode=Κωδικός είδους"),
                                              QStringLiteral("itemName=Περιγραφή"), QStringLiteral("pieces=Ποσότητα"),
                                              QStringLiteral("note=Παρατηρήσεις")};
    QTest::newRow("epsilon") << QStringLiteral("epsilon") << QStringList()
                             << QStringList{QStringLiteral("customerCode=Κωδικός πελάτη"), QStringLiteral("afm=ΑΦΜ"),
                                            QStringLiteral("itemCode=Κωδικός είδους"),
                                            QStringLiteral("itemName=Περιγραφή"), QStringLiteral("pieces=Ποσότητα"),
                                            QStringLiteral("date=Ημερομηνία")};
    // The unknown key is skipped and the others keep the order in which they were asked for, which
    // is not the order of any fixed format.
    QTest::newRow("custom drops unknown keys")
        << QStringLiteral("custom") << QStringList{QStringLiteral("note"), QStringLiteral("colour"), QStringLiteral("itemCode")}
        << QStringList{QStringLiteral("note=Σχόλιο"), QStringLiteral("itemCode=Κωδικός είδους")};
    // A repeated key gives a repeated column, so the list must not pass through a set or a map.
    // The thirty-column test relies on this to get more columns than there are keys.
    QTest::newRow("custom keeps repeats")
        << QStringLiteral("custom") << QStringList{QStringLiteral("qty"), QStringLiteral("unit"), QStringLiteral("qty")}
        << QStringList{QStringLiteral("qty=Ποσότητα όπως γράφτηκε"), QStringLiteral("unit=Μονάδα"),
                       QStringLiteral("qty=Ποσότητα όπως γράφτηκε")};
    // The general layout has its own builder and no import columns, so its key list is ignored. An
    // unknown format gives the same empty list, not an error and not the custom columns.
    QTest::newRow("general") << QStringLiteral("general") << QStringList{QStringLiteral("note")} << QStringList();
    QTest::newRow("unknown format") << QStringLiteral("sap") << QStringList{QStringLiteral("note")} << QStringList();
}

void TestOrderWorkbook::columnLists()
{
    QFETCH(QString, format);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const ErpColumn &column : erpColumns(format, keys))
        got.append(column.key + QLatin1Char('=') + column.header);
    QCOMPARE(got, expected);
}

// Title, details, headers and one row per line; lines to check are yellow with
// the ordered quantity bold. Read by the sheet part, the project's reader and SheetJS.
void TestOrderWorkbook::generalLayout()
{
    const QList<OrderDetail> details =
        orderInfo(QStringLiteral("Μάρκετ Α.Ε."), QStringLiteral("C042"), messageDate, QStringLiteral("Τρίτη 11/03"),
                  QStringLiteral("shop@example.com"), QStringLiteral("77"), QStringLiteral("Νίκος"),
                  QStringLiteral("  Παραγγελία Τρίτης  "));
    // The three lines differ in what decides their look. Score 75 is highlighted while 95 and 100
    // are not. The unit picks the bold amount: pieces for the first line, boxes for the other two.
    // The second line lacks pieces and pieces per box, and the third has no name and uses
    // fractions.
    const QList<Row> lines = {
        line(QStringLiteral("00123"), QStringLiteral("Γάλα 1L"), QStringLiteral("ΤΕΜ"), 100, 12, 1, 12,
             QStringLiteral("γάλα 12 τεμ")),
        line(QStringLiteral("B7"), QStringLiteral("Φέτα"), QStringLiteral("ΚΙΒ"), 75, std::nullopt, 3, std::nullopt,
             QStringLiteral("φετα 3 κιβ")),
        line(QStringLiteral("C9"), QString(), QStringLiteral("ΚΙΒ"), 95, 2.5, 0.5, 5, QStringLiteral("κάτι 0,5 κιβ")),
    };
    const QByteArray bytes = buildOrderXlsx(details, lines);

    const test_support::RawSheet raw = test_support::rawSheetOf(bytes);
    QVERIFY2(raw.failure.isEmpty(), qPrintable(raw.failure));
    // Rows 1 to 8 details, 9 not written, 10 headers, 11 to 13 lines.
    QCOMPARE(raw.rows, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                    QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                    QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("10"),
                                    QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")}));
    // The title spans the six columns of the table. Only A1 is written; B1 must be absent although
    // the merged range covers it.
    QCOMPARE(raw.merges, QStringList{QStringLiteral("A1:F1")});
    QCOMPARE(raw.heights.value(1), QStringLiteral("24"));
    // The subject was given with spaces around it, and the title shows it trimmed. The title
    // replaces the usual label and value pair, so the label of the subject appears nowhere in the
    // row.
    QCOMPARE(raw.cells.value(QStringLiteral("A1")), text(QStringLiteral("Παραγγελία Τρίτης"), 5));
    QVERIFY(!raw.cells.contains(QStringLiteral("B1")));
    QCOMPARE(raw.cells.value(QStringLiteral("A2")), text(QStringLiteral("Κωδικός πελάτη"), 1));
    QCOMPARE(raw.cells.value(QStringLiteral("B2")), text(QStringLiteral("C042")));
    QCOMPARE(raw.cells.value(QStringLiteral("A7")), text(QStringLiteral("Παράδοση"), 1));
    QCOMPARE(raw.cells.value(QStringLiteral("F10")), text(QStringLiteral("Κείμενο email"), 2));
    // A sure line in pieces: the pieces bold, the digits-only code a text.
    QCOMPARE(raw.cells.value(QStringLiteral("A11")), text(QStringLiteral("00123")));
    QCOMPARE(raw.cells.value(QStringLiteral("C11")), number(QStringLiteral("12"), 1));
    QCOMPARE(raw.cells.value(QStringLiteral("D11")), number(QStringLiteral("1")));
    // A line to check in boxes: yellow throughout, the boxes bold, empty cells kept.
    QCOMPARE(raw.cells.value(QStringLiteral("A12")), text(QStringLiteral("B7"), 3));
    QCOMPARE(raw.cells.value(QStringLiteral("B12")), text(QStringLiteral("Φέτα"), 3));
    // In a highlighted row an empty cell is still written, because without a cell there is nothing
    // to carry the fill and the yellow band would have gaps. In a plain row the empty cell is left
    // out, as B13 shows below.
    QCOMPARE(raw.cells.value(QStringLiteral("C12")), empty(3));
    QCOMPARE(raw.cells.value(QStringLiteral("D12")), number(QStringLiteral("3"), 4));
    QCOMPARE(raw.cells.value(QStringLiteral("E12")), empty(3));
    QCOMPARE(raw.cells.value(QStringLiteral("F12")), text(QStringLiteral("φετα 3 κιβ"), 3));
    // A sure line without a name has no B cell; decimals keep a point.
    QVERIFY(!raw.cells.contains(QStringLiteral("B13")));
    QCOMPARE(raw.cells.value(QStringLiteral("C13")), number(QStringLiteral("2.5")));
    QCOMPARE(raw.cells.value(QStringLiteral("D13")), number(QStringLiteral("0.5"), 1));

    const QList<platform::Grid> grids = platform::readXlsxGrids(bytes);
    QCOMPARE(grids.size(), 1);
    const platform::Grid &grid = grids[0];
    // Thirteen rows although only twelve were written: the reader keeps sheet positions and gives
    // the skipped row 9 back as an empty one. Grid index n is therefore sheet row n + 1.
    QCOMPARE(grid.size(), 13);
    QCOMPARE(grid[1], (QStringList{QStringLiteral("Κωδικός πελάτη"), QStringLiteral("C042")}));
    QCOMPARE(grid[4], (QStringList{QStringLiteral("Ημερομηνία"), QStringLiteral("05/03/2025 09:07")}));
    QVERIFY(grid[8].join(QString()).isEmpty());
    QCOMPARE(grid[9], (QStringList{QStringLiteral("Κωδικός"), QStringLiteral("Όνομα"), QStringLiteral("Τεμάχια"),
                                   QStringLiteral("Κιβώτια"), QStringLiteral("Τεμ/κιβ"),
                                   QStringLiteral("Κείμενο email")}));
    QCOMPARE(grid[10], (QStringList{QStringLiteral("00123"), QStringLiteral("Γάλα 1L"), QStringLiteral("12"),
                                    QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("γάλα 12 τεμ")}));
    // Cells that exist only for their style read back as empty strings, so the highlight does not
    // change the data or shift the later columns.
    QCOMPARE(grid[11], (QStringList{QStringLiteral("B7"), QStringLiteral("Φέτα"), QString(), QStringLiteral("3"),
                                    QString(), QStringLiteral("φετα 3 κιβ")}));

    const QJsonObject sheet = sheetJsSheet(bytes);
    QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("Παραγγελία"));
    QCOMPARE(sheet[QStringLiteral("merges")].toArray(), QJsonArray{QStringLiteral("A1:F1")});
    // One width for each of the six columns, in column order. The item name and the email text get
    // the widest ones.
    QCOMPARE(sheet[QStringLiteral("widths")].toArray(), (QJsonArray{16, 50, 10, 10, 9, 70}));
    QCOMPARE(sheet[QStringLiteral("heights")].toObject()[QStringLiteral("1")].toDouble(), 24.0);
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("A1"))[QStringLiteral("v")].toString(),
             QStringLiteral("Παραγγελία Τρίτης"));
    const QJsonObject code = sheetJsCell(sheet, QStringLiteral("A11"));
    // A text type is what keeps the leading zeros: as a number, 00123 would come back as 123.
    QCOMPARE(code[QStringLiteral("t")].toString(), QStringLiteral("s"));
    QCOMPARE(code[QStringLiteral("v")].toString(), QStringLiteral("00123"));
    const QJsonObject boxes = sheetJsCell(sheet, QStringLiteral("D12"));
    QCOMPARE(boxes[QStringLiteral("t")].toString(), QStringLiteral("n"));
    QCOMPARE(boxes[QStringLiteral("v")].toDouble(), 3.0);
    // The styles part stores colours with a leading alpha byte, as in FFFFF2A8. Comparing only the
    // end makes the check independent of whether the reader returns that byte.
    QVERIFY(boxes[QStringLiteral("fill")].toString().endsWith(QStringLiteral("FFF2A8")));
    QVERIFY(sheetJsCell(sheet, QStringLiteral("F12"))[QStringLiteral("fill")].toString().endsWith(
        QStringLiteral("FFF2A8")));
    QVERIFY(sheetJsCell(sheet, QStringLiteral("A10"))[QStringLiteral("fill")].toString().endsWith(
        QStringLiteral("D9E1F2")));
    QVERIFY(sheetJsCell(sheet, QStringLiteral("A11"))[QStringLiteral("fill")].isNull());
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("C13"))[QStringLiteral("v")].toDouble(), 2.5);
}

void TestOrderWorkbook::generalLayoutWithoutSubject()
{
    // An empty delivery adds no pair, so there are seven detail rows, row 8 is skipped and the
    // headers land in row 9. The subject of three spaces counts as missing once trimmed and gets
    // the placeholder title.
    const QList<OrderDetail> details = orderInfo({}, {}, messageDate, {}, {}, {}, {}, QStringLiteral("   "));
    const QByteArray bytes = buildOrderXlsx(details, {});
    const test_support::RawSheet raw = test_support::rawSheetOf(bytes);
    QCOMPARE(raw.cells.value(QStringLiteral("A1")), text(QStringLiteral("(χωρίς θέμα)"), 5));
    QCOMPARE(raw.merges, QStringList{QStringLiteral("A1:F1")});
    // Empty values write no cell; headers follow one unwritten row.
    QVERIFY(!raw.cells.contains(QStringLiteral("B2")));
    // With no order lines the header row is still written and is the last one.
    QCOMPARE(raw.rows.last(), QStringLiteral("9"));
    const QJsonObject sheet = sheetJsSheet(bytes);
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("A1"))[QStringLiteral("v")].toString(), QStringLiteral("(χωρίς θέμα)"));
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("A9"))[QStringLiteral("v")].toString(), QStringLiteral("Κωδικός"));

    // Without a leading subject there is no title and no merge.
    const QByteArray plain = buildOrderXlsx({{QStringLiteral("Πελάτης"), QStringLiteral("Χ")}}, {});
    const test_support::RawSheet untitled = test_support::rawSheetOf(plain);
    QCOMPARE(untitled.cells.value(QStringLiteral("A1")), text(QStringLiteral("Πελάτης"), 1));
    QVERIFY(untitled.merges.isEmpty());
    QVERIFY(untitled.heights.isEmpty());
}

// Six deflated parts in a fixed order, each well-formed XML.
void TestOrderWorkbook::packageParts()
{
    const QByteArray bytes = platform::buildTableXlsx(QStringLiteral("Είδη"), {QStringLiteral("Κωδικός")},
                                            {{QStringLiteral("1")}});
    const QList<test_support::ZipEntry> entries = test_support::zipEntriesOf(bytes);
    QStringList names;
    for (const test_support::ZipEntry &entry : entries) {
        names.append(entry.name);
        QVERIFY2(entry.deflated, qPrintable(entry.name));
        QVERIFY2(entry.bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"),
                 qPrintable(entry.name));
        // Reads the part to its end. An XML error also makes atEnd() true, so the loop stops on
        // broken input and the reason is reported below.
        QXmlStreamReader reader(entry.bytes);
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY2(!reader.hasError(), qPrintable(entry.name + QLatin1Char(' ') + reader.errorString()));
    }
    // The order of the parts is checked as well as their names, and the lookup of the styles by
    // index 4 below depends on it.
    QCOMPARE(names, (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                 QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                                 QStringLiteral("xl/styles.xml"), QStringLiteral("xl/worksheets/sheet1.xml")}));
    const QByteArray styles = entries[4].bytes;
    // Seven cell formats allow the style numbers 0 to 6. Cells refer to a format by its position,
    // so a new one must go at the end, or the existing numbers would point to another look.
    QVERIFY(styles.contains("<cellXfs count=\"7\">"));
    QVERIFY(styles.contains("<fgColor rgb=\"FFFFF2A8\"/>"));
    QVERIFY(styles.contains("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"3\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
                            "applyFill=\"1\"/>"));
}

// SoftOne columns: the date as dd/MM/yyyy, pieces from the line or its
// quantity text, details by key.
void TestOrderWorkbook::erpValues()
{
    const ErpDetails details = {{QStringLiteral("date"), QStringLiteral("2025-03-05T09:07:00.000")},
                                {QStringLiteral("customerCode"), QStringLiteral("C042")},
                                {QStringLiteral("orderNo"), QStringLiteral("77")},
                                {QStringLiteral("note"), QStringLiteral("Παραγγελία")}};
    // Three ways to the pieces column. The first line has 24 pieces, which win over its quantity
    // text of 2. The second has no pieces, so its text 2,5 is parsed with a decimal comma to 2.5.
    // The third has a word for a quantity, which is no number, so its pieces stay empty.
    const QList<Row> lines = {
        line(QStringLiteral("100"), QStringLiteral("Γάλα"), QStringLiteral("ΤΕΜ"), 100, 24, 2, 12, {}, QStringLiteral("2")),
        line(QStringLiteral("200"), QStringLiteral("Φέτα"), QStringLiteral("ΚΙΒ"), 80, std::nullopt, std::nullopt,
             std::nullopt, {}, QStringLiteral("2,5")),
        line(QStringLiteral("300"), QStringLiteral("Ελιές"), QStringLiteral("ΤΕΜ"), 80, std::nullopt, std::nullopt,
             std::nullopt, {}, QStringLiteral("δύο")),
    };
    // The columns come to A to F from softone, G to J from custom and K added by hand. No detail
    // is given for afm and salesName, which shows that a column without a value keeps its header
    // and leaves its cells empty. The headers are all different, as the lookups by header below
    // need.
    QList<ErpColumn> columns = erpColumns(QStringLiteral("softone"), {});
    columns += erpColumns(QStringLiteral("custom"), {QStringLiteral("qty"), QStringLiteral("unit"),
                                                     QStringLiteral("boxes"), QStringLiteral("afm")});
    columns.append({QStringLiteral("salesName"), QStringLiteral("Πωλητής")});
    const QByteArray bytes = buildErpXlsx(columns, details, lines);

    const platform::Sheet sheet = platform::readXlsx(bytes);
    QCOMPARE(sheet.columns, (QStringList{QStringLiteral("Ημερομηνία"), QStringLiteral("Κωδ. συναλλασσόμενου"),
                                         QStringLiteral("Κωδ. είδους"), QStringLiteral("Ποσότητα"),
                                         QStringLiteral("Αρ. παραγγελίας"), QStringLiteral("Σχόλια"),
                                         QStringLiteral("Ποσότητα όπως γράφτηκε"), QStringLiteral("Μονάδα"),
                                         QStringLiteral("Κιβώτια"), QStringLiteral("ΑΦΜ"), QStringLiteral("Πωλητής")}));
    QCOMPARE(sheet.rows.size(), 3);
    QCOMPARE(sheet.cell(0, QStringLiteral("Ημερομηνία")), QStringLiteral("05/03/2025"));
    QCOMPARE(sheet.cell(0, QStringLiteral("Κωδ. συναλλασσόμενου")), QStringLiteral("C042"));
    QCOMPARE(sheet.cell(0, QStringLiteral("Ποσότητα")), QStringLiteral("24"));
    QCOMPARE(sheet.cell(0, QStringLiteral("Κιβώτια")), QStringLiteral("2"));
    QCOMPARE(sheet.cell(1, QStringLiteral("Ποσότητα")), QStringLiteral("2.5"));
    QCOMPARE(sheet.cell(2, QStringLiteral("Ποσότητα")), QString());
    QCOMPARE(sheet.cell(2, QStringLiteral("Ποσότητα όπως γράφτηκε")), QStringLiteral("δύο"));
    // Order details are repeated on each line of the import table, so the third line has the same
    // note as the others would.
    QCOMPARE(sheet.cell(2, QStringLiteral("Σχόλια")), QStringLiteral("Παραγγελία"));
    QCOMPARE(sheet.cell(2, QStringLiteral("ΑΦΜ")), QString());

    const test_support::RawSheet raw = test_support::rawSheetOf(bytes);
    QCOMPARE(raw.cells.value(QStringLiteral("A1")), text(QStringLiteral("Ημερομηνία"), 2));
    // The date is written as text, not as a date number, so a reader shows it as dd/MM/yyyy
    // whatever its regional settings.
    QCOMPARE(raw.cells.value(QStringLiteral("A2")), text(QStringLiteral("05/03/2025")));
    QCOMPARE(raw.cells.value(QStringLiteral("C2")), text(QStringLiteral("100")));
    QCOMPARE(raw.cells.value(QStringLiteral("D3")), number(QStringLiteral("2.5")));
    // The written quantity is a number when its text can be parsed, 2,5 giving 2.5, and stays a
    // text when it cannot, so the customer's wording is not lost even though the pieces cell D4 is
    // missing.
    QCOMPARE(raw.cells.value(QStringLiteral("G3")), number(QStringLiteral("2.5")));
    QCOMPARE(raw.cells.value(QStringLiteral("G4")), text(QStringLiteral("δύο")));
    QVERIFY(!raw.cells.contains(QStringLiteral("D4")));
    QVERIFY(!raw.cells.contains(QStringLiteral("K2")));
    // The import layout has no title row: the headers are in row 1 and the data starts in row 2.
    QVERIFY(raw.merges.isEmpty());

    const QJsonObject js = sheetJsSheet(bytes);
    QCOMPARE(sheetJsCell(js, QStringLiteral("D3"))[QStringLiteral("v")].toDouble(), 2.5);
    QCOMPARE(sheetJsCell(js, QStringLiteral("C2"))[QStringLiteral("t")].toString(), QStringLiteral("s"));
    QCOMPARE(sheetJsCell(js, QStringLiteral("H3"))[QStringLiteral("v")].toString(), QStringLiteral("ΚΙΒ"));
}

void TestOrderWorkbook::erpDateFallsBackToToday()
{
    const QList<ErpColumn> columns = erpColumns(QStringLiteral("custom"), {QStringLiteral("date")});
    // One line with default values is enough, but it is needed: the date is written per line, so
    // without any line there would be no date cell to read.
    const QList<Row> lines = {Row()};
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // A missing date and one that cannot be parsed are treated alike.
    for (const QString &date : {QString(), QStringLiteral("5 March")}) {
        const platform::Sheet sheet = platform::readXlsx(buildErpXlsx(columns, {{QStringLiteral("date"), date}}, lines));
        QCOMPARE(sheet.cell(0, QStringLiteral("Ημερομηνία")), today);
    }
}

// Thirty columns (letters past Z), Greek texts, numbers and the highlighted
// lines of the general layout, the same through both readers.
void TestOrderWorkbook::thirtyColumnCustomLayout()
{
    const QStringList keys = {QStringLiteral("date"), QStringLiteral("customerCode"), QStringLiteral("customer"),
                              QStringLiteral("afm"), QStringLiteral("orderNo"), QStringLiteral("delivery"),
                              QStringLiteral("itemCode"), QStringLiteral("itemName"), QStringLiteral("pieces"),
                              QStringLiteral("boxes"), QStringLiteral("qty"), QStringLiteral("unit"),
                              QStringLiteral("salesName"), QStringLiteral("note")};
    // Fourteen keys twice plus the first two again make 30 columns, A to AD. A column at index i
    // past 13 therefore repeats the key at i - 14 or, for the last two, at i - 28.
    const QStringList thirty = keys + keys + keys.mid(0, 2);
    const QList<ErpColumn> columns = erpColumns(QStringLiteral("custom"), thirty);
    QCOMPARE(columns.size(), 30);
    const ErpDetails details = {{QStringLiteral("date"), QStringLiteral("2025-03-05T09:07:00")},
                                {QStringLiteral("customerCode"), QStringLiteral("Π-01")},
                                {QStringLiteral("customer"), QStringLiteral("Ψαράς & Υιοί Ο.Ε.")},
                                {QStringLiteral("afm"), QStringLiteral("099999999")},
                                {QStringLiteral("orderNo"), QStringLiteral("Α/17")},
                                {QStringLiteral("delivery"), QStringLiteral("11/03/2025")},
                                {QStringLiteral("salesName"), QStringLiteral("Ελένη")},
                                {QStringLiteral("note"), QStringLiteral("Επείγον <σήμερα>")}};
    const QList<Row> lines = {
        line(QStringLiteral("0042"), QStringLiteral("Ελαιόλαδο «Κρήτη» 5L"), QStringLiteral("ΚΙΒ"), 60, 8, 2, 4,
             QStringLiteral("λάδι 2 κιβ"), QStringLiteral("2")),
        line(QStringLiteral("0043"), QStringLiteral("Τυρί γραβιέρα"), QStringLiteral("ΤΕΜ"), 99, 1.25, std::nullopt,
             std::nullopt, QStringLiteral("γραβιέρα 1,25"), QStringLiteral("1,25")),
    };
    const QByteArray bytes = buildErpXlsx(columns, details, lines);

    // Headers repeat here, so a lookup by header would be ambiguous; the cells are found by
    // position instead.
    const QList<platform::Grid> grids = platform::readXlsxGrids(bytes);
    QCOMPARE(grids.size(), 1);
    const platform::Grid &grid = grids[0];
    QCOMPARE(grid.size(), 3);
    QCOMPARE(grid[0].size(), 30);
    QCOMPARE(grid[0][28], QStringLiteral("Ημερομηνία"));
    QCOMPARE(grid[0][29], QStringLiteral("Κωδικός πελάτη"));

    const QJsonObject sheet = sheetJsSheet(bytes);
    QCOMPARE(sheet[QStringLiteral("widths")].toArray().size(), 30);
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                 QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"),
                                 QStringLiteral("I"), QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("L"),
                                 QStringLiteral("M"), QStringLiteral("N"), QStringLiteral("O"), QStringLiteral("P"),
                                 QStringLiteral("Q"), QStringLiteral("R"), QStringLiteral("S"), QStringLiteral("T"),
                                 QStringLiteral("U"), QStringLiteral("V"), QStringLiteral("W"), QStringLiteral("X"),
                                 QStringLiteral("Y"), QStringLiteral("Z"), QStringLiteral("AA"), QStringLiteral("AB"),
                                 QStringLiteral("AC"), QStringLiteral("AD")};
    // Every cell the project's reader sees is where SheetJS sees it, with the same value.
    int compared = 0;
    for (int r = 0; r < grid.size(); ++r) {
        for (int c = 0; c < 30; ++c) {
            const QString ref = letters[c] + QString::number(r + 1);
            // value() gives an empty string past the end of a row, so a row that the reader
            // returned shorter than 30 cells is not indexed out of range.
            const QString value = grid[r].value(c);
            const QJsonValue js = cells[ref].toObject()[QStringLiteral("v")];
            // An empty value must mean that SheetJS has no cell there at all, not just an empty
            // one. Plain rows write nothing for a missing amount.
            if (value.isEmpty()) {
                QVERIFY2(!cells.contains(ref), qPrintable(ref));
                continue;
            }
            // SheetJS returns numbers as doubles while the project's reader returns text, so both
            // are brought to text first. The numbers used here are short enough for the default
            // precision of QString::number.
            const QString jsText = js.isDouble() ? QString::number(js.toDouble()) : js.toString();
            QVERIFY2(jsText == value, qPrintable(ref + QLatin1Char(' ') + jsText + QStringLiteral(" != ") + value));
            ++compared;
        }
    }
    // Counting guards against a loop that compares nothing. The headers and the first line fill
    // all 30 columns; the second line lacks boxes at indexes 9 and 23, which leaves 28.
    QCOMPARE(compared, 30 + 30 + 28); // the second line has no boxes, a column listed twice
    QCOMPARE(cells[QStringLiteral("AD2")].toObject()[QStringLiteral("v")].toString(), QStringLiteral("Π-01"));
    QCOMPARE(cells[QStringLiteral("AC3")].toObject()[QStringLiteral("v")].toString(), QStringLiteral("05/03/2025"));
    // W is index 22, and 22 - 14 = 8 is the pieces key, so this is the second copy of the pieces
    // in the second line.
    QCOMPARE(cells[QStringLiteral("W3")].toObject()[QStringLiteral("v")].toDouble(), 1.25);
    QCOMPARE(cells[QStringLiteral("AB1")].toObject()[QStringLiteral("fill")].toString().right(6),
             QStringLiteral("D9E1F2"));

    // The same lines in the general layout keep their highlight through SheetJS.
    const QByteArray general = buildOrderXlsx(
        orderInfo(QStringLiteral("Ψαράς & Υιοί Ο.Ε."), QStringLiteral("Π-01"), messageDate, {}, {}, {}, {},
                  QStringLiteral("Θέμα")),
        lines);
    const QJsonObject highlighted = sheetJsSheet(general);
    QCOMPARE(sheetJsCell(highlighted, QStringLiteral("B10"))[QStringLiteral("v")].toString(),
             QStringLiteral("Ελαιόλαδο «Κρήτη» 5L"));
    QCOMPARE(sheetJsCell(highlighted, QStringLiteral("B10"))[QStringLiteral("fill")].toString().right(6),
             QStringLiteral("FFF2A8"));
    QVERIFY(sheetJsCell(highlighted, QStringLiteral("B11"))[QStringLiteral("fill")].isNull());
    const platform::Grid generalGrid = platform::readXlsxGrids(general).value(0);
    QCOMPARE(generalGrid.value(9).value(1), QStringLiteral("Ελαιόλαδο «Κρήτη» 5L"));
    QCOMPARE(generalGrid.value(10).value(2), QStringLiteral("1.25"));
}

void TestOrderWorkbook::textIsEscaped_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("specials") << QStringLiteral("a < b & \"c\" > d") << QStringLiteral("a < b & \"c\" > d");
    QTest::newRow("form feed") << QStringLiteral("x\fy") << QStringLiteral("xy");
    // XML 1.0 allows no control characters below space except tab, line feed and carriage return,
    // not even escaped. They must be dropped before writing, while the tab between b and c has to
    // survive.
    QTest::newRow("controls") << (QStringLiteral("a") + QChar(0) + QChar(0x1F) + QStringLiteral("b\tc"))
                              << QStringLiteral("ab\tc");
    // A surrogate without its partner and U+FFFE cannot appear in XML either. The emoji row below
    // is the counterpart: a complete pair is valid and must not be dropped along with the lone
    // ones.
    QTest::newRow("lone surrogate and non-characters")
        << (QStringLiteral("a") + QChar(0xD800) + QChar(0xFFFE) + QStringLiteral("b")) << QStringLiteral("ab");
    QTest::newRow("emoji stays") << QStringLiteral("λάδι 🫒") << QStringLiteral("λάδι 🫒");
    // Unescaped, this text would close its own cell and open another. The number written next to
    // it in B2 would then no longer be found as expected.
    QTest::newRow("markup") << QStringLiteral("</t></is></c><c>") << QStringLiteral("</t></is></c><c>");
}

void TestOrderWorkbook::textIsEscaped()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    // The same text goes in as sheet name, header and cell, because the name is stored in the
    // workbook part and the others in the sheet part. The row is wider than the header list, and
    // its second value must still be written.
    const QByteArray bytes = platform::buildTableXlsx(written, {written}, {{written, 1.0}});
    const test_support::RawSheet raw = test_support::rawSheetOf(bytes);
    QVERIFY2(raw.failure.isEmpty(), qPrintable(raw.failure));
    QCOMPARE(raw.cells.value(QStringLiteral("A2")).value, read);
    QCOMPARE(raw.cells.value(QStringLiteral("B2")), number(QStringLiteral("1")));
    QCOMPARE(platform::readXlsxGrids(bytes).value(0).value(1).value(0), read);

    const test_support::SheetJsReading js = test_support::readWithSheetJs(bytes);
    // Checked before the first sheet is taken by index, since a failed reading need not contain
    // one.
    QVERIFY2(js.failure.isEmpty(), qPrintable(js.failure));
    const QJsonObject sheet = js.sheets[0].toObject();
    QCOMPARE(sheet[QStringLiteral("name")].toString(), read);
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("A1"))[QStringLiteral("v")].toString(), read);
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("A2"))[QStringLiteral("v")].toString(), read);
}

// Excel holds at most 32,767 characters in a cell: a longer text is cut to
// them and ends with "…"; a surrogate pair is never split.
void TestOrderWorkbook::longTextsAreCut_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    const qsizetype most = platform::maxCellText;
    QTest::newRow("at the limit") << QString(most, u'x') << QString(most, u'x');
    // The mark counts towards the limit: most + 1 characters become most - 1 of them plus the
    // mark, so the result is exactly at the limit.
    QTest::newRow("one past") << QString(most + 1, u'x') << QString(most - 1, u'x') + u'…';
    QTest::newRow("a note of 200,000") << QString(200000, u'ν') << QString(most - 1, u'ν') + u'…';
    // Each emoji takes two UTF-16 units, so the text is two units too long. Keeping most - 1 units
    // would end on the first half of the first emoji; that half is dropped as well, and the result
    // is one unit shorter than the limit.
    QTest::newRow("a pair at the cut") << QString(most - 2, u'x') + QStringLiteral("🫒🫒")
                                       << QString(most - 2, u'x') + u'…';
}

void TestOrderWorkbook::longTextsAreCut()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    const QByteArray bytes = platform::buildTableXlsx(QStringLiteral("Φύλλο"), {QStringLiteral("Σημειώσεις")}, {{written}});
    QCOMPARE(platform::readXlsxGrids(bytes).value(0).value(1).value(0), read);
    const test_support::SheetJsReading js = test_support::readWithSheetJs(bytes);
    QVERIFY2(js.failure.isEmpty(), qPrintable(js.failure));
    QCOMPARE(sheetJsCell(js.sheets[0].toObject(), QStringLiteral("A2"))[QStringLiteral("v")].toString(), read);
}

void TestOrderWorkbook::tableWidths_data()
{
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<double>>("widths");
    QTest::addColumn<QList<double>>("expected");
    // Without given widths the header length decides. The headers of 20 and 12 letters get four
    // more, 24 and 16, while those of 7 and 11 get 14. The last pair pins the step: 11 letters
    // give 14, not 15.
    QTest::newRow("defaults") << QStringList{QStringLiteral("Κωδικός"), QString(20, QChar(u'Α')),
                                             QString(12, QChar(u'Β')), QString(11, QChar(u'Γ'))}
                              << QList<double>() << QList<double>{14, 24, 16, 14};
    QTest::newRow("given") << QStringList{QStringLiteral("Κωδικός"), QStringLiteral("Είδος")}
                           << QList<double>{16, 46.5} << QList<double>{16, 46.5};
    // A given width is used as it is, even when it is below the default of 14. Columns past the
    // end of the list fall back to the default.
    QTest::newRow("fewer given") << QStringList{QStringLiteral("Κωδικός"), QStringLiteral("Είδος")}
                                 << QList<double>{9} << QList<double>{9, 14};
}

void TestOrderWorkbook::tableWidths()
{
    QFETCH(QStringList, headers);
    QFETCH(QList<double>, widths);
    QFETCH(QList<double>, expected);
    // The table has no rows, so the widths and headers must be written without relying on any
    // data.
    const QByteArray bytes = platform::buildTableXlsx(QStringLiteral("Πίνακας"), headers, {}, widths);
    const QJsonObject sheet = sheetJsSheet(bytes);
    QList<double> got;
    for (const QJsonValue width : sheet[QStringLiteral("widths")].toArray())
        got.append(width.toDouble());
    QCOMPARE(got, expected);
    QCOMPARE(platform::readXlsx(bytes).columns, headers);
}

void TestOrderWorkbook::tooManyRowsFail()
{
    // An Excel sheet holds 1,048,576 rows and the header takes one, so this many data rows is one
    // too many. With mid(1) there are 1,048,575, which together with the header just fit. The rows
    // are empty to keep the test light.
    const QList<QList<platform::CellValue>> rows(1048576, QList<platform::CellValue>{});
    QVERIFY_THROWS_EXCEPTION(platform::AppError, platform::buildTableXlsx(QStringLiteral("Πίνακας"), {QStringLiteral("A")}, rows));
    QVERIFY(!platform::buildTableXlsx(QStringLiteral("Πίνακας"), {QStringLiteral("A")}, rows.mid(1)).isEmpty());
}

// A table far longer than the text the writer deflates at once reads back
// whole and in order, through the project's reader and SheetJS.
void TestOrderWorkbook::manyRowsReadBack()
{
    const QStringList headers = {QStringLiteral("Κωδικός"), QStringLiteral("Είδος"), QStringLiteral("Τιμή"),
                                 QStringLiteral("Σημείωση")};
    QList<QList<platform::CellValue>> rows;
    platform::Grid expected = {headers};
    for (int i = 0; i < 20000; ++i) {
        const QString code = QString::number(i).rightJustified(6, QLatin1Char('0'));
        // Markup characters, Greek letters and an emoji in each name mix UTF-8 sequences of one to
        // four bytes, so a block boundary that split or lost a character would change some name.
        const QString name = QStringLiteral("Είδος <%1> & «ΑΕ» 🫒").arg(i);
        const QString note = i % 3 == 0 ? QStringLiteral("σημ. ") + QString::number(i) : QString();
        // Quarters are exact in binary, and the largest, 4999.75, has six significant digits,
        // which is what QString::number prints by default. The expected text is thus exact. Row 0
        // has the price 0, which is a value and must be written.
        rows.append({code, name, i / 4.0, note});
        expected.append({code, name, QString::number(i / 4.0)});
        // The reader's rows end at the last cell that exists, so a row without a note has three
        // entries and not a fourth empty one.
        if (!note.isEmpty())
            expected.last().append(note);
    }
    const QByteArray bytes = platform::buildTableXlsx(QStringLiteral("Είδη"), headers, rows);
    QCOMPARE(platform::readXlsxGrids(bytes), QList<platform::Grid>{expected});

    const QJsonObject sheet = sheetJsSheet(bytes);
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    // Four headers, three cells in each of the 20,000 rows, and a note for each multiple of 3 from
    // 0 to 19998, which makes 6,667.
    QCOMPARE(cells.size(), 4 + 20000 * 3 + 6667);
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("A20001"))[QStringLiteral("v")].toString(), QStringLiteral("019999"));
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("B20001"))[QStringLiteral("v")].toString(),
             QStringLiteral("Είδος <19999> & «ΑΕ» 🫒"));
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("C20001"))[QStringLiteral("v")].toDouble(), 4999.75);
    // Item i is in sheet row i + 2. The last item, 19999, is not a multiple of 3 and has no note,
    // so the last note is that of item 19998 in row 20000.
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("D20000"))[QStringLiteral("v")].toString(), QStringLiteral("σημ. 19998"));
    QCOMPARE(sheetJsCell(sheet, QStringLiteral("D1"))[QStringLiteral("fill")].toString().right(6), QStringLiteral("D9E1F2"));
}

// The test class is declared in a source file and not in a header, so the generated moc code has
// to be included after it; without that include the meta-object functions that Q_OBJECT declares
// would have no definition.
TESSARO_TEST_GUILESS_MAIN(TestOrderWorkbook)
#include "test_order_workbook.moc"
