#include "platform/errors/format_error.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QTest>
#include <QtEndian>

#include <functional>

#include <zlib.h>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::XlsxBuilder;

namespace {


// A workbook of one sheet whose <sheetData> holds the XML.
QByteArray oneSheet(const QByteArray &sheetData)
{
    return XlsxBuilder().addSheetXml(u"Φύλλο1"_s, sheetData).build();
}

platform::Grid firstGrid(const QByteArray &workbook)
{
    const QList<platform::Grid> grids = platform::readXlsxGrids(workbook);
    return grids.isEmpty() ? platform::Grid() : grids.first();
}

// The message of the FormatError the call throws, or "" when it throws none.
QString failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::FormatError &error) {
        return error.message();
    }
    return QString();
}

// Cell styles 0-9: general, built-in date 14, "[h]:mm", "0.00", quoted "day",
// escaped "\d", built-in 22, "yyyy-mm-dd", no format id, a format id that is no
// number. The date format in cellStyleXfs and the second cellXfs must not count.
const QByteArray styles = test_support::xmlPart(
    "<styleSheet xmlns=\"" + test_support::xlsx_ns::spreadsheetMl + "\"><numFmts count=\"5\">"
    "<numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"0.00\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"&quot;day&quot; 0\"/>"
    "<numFmt numFmtId=\"167\" formatCode=\"\\d0\"/>"
    "<numFmt numFmtId=\"168\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs count=\"10\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"22\"/><xf numFmtId=\"168\"/><xf/>"
    "<xf numFmtId=\"x\"/></cellXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"14\"/></cellXfs></styleSheet>");

// Which readers fail on a bad input.
constexpr int Grids = 1;
constexpr int Table = 2;
constexpr int Both = Grids | Table;

const QString tooBig = u"Το αρχείο Excel είναι πολύ μεγάλο για ανάγνωση."_s;
const QString beyondLimits = u"Το φύλλο του αρχείου Excel ξεπερνά τις 1.048.576 γραμμές ή τις 16.384 στήλες."_s;

} // namespace

class XlsxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstSheetAsTable()
    {
        const QByteArray workbook = XlsxBuilder()
                                        .addSheet(u"Είδη"_s,
                                                  {{u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s},
                                                   {u"A-1"_s, u"Φέτα ΠΟΠ 400γρ"_s, true, 12},
                                                   {u"B-2"_s, u"Νερό 500ml"_s, false, 2.5},
                                                   {u"C-3"_s}})
                                        .addSheet(u"Άλλο"_s, {{u"not read"_s}})
                                        .build();
        const platform::Sheet sheet = platform::readXlsx(workbook);
        QCOMPARE(sheet.columns, QStringList({u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s}));
        QCOMPARE(sheet.rows.size(), 3);
        QCOMPARE(sheet.rows[0], (QStringList{u"A-1"_s, u"Φέτα ΠΟΠ 400γρ"_s, u"True"_s, u"12"_s}));
        QCOMPARE(sheet.cell(1, u"Ενεργό"_s), u"False"_s);
        QCOMPARE(sheet.cell(1, u"Τεμ/Κιβώτιο"_s), u"2.5"_s);
        QCOMPARE(sheet.rows[2], QStringList{u"C-3"_s});
        QCOMPARE(sheet.cell(2, u"Τεμ/Κιβώτιο"_s), QString()); // past the row's last cell
        QCOMPARE(sheet.cell(2, u"Τιμή"_s), QString());        // no such column
        QCOMPARE(sheet.cell(3, u"Κωδικός"_s), QString());     // no such row
    }

    void columnNames_data()
    {
        QTest::addColumn<QVariantList>("header");
        QTest::addColumn<QVariantList>("data");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("empty and repeated")
            << QVariantList{u"Κωδικός"_s, QVariant(), u"Κωδικός"_s, u"Τιμή"_s} << QVariantList{1, 2, 3, 4}
            << QStringList{u"Κωδικός"_s, u"Unnamed: 1"_s, u"Κωδικός.1"_s, u"Τιμή"_s};
        QTest::newRow("suffix already taken")
            << QVariantList{u"A"_s, u"A.1"_s, u"A"_s, u"A"_s} << QVariantList{1}
            << QStringList{u"A"_s, u"A.1"_s, u"A.2"_s, u"A.3"_s};
        QTest::newRow("empty text is unnamed")
            << QVariantList{u""_s, u"B"_s} << QVariantList{1, 2} << QStringList{u"Unnamed: 0"_s, u"B"_s};
        QTest::newRow("unnamed written out")
            << QVariantList{u"Unnamed: 1"_s} << QVariantList{1, 2}
            << QStringList{u"Unnamed: 1"_s, u"Unnamed: 1.1"_s};
        QTest::newRow("data longer than header")
            << QVariantList{u"A"_s} << QVariantList{1, 2, 3}
            << QStringList{u"A"_s, u"Unnamed: 1"_s, u"Unnamed: 2"_s};
        QTest::newRow("not trimmed, numbers as text")
            << QVariantList{u" Code "_s, 2024} << QVariantList{1} << QStringList{u" Code "_s, u"2024"_s};
    }

    void columnNames()
    {
        QFETCH(QVariantList, header);
        QFETCH(QVariantList, data);
        QFETCH(QStringList, columns);
        const platform::Sheet sheet = platform::readXlsx(XlsxBuilder().addSheet(u"S"_s, {header, data}).build());
        QCOMPARE(sheet.columns, columns);
        QCOMPARE(sheet.rows.size(), 1);
        QCOMPARE(sheet.cell(0, columns.first()), u"1"_s);
    }

    // One long shared string in every cell of the header: each repeat would be a
    // suffixed copy of its own, so a header text past 1,024 characters is refused.
    void longHeaderTexts_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("message");
        const QString tooLong = u"Το αρχείο Excel έχει επικεφαλίδα στήλης μεγαλύτερη από 1.024 χαρακτήρες."_s;
        QTest::newRow("at the bound") << 1024 << 300 << QString();
        QTest::newRow("past the bound") << 1025 << 2 << tooLong;
        QTest::newRow("a million characters in every column") << 1000000 << 16384 << tooLong;
    }

    void longHeaderTexts()
    {
        QFETCH(int, length);
        QFETCH(int, cells);
        QFETCH(QString, message);
        XlsxBuilder builder;
        const QString text(length, u'Κ');
        const QByteArray index = QByteArray::number(builder.sharedString(text));
        QByteArray header;
        for (int j = 0; j < cells; ++j)
            header += "<c t=\"s\"><v>" + index + "</v></c>";
        const QByteArray workbook =
            builder.addSheetXml(u"S"_s, "<row>" + header + "</row><row><c t=\"str\"><v>1</v></c></row>").build();
        QVERIFY(workbook.size() < 64 << 10);
        QCOMPARE(failure([&] { platform::readXlsx(workbook); }), message);
        if (!message.isEmpty()) {
            QCOMPARE(firstGrid(workbook).value(0).size(), cells); // the grid itself is no copy
            return;
        }
        const platform::Sheet sheet = platform::readXlsx(workbook);
        QCOMPARE(sheet.columns.size(), cells);
        QCOMPARE(sheet.columns.first(), text);
        QCOMPARE(sheet.columns.last(), text + u".299"_s);
        QCOMPARE(sheet.cell(0, text), u"1"_s);
    }

    void blankRows()
    {
        // Row 1 has an empty cell, rows 2, 4 and 6-7 are missing, row 8 holds only empty texts.
        XlsxBuilder builder;
        const QByteArray empty = QByteArray::number(builder.sharedString(QString()));
        const QByteArray workbook =
            builder
                .addSheetXml(u"S"_s, "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t></t></is></c></row>"
                                     "<row r=\"3\"><c r=\"A3\" t=\"str\"><v>Κωδικός</v></c></row>"
                                     "<row r=\"5\"><c r=\"A5\"><v>7</v></c></row>"
                                     "<row r=\"8\"><c r=\"A8\" t=\"s\"><v>" + empty + "</v></c></row>")
                .build();
        const platform::Sheet sheet = platform::readXlsx(workbook);
        QCOMPARE(sheet.columns, QStringList{u"Κωδικός"_s});
        QCOMPARE(sheet.rows, QList<QStringList>{{u"7"_s}});

        const platform::Grid grid = firstGrid(workbook);
        QCOMPARE(grid, (platform::Grid{{QString(), QString()}, {}, {u"Κωδικός"_s}, {}, {u"7"_s}}));
    }

    void cellText_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        const auto number = [](const char *value, int style = 0) {
            return "<c r=\"A1\" s=\"" + QByteArray::number(style) + "\"><v>" + value + "</v></c>";
        };
        QTest::newRow("integer") << number("3") << false << u"3"_s;
        QTest::newRow("trailing zero") << number("2.50") << false << u"2.5"_s;
        QTest::newRow("whole double") << number("2.0") << false << u"2"_s;
        QTest::newRow("negative zero") << number("-0") << false << u"0"_s;
        QTest::newRow("negative zero double") << number("-0.0") << false << u"0"_s;
        QTest::newRow("small exponent") << number("1E-7") << false << u"1e-07"_s;
        QTest::newRow("smallest plain") << number("0.000001") << false << u"0.000001"_s;
        QTest::newRow("tenth") << number("0.1") << false << u"0.1"_s;
        QTest::newRow("negative fraction") << number("-1.25") << false << u"-1.25"_s;
        QTest::newRow("big whole keeps .0") << number("1E15") << false << u"1000000000000000.0"_s;
        QTest::newRow("big exponent") << number("1.5E21") << false << u"1.5e+21"_s;
        QTest::newRow("exponent without fraction") << number("1e21") << false << u"1e+21"_s;
        QTest::newRow("shortest round trip") << number("0.30000000000000004") << false << u"0.30000000000000004"_s;
        QTest::newRow("64-bit integer as written")
            << number("9223372036854775807") << false << u"9223372036854775807"_s;
        QTest::newRow("beyond 64 bits") << number("99999999999999999999") << false << u"100000000000000000000.0"_s;
        QTest::newRow("leading zeros") << number("007") << false << u"7"_s;
        QTest::newRow("not a number") << number("abc") << false << u"abc"_s;
        QTest::newRow("no infinity words") << number("inf") << false << u"inf"_s;
        QTest::newRow("overflow as written") << number("1e400") << false << u"1e400"_s;
        QTest::newRow("empty value") << number("") << false << QString();
        QTest::newRow("no value") << QByteArray("<c r=\"A1\"/>") << false << QString();
        QTest::newRow("style beyond the list") << number("5", 10) << false << u"5"_s;

        QTest::newRow("true") << QByteArray("<c r=\"A1\" t=\"b\"><v>1</v></c>") << false << u"True"_s;
        QTest::newRow("false") << QByteArray("<c r=\"A1\" t=\"b\"><v>0</v></c>") << false << u"False"_s;
        QTest::newRow("boolean without value") << QByteArray("<c r=\"A1\" t=\"b\"/>") << false << u"False"_s;
        QTest::newRow("error") << QByteArray("<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>") << false << u"#DIV/0!"_s;
        QTest::newRow("formula string")
            << QByteArray("<c r=\"A1\" t=\"str\"><f>A2&amp;A3</f><v> ab </v></c>") << false << u" ab "_s;
        QTest::newRow("leading U+FEFF kept")
            << QByteArray("<c r=\"A1\" t=\"str\"><v>\xEF\xBB\xBFx</v></c>") << false << u"\uFEFFx"_s;
        QTest::newRow("leading U+FEFF kept in an inline string")
            << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><t>\xEF\xBB\xBFx</t></is></c>") << false << u"\uFEFFx"_s;
        QTest::newRow("first value only")
            << QByteArray("<c r=\"A1\" t=\"str\"><v>one</v><v>two</v></c>") << false << u"one"_s;
        QTest::newRow("shared string") << QByteArray("<c r=\"A1\" t=\"s\"><v>1</v></c>") << false << u"δεύτερο"_s;
        QTest::newRow("shared string without value") << QByteArray("<c r=\"A1\" t=\"s\"/>") << false << QString();
        QTest::newRow("shared string replaced by a later cell")
            << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"A1\" t=\"str\"><v>x</v></c>") << false << u"x"_s;
        QTest::newRow("shared string replacing an earlier cell")
            << QByteArray("<c r=\"A1\" t=\"str\"><v>x</v></c><c r=\"A1\" t=\"s\"><v>1</v></c>") << false
            << u"δεύτερο"_s;
        QTest::newRow("shared string replaced by a later one")
            << QByteArray("<c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"A1\" t=\"s\"><v>0</v></c>") << false << u"πρώτο"_s;
        QTest::newRow("rich inline string without phonetic guide")
            << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>Φέ</t></r><r><t>τα</t></r>"
                          "<rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></is></c>")
            << false << u"Φέτα"_s;
        QTest::newRow("inline string without is") << QByteArray("<c r=\"A1\" t=\"inlineStr\"/>") << false << QString();
        QTest::newRow("ISO date") << QByteArray("<c r=\"A1\" t=\"d\"><v>2024-03-01T10:30:00</v></c>") << false
                                  << u"2024-03-01 10:30:00"_s;
        QTest::newRow("empty ISO date") << QByteArray("<c r=\"A1\" t=\"d\"><v></v></c>") << false << QString();

        QTest::newRow("built-in date") << number("45352", 1) << false << u"2024-03-01 00:00:00"_s;
        QTest::newRow("day one") << number("1", 1) << false << u"1899-12-31 00:00:00"_s;
        QTest::newRow("day and a quarter") << number("2.25", 6) << false << u"1900-01-01 06:00:00"_s;
        QTest::newRow("before the base") << number("-1", 1) << false << u"1899-12-29 00:00:00"_s;
        QTest::newRow("time of day") << number("0.5", 1) << false << u"12:00:00"_s;
        QTest::newRow("time rounds to the second") << number("0.00001157", 1) << false << u"00:00:01"_s;
        QTest::newRow("elapsed hours format") << number("1.5", 2) << false << u"1899-12-31 12:00:00"_s;
        QTest::newRow("custom date format") << number("45352.75", 7) << false << u"2024-03-01 18:00:00"_s;
        QTest::newRow("custom number format") << number("1.5", 3) << false << u"1.5"_s;
        QTest::newRow("date letter in quotes") << number("1.5", 4) << false << u"1.5"_s;
        QTest::newRow("escaped date letter") << number("1.5", 5) << false << u"1.5"_s;
        QTest::newRow("xf without format") << number("1.5", 8) << false << u"1.5"_s;
        QTest::newRow("format id not a number") << number("1.5", 9) << false << u"1.5"_s;
        QTest::newRow("date that is no number") << number("soon", 1) << false << u"soon"_s;
        QTest::newRow("date beyond the calendar") << number("1e300", 1) << false << u"1e300"_s;
        QTest::newRow("1904 zero is a date") << number("0", 1) << true << u"1904-01-01 00:00:00"_s;
        QTest::newRow("1904 fraction") << number("1.5", 1) << true << u"1904-01-02 12:00:00"_s;
    }

    void cellText()
    {
        QFETCH(QByteArray, cell);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        XlsxBuilder builder;
        builder.sharedString(u"πρώτο"_s);
        builder.sharedString(u"δεύτερο"_s);
        const QByteArray workbook =
            builder.addSheetXml(u"S"_s, "<row r=\"1\">" + cell + "<c r=\"B1\" t=\"str\"><v>end</v></c></row>")
                .setDate1904(date1904)
                .setPart(u"xl/styles.xml"_s, styles)
                .build();
        QCOMPARE(firstGrid(workbook), (platform::Grid{{text, u"end"_s}}));
    }

    void positions_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<platform::Grid>("grid");
        const QString x = u"x"_s;
        QTest::newRow("AA is position 26")
            << QByteArray("<row r=\"1\"><c r=\"AA1\" t=\"str\"><v>x</v></c></row>")
            << platform::Grid{QStringList(26, QString()) << x};
        QTest::newRow("XFD is the last column")
            << QByteArray("<row><c r=\"XFD1\" t=\"str\"><v>x</v></c></row>")
            << platform::Grid{QStringList(16383, QString()) << x};
        QTest::newRow("cell without reference follows the previous")
            << QByteArray("<row><c r=\"B1\" t=\"str\"><v>b</v></c><c t=\"str\"><v>c</v></c></row>")
            << platform::Grid{{QString(), u"b"_s, u"c"_s}};
        QTest::newRow("first cell without reference is A")
            << QByteArray("<row><c t=\"str\"><v>a</v></c></row>") << platform::Grid{{u"a"_s}};
        QTest::newRow("reference without letters follows the previous")
            << QByteArray("<row><c r=\"B1\" t=\"str\"><v>b</v></c><c r=\"7\" t=\"str\"><v>c</v></c></row>")
            << platform::Grid{{QString(), u"b"_s, u"c"_s}};
        QTest::newRow("letters end at the first other character")
            << QByteArray("<row><c r=\"Ba1\" t=\"str\"><v>b</v></c></row>") << platform::Grid{{QString(), u"b"_s}};
        QTest::newRow("later cell at the same position wins")
            << QByteArray("<row><c r=\"B1\" t=\"str\"><v>1</v></c><c r=\"A1\" t=\"str\"><v>2</v></c>"
                          "<c r=\"B1\" t=\"str\"><v>3</v></c></row>")
            << platform::Grid{{u"2"_s, u"3"_s}};
        QTest::newRow("only direct cells of a row")
            << QByteArray("<row><extLst><c t=\"str\"><v>no</v></c></extLst><c t=\"str\"><v>a</v></c></row>")
            << platform::Grid{{u"a"_s}};
        QTest::newRow("gap rows are empty")
            << QByteArray("<row r=\"2\"><c t=\"str\"><v>a</v></c></row><row r=\"5\"><c t=\"str\"><v>b</v></c></row>")
            << platform::Grid{{}, {u"a"_s}, {}, {}, {u"b"_s}};
        QTest::newRow("row without number follows the previous")
            << QByteArray("<row r=\"2\"><c t=\"str\"><v>a</v></c></row><row><c t=\"str\"><v>b</v></c></row>"
                          "<row r=\"x\"><c t=\"str\"><v>c</v></c></row>")
            << platform::Grid{{}, {u"a"_s}, {u"b"_s}, {u"c"_s}};
        QTest::newRow("rows out of order stay in document order")
            << QByteArray("<row r=\"3\"><c t=\"str\"><v>a</v></c></row><row r=\"1\"><c t=\"str\"><v>b</v></c></row>"
                          "<row><c t=\"str\"><v>c</v></c></row>")
            << platform::Grid{{}, {}, {u"a"_s}, {u"b"_s}, {u"c"_s}};
        QTest::newRow("trailing blank rows removed")
            << QByteArray("<row><c t=\"str\"><v>a</v></c></row><row/><row><c t=\"str\"><v></v></c></row>")
            << platform::Grid{{u"a"_s}};
        QTest::newRow("no rows") << QByteArray() << platform::Grid();
    }

    void positions()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(platform::Grid, grid);
        QCOMPARE(firstGrid(oneSheet(sheetData)), grid);
    }

    void lastRowOfTheFormat()
    {
        const platform::Grid grid = firstGrid(oneSheet("<row r=\"1048576\"><c t=\"str\"><v>end</v></c></row>"));
        QCOMPARE(grid.size(), 1048576);
        QCOMPARE(grid.last(), QStringList{u"end"_s});
    }

    void workbookParts()
    {
        // Sheets in workbook order whatever the part names; relationship ids with
        // any prefix; an absolute target; a sheet without a relationship is skipped;
        // a relationship to a missing part gives an empty grid.
        const QByteArray ns = test_support::xlsx_ns::spreadsheetMl;
        const QByteArray workbookXml = test_support::xmlPart(
            "<x:workbook xmlns:x=\"" + ns + "\" xmlns:rel=\"" + test_support::xlsx_ns::officeDocument + "\">"
            "<x:workbookPr date1904=\"true\"/><x:workbookPr date1904=\"0\"/><x:sheets>"
            "<x:sheet name=\"b\" sheetId=\"1\" rel:id=\"second\"/>"
            "<x:sheet name=\"none\" sheetId=\"2\"/>"
            "<x:sheet name=\"unknown\" sheetId=\"3\" rel:id=\"nope\"/>"
            "<x:sheet name=\"a\" sheetId=\"4\" rel:id=\"first\"/>"
            "<x:sheet name=\"gone\" sheetId=\"5\" rel:id=\"missing\"/>"
            "</x:sheets></x:workbook>");
        const QByteArray rels = test_support::xmlPart(
            "<Relationships xmlns=\"" + test_support::xlsx_ns::relationships + "\">"
            "<Relationship Id=\"first\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"second\" Target=\"/data/other.xml\"/>"
            "<Relationship Id=\"missing\" Target=\"worksheets/missing.xml\"/></Relationships>");
        const QByteArray workbook =
            XlsxBuilder()
                .addSheetXml(u"a"_s, "<row><c t=\"str\"><v>one</v></c></row>")
                .setPart(u"data/other.xml"_s,
                         test_support::xmlPart("<w:worksheet xmlns:w=\"" + ns + "\"><w:sheetData><w:row><w:c s=\"1\">"
                                               "<w:v>0</w:v></w:c></w:row></w:sheetData></w:worksheet>"))
                .setPart(u"xl/workbook.xml"_s, workbookXml)
                .setPart(u"xl/_rels/workbook.xml.rels"_s, rels)
                .setPart(u"xl/styles.xml"_s, styles)
                .build();
        QCOMPARE(platform::readXlsxGrids(workbook),
                 (QList<platform::Grid>{{{u"1904-01-01 00:00:00"_s}}, {{u"one"_s}}, platform::Grid()}));
        QCOMPARE(platform::readXlsx(workbook).columns, QStringList{u"1904-01-01 00:00:00"_s});
    }

    void withoutWorkbookParts()
    {
        // Without the relationships the workbook is not read (nor its date system)
        // and sheet1.xml is the one sheet.
        XlsxBuilder builder;
        builder.addSheetXml(u"a"_s, "<row><c s=\"1\"><v>0</v></c></row>")
            .addSheetXml(u"b"_s, "<row><c t=\"str\"><v>two</v></c></row>")
            .setDate1904(true)
            .setPart(u"xl/styles.xml"_s, styles);
        const QList<platform::Grid> expected{{{u"00:00:00"_s}}};
        QCOMPARE(platform::readXlsxGrids(XlsxBuilder(builder).removePart(u"xl/_rels/workbook.xml.rels"_s).build()), expected);
        QCOMPARE(platform::readXlsxGrids(XlsxBuilder(builder).removePart(u"xl/workbook.xml"_s).build()), expected);
        // No strings or styles: not an error, and no cell is a date.
        QCOMPARE(platform::readXlsxGrids(XlsxBuilder(builder)
                                   .removePart(u"xl/sharedStrings.xml"_s)
                                   .removePart(u"xl/styles.xml"_s)
                                   .build()),
                 (QList<platform::Grid>{{{u"0"_s}}, {{u"two"_s}}}));
    }

    void noSheet()
    {
        const QByteArray workbook = XlsxBuilder().build();
        QCOMPARE(failure([&] { platform::readXlsx(workbook); }), u"Το αρχείο Excel δεν έχει φύλλο."_s);
        QCOMPARE(platform::readXlsxGrids(workbook), QList<platform::Grid>());
        const platform::Sheet empty = platform::readXlsx(oneSheet("<row><c t=\"str\"><v></v></c></row>"));
        QVERIFY(empty.columns.isEmpty());
        QVERIFY(empty.rows.isEmpty());
    }

    void textDecoding()
    {
        // Parts are UTF-8 whatever they declare; a byte-order mark is skipped and
        // malformed sequences become U+FFFD.
        XlsxBuilder builder;
        builder.addSheetXml(u"S"_s, "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>")
            .setPart(u"xl/sharedStrings.xml"_s,
                     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?><sst><si><t>Φέτα</t></si>"
                     "<si><t>a\xFF" "b</t></si></sst>");
        QCOMPARE(firstGrid(builder.build()), (platform::Grid{{u"Φέτα"_s, u"a\uFFFDb"_s}}));
        // Nor does a second declaration, which the parser gets to read.
        builder.setPart(u"xl/sharedStrings.xml"_s,
                        "<?xml version=\"1.0\"?><?xml version=\"1.0\" encoding=\"ISO-8859-7\"?><sst><si><t>Φέτα</t></si>"
                        "<si><t>b</t></si></sst>");
        QCOMPARE(firstGrid(builder.build()), (platform::Grid{{u"Φέτα"_s, u"b"_s}}));
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("failing"); // which of the readers fail
        const QString notXlsx = u"Το αρχείο δεν είναι αρχείο Excel (.xlsx) ή είναι κλειδωμένο με κωδικό."_s;
        QTest::newRow("empty") << QByteArray() << notXlsx << Both;
        QTest::newRow("text") << QByteArray("Κωδικός;Όνομα\n1;Φέτα\n") << notXlsx << Both;
        QTest::newRow("old .xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + QByteArray(504, '\0'))
                                  << notXlsx << Both;
        const QByteArray good = oneSheet("<row><c t=\"str\"><v>a</v></c></row>");
        QTest::newRow("truncated archive") << good.left(good.size() / 2) << notXlsx << Both;

        QByteArray stored = XlsxBuilder().addSheetXml(u"S"_s, "<row><c t=\"str\"><v>abcdef</v></c></row>").build(false);
        stored.replace("abcdef", "abcxef");
        QTest::newRow("checksum mismatch")
            << stored << u"Το αρχείο Excel είναι κατεστραμμένο: δεν διαβάζεται το «xl/worksheets/sheet1.xml»."_s
            << Both;
        // A deflated part that inflates whole but not to its checksum.
        XlsxBuilder deflatedBuilder;
        deflatedBuilder.addSheetXml(u"S"_s, "<row><c t=\"str\"><v>abcdef</v></c></row>");
        QByteArray deflated = deflatedBuilder.build();
        const QByteArray sheetPart = deflatedBuilder.parts().value(u"xl/worksheets/sheet1.xml"_s);
        const quint32 checksum = quint32(crc32(0, reinterpret_cast<const Bytef *>(sheetPart.constData()),
                                               uInt(sheetPart.size())));
        const auto littleEndian = [](quint32 value) {
            QByteArray bytes(4, '\0');
            qToLittleEndian(value, bytes.data());
            return bytes;
        };
        QCOMPARE(deflated.count(littleEndian(checksum)), 2); // local header and central directory
        deflated.replace(littleEndian(checksum), littleEndian(checksum ^ 1));
        QTest::newRow("checksum mismatch, deflated")
            << deflated << u"Το αρχείο Excel είναι κατεστραμμένο: δεν διαβάζεται το «xl/worksheets/sheet1.xml»."_s
            << Both;

        QTest::newRow("malformed sheet")
            << XlsxBuilder().addSheetXml(u"S"_s, "<row><c></row>").build()
            << u"Το αρχείο Excel είναι κατεστραμμένο: λάθος XML (γραμμή 2) στο «xl/worksheets/sheet1.xml»."_s << Both;
        QTest::newRow("malformed on a later line")
            << XlsxBuilder().addSheetXml(u"S"_s, "<row>\n<c>\n</row>").build()
            << u"Το αρχείο Excel είναι κατεστραμμένο: λάθος XML (γραμμή 4) στο «xl/worksheets/sheet1.xml»."_s << Both;
        QTest::newRow("malformed styles")
            << XlsxBuilder().addSheet(u"S"_s, {{1}}).setPart(u"xl/styles.xml"_s, "<styleSheet><numFmts>").build()
            << u"Το αρχείο Excel είναι κατεστραμμένο: λάθος XML (γραμμή 1) στο «xl/styles.xml»."_s << Both;
        QTest::newRow("undeclared prefix")
            << XlsxBuilder().addSheet(u"S"_s, {{1}}).setPart(u"xl/sharedStrings.xml"_s, "<x:sst/>").build()
            << u"Το αρχείο Excel είναι κατεστραμμένο: λάθος XML (γραμμή 1) στο «xl/sharedStrings.xml»."_s << Both;
        QTest::newRow("entity expansion")
            << XlsxBuilder()
                   .addSheet(u"S"_s, {{1}})
                   .setPart(u"xl/sharedStrings.xml"_s,
                            "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
                            "<sst><si><t>&e;&e;&e;&e;&e;&e;&e;&e;</t></si></sst>")
                   .build()
            << u"Το αρχείο Excel είναι κατεστραμμένο: λάθος XML (γραμμή 1) στο «xl/sharedStrings.xml»."_s << Both;

        const QString missingString =
            u"Το αρχείο Excel είναι κατεστραμμένο: κελί με κείμενο που λείπει στο «xl/worksheets/sheet1.xml»."_s;
        const auto withOneString = [](const char *index) {
            XlsxBuilder builder;
            builder.sharedString(u"a"_s);
            return builder.addSheetXml(u"S"_s, "<row><c t=\"s\"><v>" + QByteArray(index) + "</v></c></row>").build();
        };
        QTest::newRow("shared string out of range") << withOneString("1") << missingString << Both;
        QTest::newRow("negative shared string index") << withOneString("-1") << missingString << Both;
        QTest::newRow("shared string index not a number") << withOneString("0.0") << missingString << Both;
        QTest::newRow("empty shared string index") << withOneString("") << missingString << Both;
        // The cells are read alongside the shared strings; a missing one still comes before what follows it.
        const auto withOneStringThen = [](const QByteArray &cells) {
            XlsxBuilder builder;
            builder.sharedString(u"a"_s);
            return builder.addSheetXml(u"S"_s, "<row><c t=\"s\"><v>1</v></c>" + cells + "</row>").build();
        };
        QTest::newRow("missing shared string before malformed XML") << withOneStringThen("<c>") << missingString << Both;
        QTest::newRow("missing shared string before a column past the last")
            << withOneStringThen("<c r=\"XFE1\"/>") << missingString << Both;
        QTest::newRow("missing shared string replaced by a later cell")
            << withOneStringThen("<c r=\"A1\" t=\"str\"><v>x</v></c>") << missingString << Both;
        // Likewise a failure of the shared strings part comes before any in the parts after it.
        const QString brokenStrings =
            u"Το αρχείο Excel είναι κατεστραμμένο: λάθος XML (γραμμή 1) στο «xl/sharedStrings.xml»."_s;
        const auto withBrokenStrings = [](XlsxBuilder builder) {
            return builder.setPart(u"xl/sharedStrings.xml"_s, "<sst>").build();
        };
        QTest::newRow("broken shared strings before styles")
            << withBrokenStrings(XlsxBuilder().addSheet(u"S"_s, {{1}}).setPart(u"xl/styles.xml"_s, "<styleSheet>"))
            << brokenStrings << Both;
        QTest::newRow("broken shared strings before the sheet")
            << withBrokenStrings(XlsxBuilder().addSheetXml(u"S"_s, "<row><c></row>")) << brokenStrings << Both;
        QTest::newRow("broken shared strings before a sheet too big")
            << withBrokenStrings(XlsxBuilder().addSheet(u"S"_s, {{1}}).setPart(u"xl/worksheets/sheet1.xml"_s,
                                                                              QByteArray((128 << 20) + 1, ' ')))
            << brokenStrings << Both;
        QTest::newRow("broken shared strings without sheets")
            << withBrokenStrings(XlsxBuilder()) << brokenStrings << Both;

        QTest::newRow("row two billion")
            << oneSheet("<row r=\"2000000000\"><c t=\"str\"><v>a</v></c></row>") << beyondLimits << Both;
        QTest::newRow("row after the last")
            << oneSheet("<row r=\"1048577\"><c t=\"str\"><v>a</v></c></row>") << beyondLimits << Both;
        QTest::newRow("column ZZZZZZ") << oneSheet("<row><c r=\"ZZZZZZ1\" t=\"str\"><v>a</v></c></row>")
                                       << beyondLimits << Both;
        QTest::newRow("column after XFD") << oneSheet("<row><c r=\"XFE1\" t=\"str\"><v>a</v></c></row>")
                                          << beyondLimits << Both;
        QTest::newRow("unreferenced cell after XFD")
            << oneSheet("<row><c r=\"XFD1\" t=\"str\"><v>a</v></c><c t=\"str\"><v>b</v></c></row>")
            << beyondLimits << Both;
        QTest::newRow("row numbers going back and forth")
            << oneSheet("<row r=\"1000000\"/><row r=\"1\"/><row r=\"1000000\"/>") << beyondLimits << Both;

        // A cell in the last column of many rows: each row would hold 16,384 cells.
        QByteArray wide;
        for (int r = 1; r <= 300; ++r)
            wide += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r)
                + "\"><v>1</v></c></row>";
        QTest::newRow("too many cells") << oneSheet(wide) << tooBig << Both;
        // One wide header row and many short rows: the table would be 16,384 columns wide.
        QByteArray tall = "<row><c r=\"XFD1\"><v>1</v></c></row>";
        for (int r = 2; r <= 300; ++r)
            tall += "<row><c><v>1</v></c></row>";
        QTest::newRow("table too wide") << oneSheet(tall) << tooBig << Table;
        // Many sheets that all point to one padded part: the bound holds for the whole read.
        XlsxBuilder repeated;
        QByteArray padded;
        for (int r = 1; r <= 100; ++r)
            padded += "<row><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
        repeated.addSheetXml(u"S"_s, padded);
        QByteArray rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
        QByteArray sheets;
        for (int i = 0; i < 5; ++i)
            sheets += "<sheet name=\"S" + QByteArray::number(i) + "\" r:id=\"rId1\" xmlns:r=\"r\"/>";
        repeated.setPart(u"xl/_rels/workbook.xml.rels"_s, rels)
            .setPart(u"xl/workbook.xml"_s, "<workbook><sheets>" + sheets + "</sheets></workbook>");
        QTest::newRow("one part as many sheets") << repeated.build() << tooBig << Grids;
    }

    // Names are read as namespace processing reads them, and refused where it refuses them.
    void namespaces_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QString>("message");
        const QString badXml = u"Το αρχείο Excel είναι κατεστραμμένο: λάθος XML (γραμμή 4) στο «xl/worksheets/sheet1.xml»."_s;
        const QByteArray cell = "<c t=\"str\"><v>a</v></c>";
        QTest::newRow("prefixes in scope")
            << "<x:row xmlns:x=\"" + test_support::xlsx_ns::spreadsheetMl + "\"><x:c t=\"str\" xml:space=\"preserve\" "
                   "x:t=\"n\"><x:v>a</x:v></x:c></x:row>"
            << QString();
        QTest::newRow("default namespace undeclared") << "<row xmlns=\"\">" + cell + "</row>" << QString();
        QTest::newRow("same local name in two namespaces")
            << "<row xmlns:p=\"u\" xmlns:q=\"v\" p:r=\"1\" q:r=\"2\">" + cell + "</row>" << QString();
        QTest::newRow("attribute prefix not declared") << "<row>" + cell + "</row>\n<row>\n<c y:t=\"s\"/></row>" << badXml;
        QTest::newRow("prefix out of its scope")
            << "<row xmlns:y=\"u\">" + cell + "</row>\n<row>\n<y:c/></row>" << badXml;
        QTest::newRow("two colons") << "<row>" + cell + "</row>\n\n<a:b:row xmlns:a=\"u\"/>" << badXml;
        QTest::newRow("prefix declared empty") << "<row>" + cell + "</row>\n\n<row xmlns:p=\"\"/>" << badXml;
        QTest::newRow("prefix xmlns declared") << "<row>" + cell + "</row>\n\n<row xmlns:xmlns=\"u\"/>" << badXml;
        QTest::newRow("reserved namespace")
            << "<row>" + cell + "</row>\n\n<row xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>" << badXml;
        QTest::newRow("one attribute twice")
            << "<row>" + cell + "</row>\n\n<row xmlns:a=\"u\" xmlns:b=\"u\" a:r=\"1\" b:r=\"2\"/>" << badXml;
    }

    void namespaces()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QString, message);
        const QByteArray workbook = oneSheet(sheetData);
        QCOMPARE(failure([&] { platform::readXlsxGrids(workbook); }), message);
        if (message.isEmpty())
            QCOMPARE(firstGrid(workbook), (platform::Grid{{u"a"_s}}));
    }

    void badInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(int, failing);
        QCOMPARE(failure([&] { platform::readXlsxGrids(bytes); }), failing & Grids ? message : QString());
        QCOMPARE(failure([&] { platform::readXlsx(bytes); }), failing & Table ? message : QString());
    }

    void zipBomb_data()
    {
        QTest::addColumn<bool>("sizeTold");
        QTest::newRow("size in the directory") << true;
        QTest::newRow("size hidden") << false;
    }

    void zipBomb()
    {
        // 129 MiB of spaces deflate to a few hundred kilobytes. The archive tells
        // the unpacked size, or claims 1 KiB for it.
        QFETCH(bool, sizeTold);
        const QByteArray spaces((128 << 20) + 1, ' ');
        QByteArray bomb = XlsxBuilder().addSheet(u"S"_s, {{1}}).setPart(u"xl/worksheets/sheet1.xml"_s, spaces).build();
        QVERIFY(bomb.size() < 1 << 20);
        if (!sizeTold) {
            const QByteArray size = QByteArray::fromHex("01800000"); // little endian
            const QByteArray real = QByteArray::fromHex("01000008");
            QCOMPARE(bomb.count(real), 2); // local header and central directory
            bomb.replace(real, size);
        }
        QCOMPARE(failure([&] { platform::readXlsx(bomb); }), tooBig);
    }

    // A part of malformed UTF-8 grows threefold as its bytes become U+FFFD: a
    // part that would pass the bound for one part is refused, one within it read.
    void malformedUtf8GrowsWithinTheBound_data()
    {
        QTest::addColumn<int>("malformedBytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("past the bound") << (50 << 20) << tooBig;
        QTest::newRow("within it") << (1 << 20) << QString();
    }

    void malformedUtf8GrowsWithinTheBound()
    {
        QFETCH(int, malformedBytes);
        QFETCH(QString, message);
        XlsxBuilder builder;
        const QByteArray sheet = "<worksheet xmlns=\"" + test_support::xlsx_ns::spreadsheetMl
            + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
            + QByteArray(malformedBytes, '\xFF') + "</t></is></c></row></sheetData></worksheet>";
        const QByteArray workbook = builder.addSheet(u"S"_s, {{1}}).setPart(u"xl/worksheets/sheet1.xml"_s, sheet).build();
        QVERIFY(workbook.size() < 1 << 20);
        QCOMPARE(failure([&] { platform::readXlsxGrids(workbook); }), message);
        if (message.isEmpty())
            QCOMPARE(platform::readXlsxGrids(workbook).value(0).value(0).value(0), QString(malformedBytes, QChar(0xFFFD)));
    }

    void partsTogetherBounded()
    {
        // Each part is within the bound for one part, but after two reads of a
        // 64 MiB part the 128 MiB part goes past 256 MiB in all.
        const QByteArray worksheet = "<worksheet" + QByteArray((64 << 20) + 1, ' ') + "/>";
        const QByteArray workbook =
            XlsxBuilder()
                .setPart(u"xl/worksheets/a.xml"_s, worksheet)
                .setPart(u"xl/worksheets/b.xml"_s, QByteArray(128 << 20, ' '))
                .setPart(u"xl/_rels/workbook.xml.rels"_s,
                         "<Relationships><Relationship Id=\"a\" Target=\"worksheets/a.xml\"/>"
                         "<Relationship Id=\"b\" Target=\"worksheets/b.xml\"/></Relationships>")
                .setPart(u"xl/workbook.xml"_s, "<workbook xmlns:r=\"r\"><sheets><sheet r:id=\"a\"/><sheet r:id=\"a\"/>"
                                               "<sheet r:id=\"b\"/></sheets></workbook>")
                .build();
        QCOMPARE(failure([&] { platform::readXlsxGrids(workbook); }), tooBig);
    }
};

TESSARO_TEST_GUILESS_MAIN(XlsxTest)
#include "test_xlsx_reader.moc"
