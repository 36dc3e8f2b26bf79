#include "order_intake/engine/analysis.h"
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/customer_finding.h"
#include "order_intake/engine/matcher.h"
#include "order_intake/engine/store.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

const Catalog &catalog()
{
    static const Catalog items = Catalog::fromSheet(platform::Sheet{
        {u"Κωδικός"_s, u"Περιγραφή"_s},
        {{u"S100"_s, u"Σιρόπι φράουλα 700ml"_s}, {u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s},
         {u"S102"_s, u"Σιρόπι βανίλια 700ml"_s}, {u"L200"_s, u"Λικέρ καρύδα 700ml"_s},
         {u"W300"_s, u"Νερό φυσικό 500ml"_s}}});
    return items;
}

// code:qty:unit of every row
QStringList summary(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out.append(row.code + u':' + row.qty + u':' + row.unit);
    return out;
}

} // namespace

class AnalysisTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prepare_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bullets and reply marks") << QStringList{u"- 2 σιρόπια"_s, u"> 2 σιρόπια"_s, u" • x"_s}
                                                 << QStringList{u"2 σιρόπια"_s, u"2 σιρόπια"_s, u"x"_s};
        QTest::newRow("dots") << QStringList{u"2.Σιρόπι"_s, u"3...κούτες"_s, u"ΣΙΡ.ΒΑΝΙΛΙΑ 1.5"_s,
                                             u"www.site.gr"_s}
                              << QStringList{u"2 Σιρόπι"_s, u"3 κούτες"_s, u"ΣΙΡ ΒΑΝΙΛΙΑ 1.5"_s, u"www.site.gr"_s};
        QTest::newRow("cell with two unit lines")
            << QStringList{u"2 κιβ. σιρόπι\r\nΣημείωση\n3 κιβ. λικέρ"_s}
            << QStringList{u"2 κιβ. σιρόπι"_s, u"3 κιβ. λικέρ"_s};
        QTest::newRow("cell with one unit line") << QStringList{u"2 κιβ. σιρόπι\nΣημείωση"_s}
                                                 << QStringList{u"2 κιβ. σιρόπι\nΣημείωση"_s};
        QTest::newRow("numbered list") << QStringList{u"2 κιβ. σιρόπι βανίλια, 3 κιβ. σιρόπι καραμέλα."_s}
                                       << QStringList{u"2 κιβ. σιρόπι βανίλια"_s, u"3 κιβ. σιρόπι καραμέλα"_s};
        QTest::newRow("list continues a piece") << QStringList{u"2 κιβ σιρόπι, βανίλια; 3 λικέρ"_s}
                                                << QStringList{u"2 κιβ σιρόπι, βανίλια"_s, u"3 λικέρ"_s};
        QTest::newRow("not a numbered list") << QStringList{u"σιρόπι, βανίλια 2 κιβ."_s}
                                             << QStringList{u"σιρόπι, βανίλια 2 κιβ."_s};
        QTest::newRow("one numbered part, not the first") << QStringList{u"σιρόπι φράουλα, 2 κιβ. βανίλια"_s}
                                                           << QStringList{u"σιρόπι φράουλα, 2 κιβ. βανίλια"_s};
        QTest::newRow("blank lines stay") << QStringList{u"a"_s, u"  "_s, u"b"_s}
                                          << QStringList{u"a"_s, QString(), u"b"_s};
    }

    void prepare()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(prepareLines(lines), expected);
    }

    // A comma list of thousands of numbered items (one crafted line) gives at
    // most maxOrderLines order lines, the first ones.
    void prepareStopsAtTheOrderLineLimit()
    {
        QStringList parts;
        for (int i = 1; i <= 3 * int(maxOrderLines); ++i)
            parts.append(QString::number(i) + u" σιρόπι"_s);
        const QStringList prepared = prepareLines({parts.join(u", "_s), u"1 λικέρ"_s});
        QCOMPARE(prepared.size(), maxOrderLines);
        QCOMPARE(prepared.first(), u"1 σιρόπι"_s);
        QCOMPARE(prepared.last(), QString::number(maxOrderLines) + u" σιρόπι"_s);
    }

    void analyze_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QStringList() << QStringList();
        QTest::newRow("blank lines count when pairing")
            << QStringList{u"σιρόπι φράουλα"_s, u"σιρόπι καραμέλα"_s, u""_s, u"2"_s, u"5"_s, u"1"_s}
            << QStringList{u"S100:2:ΤΕΜ"_s, u"S101:5:ΤΕΜ"_s}; // the blank line takes the 1
        QTest::newRow("three lines, three quantities")
            << QStringList{u"σιρόπι φράουλα"_s, u"σιρόπι καραμέλα"_s, u"σιρόπι βανίλια"_s, u"2"_s, u"5"_s, u"1 κιβ"_s}
            << QStringList{u"S100:2:ΤΕΜ"_s, u"S101:5:ΤΕΜ"_s, u"S102:1:ΚΙΒ"_s};
        QTest::newRow("one line, two quantities") << QStringList{u"σιρόπι φράουλα"_s, u"2"_s, u"3"_s}
                                                  << QStringList{u"S100:2:ΤΕΜ"_s};
        QTest::newRow("same row twice") << QStringList{u"2 σιρόπι φράουλα"_s, u"σιρόπι φράουλα 2"_s}
                                        << QStringList{u"S100:2:ΤΕΜ"_s};
        QTest::newRow("different quantities") << QStringList{u"2 σιρόπι φράουλα"_s, u"σιρόπι φράουλα 3"_s}
                                              << QStringList{u"S100:2:ΤΕΜ"_s, u"S100:3:ΤΕΜ"_s};
        QTest::newRow("stock table skipped")
            << QStringList{u"Απόθεμα | Κωδικός | Περιγραφή"_s, u"S100 | σιρόπι φράουλα | 5"_s,
                           u"S101\tσιρόπι καραμέλα\t3"_s, u"σιρόπι βανίλια 4"_s}
            << QStringList{u"S102:4:ΤΕΜ"_s};
        QTest::newRow("return request") << QStringList{u"Αίτημα επιστροφής"_s, u"S100 | σιρόπι φράουλα | 5"_s}
                                        << QStringList();
        QTest::newRow("table with quantity and unit columns")
            << QStringList{u"Κωδικός | Περιγραφή | Ποσότητα | ΜΜ"_s, u"S100 | Σιρόπι φράουλα | 0 | τεμ"_s,
                           u"S101 | Σιρόπι καραμέλα | 3 | κιβ"_s, u"σιρόπι βανίλια 2"_s}
            << QStringList{u"S101:3:ΚΙΒ"_s, u"S102:2:ΤΕΜ"_s};
        QTest::newRow("header without a quantity column")
            << QStringList{u"Κωδικός | Περιγραφή"_s, u"S100 | σιρόπι φράουλα"_s} << QStringList{u"S100::ΤΕΜ"_s};
        QTest::newRow("heading gives hints") << QStringList{u"Σιρόπια:"_s, u"βανίλια 2"_s, u"καραμέλα 3"_s}
                                             << QStringList{u"S102:2:ΤΕΜ"_s, u"S101:3:ΤΕΜ"_s};
    }

    void analyze()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(summary(order_intake::analyze(lines, QString(), catalog(), Store(), QString())), expected);
    }

    // An order number is never read across a line break: a barcode under
    // «Παραγγελία:» stays the item code of its line.
    void barcodeUnderTheOrderKeyword()
    {
        const Catalog items = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Barcode"_s},
            {{u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"5201234567890"_s}}});
        const QStringList lines = {u"Παραγγελία:"_s, u"5201234567890 2 κιβ"_s};
        const QString orderNo = findOrderNo({u"Παραγγελία"_s, lines.join(u'\n')});
        QCOMPARE(orderNo, QString());
        const QList<Row> rows = order_intake::analyze(lines, QString(), items, Store(), orderNo);
        QCOMPARE(summary(rows), QStringList{u"S100:2:ΚΙΒ"_s});
        QCOMPARE(rows.first().how, howCode);
    }

    void rowsOfLine()
    {
        Row shortRow;
        shortRow.src = u"ab"_s;
        Row longRow;
        longRow.src = u" 2 Σιρόπι "_s;
        const QList<Row> rows{shortRow, longRow};
        QCOMPARE(order_intake::rowsOfLine(u"2.Σιρόπι φράουλα"_s, rows), QList<Row>{longRow});
        QCOMPARE(order_intake::rowsOfLine(u"ab"_s, rows), QList<Row>{shortRow});
        QCOMPARE(order_intake::rowsOfLine(u"abc"_s, rows), QList<Row>());
    }

    // Prepared once, the sources answer for every line as rowsOfLine does.
    void lineSourcesAgreeWithRowsOfLine()
    {
        QList<Row> rows;
        for (const QString &src : {u"ab"_s, u" 2 Σιρόπι "_s, u"Νερό 500ml 3 κιβ."_s, QString(), u"ab"_s}) {
            Row row;
            row.src = src;
            rows.append(row);
        }
        const LineSources sources(rows);
        for (const QString &line : {u"2.Σιρόπι φράουλα"_s, u"ab"_s, u" ab "_s, u"abc"_s, u"Νερό 500ml 3 κιβ."_s,
                                    u"Νερό 500ml 3 κιβ. και καλαμάκια"_s, u"Νερό"_s, QString(), u"  "_s}) {
            QVERIFY2(sources.gaveRows(line) == !order_intake::rowsOfLine(line, rows).isEmpty(), qPrintable(line));
        }
        QVERIFY(sources.gaveRows(u"ab"_s));
        QVERIFY(!sources.gaveRows(u"abc"_s));
        QVERIFY(!LineSources({}).gaveRows(QString()));
    }
};

TESSARO_TEST_GUILESS_MAIN(AnalysisTest)
#include "test_analysis.moc"
