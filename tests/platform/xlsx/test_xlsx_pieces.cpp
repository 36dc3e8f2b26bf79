// Parsing large parts in pieces must give exactly what parsing them whole gives:
// the same grids, or the same failure.
#include "platform/errors/format_error.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QRandomGenerator>
#include <QTest>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::XlsxBuilder;

namespace {

struct Outcome
{
    QList<platform::Grid> grids;
    QString failure;
    int partsInPieces = 0;
};

Outcome read(const QByteArray &workbook, qsizetype pieceBytes)
{
    Outcome outcome;
    try {
        const platform::xlsx_detail::GridsRead read = platform::xlsx_detail::readXlsxGrids(workbook, pieceBytes);
        outcome.grids = read.grids;
        outcome.partsInPieces = read.partsInPieces;
    } catch (const platform::FormatError &error) {
        outcome.failure = error.message();
    }
    return outcome;
}

// A workbook whose only sheet part and shared strings part are given as written.
QByteArray withParts(const QByteArray &sheet, const QByteArray &strings)
{
    return XlsxBuilder()
        .addSheetXml(u"S"_s, {})
        .setPart(u"xl/worksheets/sheet1.xml"_s, sheet)
        .setPart(u"xl/sharedStrings.xml"_s, strings)
        .build();
}

const QByteArray ns = test_support::xlsx_ns::spreadsheetMl;

QByteArray strings(int count, const QByteArray &prefix = {})
{
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += "<" + prefix + "si><" + prefix + "t>Είδος " + QByteArray::number(i) + "</" + prefix + "t></" + prefix
            + "si>";
    return "<" + prefix + "sst xmlns" + (prefix.isEmpty() ? "" : ":" + prefix.chopped(1)) + "=\"" + ns + "\">" + body
        + "</" + prefix + "sst>";
}

// Rows of shared strings, numbers, inline strings and booleans; rows 3k+2 have
// no number, rows 5k skip one, and the fourth cell of each row is given twice.
QByteArray rows(int count, const QByteArray &prefix = {})
{
    QByteArray data;
    int number = 0;
    for (int i = 0; i < count; ++i) {
        number += i % 5 == 0 ? 2 : 1;
        const QByteArray n = QByteArray::number(number);
        data += "<" + prefix + "row" + (i % 3 == 2 ? QByteArray() : " r=\"" + n + "\"") + ">";
        data += "<" + prefix + "c r=\"A" + n + "\" t=\"s\"><" + prefix + "v>" + QByteArray::number(i % 40) + "</"
            + prefix + "v></" + prefix + "c>";
        data += "<" + prefix + "c t=\"n\"><" + prefix + "v>" + QByteArray::number(i) + ".50</" + prefix + "v></"
            + prefix + "c>";
        data += "<" + prefix + "c r=\"D" + n + "\" t=\"inlineStr\"><" + prefix + "is><" + prefix + "t>x" + n + "</"
            + prefix + "t></" + prefix + "is></" + prefix + "c>";
        data += "<" + prefix + "c r=\"D" + n + "\" t=\"b\"><" + prefix + "v>1</" + prefix + "v></" + prefix + "c>";
        data += "</" + prefix + "row>\n";
    }
    return data;
}

QByteArray worksheet(const QByteArray &sheetData, const QByteArray &prefix = {}, const QByteArray &after = {})
{
    return "<" + prefix + "worksheet xmlns" + (prefix.isEmpty() ? "" : ":" + prefix.chopped(1)) + "=\"" + ns + "\"><"
        + prefix + "sheetData>" + sheetData + "</" + prefix + "sheetData>" + after + "</" + prefix + "worksheet>";
}

} // namespace

class XlsxPiecesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsWhole_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<int>("partsInPieces"); // with the smallest pieces; 0 when the read fails

        QList<QVariantList> items = {{u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s}};
        for (int i = 0; i < 300; ++i)
            items.append({u"ITM-%1"_s.arg(i), u"ΣΙΡΟΠΙ & <ΒΑΝΙΛΙΑ> %1"_s.arg(i), i % 7 != 0, i % 4 ? QVariant(12) : QVariant()});
        QTest::newRow("item sheet") << XlsxBuilder().addSheet(u"Είδη"_s, items).addSheet(u"Β"_s, items).build() << 3;
        QTest::newRow("numbering, skips, replaced cells")
            << withParts(worksheet(rows(200)), strings(40)) << 2;
        QTest::newRow("prefixed names") << withParts(worksheet(rows(200, "x:"), "x:"), strings(40, "x:")) << 2;
        QTest::newRow("namespaces declared on the container")
            << withParts("<worksheet><sheetData xmlns=\"" + ns + "\" xmlns:q=\"a&amp;b\t\">" + rows(100)
                             + "<row><c q:r=\"1\"/></row></sheetData></worksheet>",
                         strings(40))
            << 2;
        QTest::newRow("same namespace twice: duplicate attributes")
            << withParts("<worksheet xmlns:a=\"u\" xmlns:b=\"u\"><sheetData>" + rows(100)
                             + "<row><c a:t=\"1\" b:t=\"2\"/></row></sheetData></worksheet>",
                         strings(40))
            << 0;
        QTest::newRow("unbound prefix in the content")
            << withParts(worksheet(rows(100) + "<row><y:c/></row>" + rows(50)), strings(40)) << 0;
        QTest::newRow("comment in the content")
            << withParts(worksheet(rows(100) + "<!-- <row r=\"9\"> -->" + rows(50)), strings(40)) << 1;
        QTest::newRow("CDATA in the content")
            << withParts(worksheet(rows(100) + "<row><c t=\"str\"><v><![CDATA[<row>]]></v></c></row>" + rows(50)),
                         strings(40))
            << 1;
        QTest::newRow("processing instruction in the content")
            << withParts(worksheet(rows(100) + "<?pi <row ?>" + rows(50)), strings(40)) << 1;
        QTest::newRow("document type with a default attribute")
            << withParts("<!DOCTYPE worksheet [<!ATTLIST c t CDATA \"b\">]>" + worksheet(rows(100)), strings(40)) << 1;
        QTest::newRow("entity from the document type")
            << withParts("<!DOCTYPE worksheet [<!ENTITY e \"7\">]>" + worksheet(rows(100) + "<row><c><v>&e;</v></c></row>"),
                         strings(40))
            << 1;
        QTest::newRow("rows outside the container")
            << withParts(worksheet(rows(100), {}, "<extLst><row r=\"2\"><c><v>1</v></c></row></extLst>"), strings(40))
            << 1;
        QTest::newRow("rows nested in other elements")
            << withParts(worksheet("<group>" + rows(100) + "</group>" + rows(20)), strings(40)) << 1;
        QTest::newRow("row inside a row")
            << withParts(worksheet(rows(50) + "<row r=\"300\"><c><v>1</v></c><row r=\"2\"/><c><v>2</v></c></row>"
                                   + rows(50)),
                         strings(40))
            << 1;
        QTest::newRow("two containers")
            << withParts(worksheet(rows(100)) .replace("</worksheet>", "<sheetData>" + rows(10) + "</sheetData></worksheet>"),
                         strings(40))
            << 1;
        QTest::newRow("empty container") << withParts(worksheet({}) + QByteArray(4000, ' '), strings(40)) << 1;
        QTest::newRow("malformed late") << withParts(worksheet(rows(100) + "<row><c></row>" + rows(10)), strings(40))
                                        << 0;
        QTest::newRow("row past the last one late")
            << withParts(worksheet(rows(100) + "<row r=\"1048577\"/>" + rows(10)), strings(40)) << 0;
        QTest::newRow("rows run past the last one")
            << withParts(worksheet(rows(100) + "<row r=\"1048570\"/>" + rows(10)), strings(40)) << 0;
        QTest::newRow("string index past the strings late")
            << withParts(worksheet(rows(100) + "<row><c t=\"s\"><v>40</v></c></row>"), strings(40)) << 0;
        QTest::newRow("negative string index late")
            << withParts(worksheet(rows(100) + "<row><c t=\"s\"><v>-1</v></c></row>"), strings(40)) << 0;
        QTest::newRow("malformed strings late")
            << withParts(worksheet(rows(100)), strings(40).replace("</sst>", "<si></sst>")) << 0;
        QTest::newRow("too many cells")
            << withParts(worksheet(rows(10) + "<row r=\"1000000\"/>" + QByteArray("<row><c r=\"XFD1\"/></row>").repeated(200)),
                         strings(40))
            << 0;
        QTest::newRow("container in a comment first")
            << withParts("<!-- <sheetData> -->" + worksheet(rows(100)), strings(40)) << 1;
        QTest::newRow("container tag with a quoted >")
            << withParts(worksheet(rows(100)).replace("<sheetData>", "<sheetData a=\"/>\">"), strings(40)) << 2;
    }

    void sameAsWhole()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(int, partsInPieces);
        const Outcome whole = read(workbook, 0);
        QCOMPARE(whole.partsInPieces, 0);
        for (const qsizetype pieceBytes : {1, 50, 333, 4000}) {
            const Outcome pieces = read(workbook, pieceBytes);
            QCOMPARE(pieces.failure, whole.failure);
            QCOMPARE(pieces.grids, whole.grids);
            if (pieceBytes == 1)
                QCOMPARE(pieces.partsInPieces, partsInPieces);
        }
    }

    // Generated sheets, cut and mutated at random, read in pieces of random size.
    void randomSameAsWhole()
    {
        QRandomGenerator random(20261217);
        const QByteArrayList inserts = {"<!--", "-->", "<?p?>", "<row>", "</row>", "<row r=\"7\">", "<c>", "</c>",
                                        "<v>", "</v>", "<![CDATA[", "]]>", "&amp;", "&bad;", "\xff", "<x:row>",
                                        "xmlns:x=\"u\"", " r=\"B3\"", " t=\"s\"", "</sheetData>", "<sheetData>"};
        int splitReads = 0;
        for (int round = 0; round < 400; ++round) {
            const int count = 1 + int(random.bounded(120));
            QByteArray sheet = worksheet(rows(count, round % 4 == 0 ? "x:" : ""), round % 4 == 0 ? "x:" : "");
            QByteArray sst = strings(40 + int(random.bounded(20)));
            const int mutations = round % 3 == 0 ? 0 : int(random.bounded(4));
            for (int m = 0; m < mutations; ++m) {
                QByteArray &part = random.bounded(4) == 0 ? sst : sheet;
                const qsizetype at = random.bounded(int(part.size()));
                switch (random.bounded(3)) {
                case 0:
                    part.insert(at, inserts.at(random.bounded(int(inserts.size()))));
                    break;
                case 1:
                    part.remove(at, 1 + random.bounded(8));
                    break;
                default:
                    part[at] = char(random.bounded(256));
                    break;
                }
            }
            const QByteArray workbook = withParts(sheet, sst);
            const Outcome whole = read(workbook, 0);
            const Outcome pieces = read(workbook, 1 + random.bounded(600));
            splitReads += pieces.partsInPieces > 0 ? 1 : 0;
            if (pieces.failure != whole.failure || pieces.grids != whole.grids)
                QFAIL(qPrintable(u"round %1 differs: %2 / %3"_s.arg(round).arg(pieces.failure, whole.failure)));
        }
        QVERIFY(splitReads > 200);
    }
};

TESSARO_TEST_GUILESS_MAIN(XlsxPiecesTest)
#include "test_xlsx_pieces.moc"
