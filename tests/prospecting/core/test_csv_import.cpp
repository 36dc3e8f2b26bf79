#include "platform/errors/format_error.h"
#include "prospecting/core/csv_import.h"
#include "prospecting/core/i18n.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;
using prospecting::CsvField;
using prospecting::CsvImportRow;
using prospecting::CsvMapping;
using prospecting::CsvTable;

Q_DECLARE_METATYPE(CsvMapping)

// CSV files of businesses: decoding, reading, column guessing and the rows
// sent to the import.
class CsvImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // "Επωνυμία;Τηλ" in Windows-1253, invalid as UTF-8.
        const QByteArray cp1253 = QByteArray::fromHex("c5f0f9edf5ecdfe13bd4e7eb");
        QTest::newRow("windows-1253") << cp1253 << u"Επωνυμία;Τηλ"_s;
        QTest::newRow("utf-8") << u"Επωνυμία;Τηλ"_s.toUtf8() << u"Επωνυμία;Τηλ"_s;
        QTest::newRow("byte order mark dropped") << QByteArray("\xEF\xBB\xBF") + u"Άλφα"_s.toUtf8() << u"Άλφα"_s;
        QTest::newRow("byte order mark then windows-1253")
            << QByteArray("\xEF\xBB\xBF") + cp1253 << u"Επωνυμία;Τηλ"_s;
        QTest::newRow("ascii") << QByteArray("name,phone\r\nA,1") << u"name,phone\r\nA,1"_s;
        // Bytes the code page leaves undefined keep their numbers; Ά and € are its own.
        QTest::newRow("undefined bytes") << QByteArray::fromHex("81d2ffa280") << u"\u0081\u00d2\u00ffΆ€"_s;
        QTest::newRow("truncated utf-8") << QByteArray("a\xCE") << u"aΞ"_s;
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(prospecting::decodeCsvBytes(bytes), text);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("semicolons beat a comma") << u"a;b;c,d\n1;2;3,4"_s << QStringList{u"a"_s, u"b"_s, u"c,d"_s}
                                                 << QList<QStringList>{{u"1"_s, u"2"_s, u"3,4"_s}};
        QTest::newRow("tie goes to semicolon") << u"a,b;c\n1,2;3"_s << QStringList{u"a,b"_s, u"c"_s}
                                               << QList<QStringList>{{u"1,2"_s, u"3"_s}};
        QTest::newRow("commas") << u"a,b,c;d\r\n1,2,3;4"_s << QStringList{u"a"_s, u"b"_s, u"c;d"_s}
                                << QList<QStringList>{{u"1"_s, u"2"_s, u"3;4"_s}};
        QTest::newRow("tab") << u"a\tb\n1\t2"_s << QStringList{u"a"_s, u"b"_s}
                             << QList<QStringList>{{u"1"_s, u"2"_s}};
        QTest::newRow("first non-empty line decides") << u"\n  \nx,y\n1,2"_s << QStringList{u"x"_s, u"y"_s}
                                                       << QList<QStringList>{{u"1"_s, u"2"_s}};
        QTest::newRow("quoted fields")
            << u"n;note\n\"A; B\";\"line1\r\nline2\"\n\"say \"\"hi\"\"\";x"_s << QStringList{u"n"_s, u"note"_s}
            << QList<QStringList>{{u"A; B"_s, u"line1\r\nline2"_s}, {u"say \"hi\""_s, u"x"_s}};
        QTest::newRow("quote not before a separator stays")
            << u"a;b\n\"x\"y;z\";w"_s << QStringList{u"a"_s, u"b"_s}
            << QList<QStringList>{{u"x\"y;z"_s, u"w"_s}};
        QTest::newRow("quote inside a plain field") << u"a;b\nx\"y;z"_s << QStringList{u"a"_s, u"b"_s}
                                                    << QList<QStringList>{{u"x\"y"_s, u"z"_s}};
        QTest::newRow("trimmed, ragged, blank rows dropped")
            << u"a ; b\n\n;;\n 1 \n1;2;3\r;\r\n"_s << QStringList{u"a"_s, u"b"_s}
            << QList<QStringList>{{u"1"_s}, {u"1"_s, u"2"_s, u"3"_s}};
        QTest::newRow("old Mac line ends") << u"a;b\r1;2\r3;4"_s << QStringList{u"a"_s, u"b"_s}
                                           << QList<QStringList>{{u"1"_s, u"2"_s}, {u"3"_s, u"4"_s}};
        QTest::newRow("only blank lines") << u"\n;;\n ; \n"_s << QStringList() << QList<QStringList>();
        QTest::newRow("empty") << QString() << QStringList() << QList<QStringList>();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, header);
        QFETCH(QList<QStringList>, rows);
        const CsvTable table = prospecting::parseCsv(text);
        QCOMPARE(table.header, header);
        QCOMPARE(table.rows, rows);
    }

    void guess_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<CsvMapping>("mapping");
        QTest::newRow("Greek and English headers")
            << QStringList{u"Επωνυμία"_s, u"Κατηγορία"_s, u"Δήμος"_s, u"Οδός"_s, u"Latitude"_s, u"Longitude"_s,
                           u"Τηλ."_s, u"E-mail"_s, u"Site"_s}
            << CsvMapping{{CsvField::name, 0}, {CsvField::category, 1}, {CsvField::area, 2},
                          {CsvField::address, 3}, {CsvField::lat, 4},     {CsvField::lng, 5},
                          {CsvField::phone, 6},   {CsvField::email, 7},   {CsvField::website, 8}};
        QTest::newRow("prefix") << QStringList{u"ΟΝΟΜΑΤΕΠΩΝΥΜΟ"_s} << CsvMapping{{CsvField::name, 0}};
        QTest::newRow("name is matched first") << QStringList{u"Business type"_s, u"x"_s}
                                               << CsvMapping{{CsvField::name, 0}};
        QTest::newRow("a column is taken once")
            << QStringList{u"Τηλέφωνο"_s, u" Τηλέφωνο "_s, u"Πόλη"_s}
            << CsvMapping{{CsvField::area, 2}, {CsvField::phone, 0}};
        QTest::newRow("nothing") << QStringList{u"foo"_s, u""_s} << CsvMapping{};
    }

    void guess()
    {
        QFETCH(QStringList, header);
        QFETCH(CsvMapping, mapping);
        QCOMPARE(prospecting::guessMapping(header), mapping);
    }

    void rows()
    {
        const CsvTable table{{u"Όνομα"_s, u"Κατηγορία"_s, u"Τηλ"_s},
                             {{u"Α"_s, u""_s, u"210"_s}, {u"Β"_s, u"Καφέ"_s}, {u"Γ"_s}, {}}};
        const CsvMapping mapping{{CsvField::name, 0}, {CsvField::category, 1}, {CsvField::phone, 2}};
        const QList<CsvImportRow> withDefault = prospecting::buildRows(table, mapping, u"Εστίαση"_s);
        QCOMPARE(withDefault,
                 (QList<CsvImportRow>{{{u"name"_s, u"Α"_s}, {u"category"_s, u"Εστίαση"_s}, {u"phone"_s, u"210"_s}},
                                      {{u"name"_s, u"Β"_s}, {u"category"_s, u"Καφέ"_s}},
                                      {{u"name"_s, u"Γ"_s}, {u"category"_s, u"Εστίαση"_s}},
                                      {{u"category"_s, u"Εστίαση"_s}}}));
        const QList<CsvImportRow> plain = prospecting::buildRows(table, mapping, std::nullopt);
        QCOMPARE(plain, (QList<CsvImportRow>{{{u"name"_s, u"Α"_s}, {u"phone"_s, u"210"_s}},
                                             {{u"name"_s, u"Β"_s}, {u"category"_s, u"Καφέ"_s}},
                                             {{u"name"_s, u"Γ"_s}},
                                             {}}));
    }

    void foldGreek_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("capitals and final sigma") << u"ΆΛΦΑ Σίσυφος"_s << u"αλφα σισυφοσ"_s;
        QTest::newRow("blanks kept") << u"  Ώρα "_s << u"  ωρα "_s;
        QTest::newRow("diaeresis") << u"ΐ ΰ Ϊ Ϋ"_s << u"ι υ ι υ"_s;
        QTest::newRow("latin") << u"Café"_s << u"café"_s;
    }

    void foldGreek()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(prospecting::foldGreek(text), folded);
    }

    // Files past a bound are refused with a message that names it, in Greek
    // and in English; one just within every bound is read.
    void boundsOfTheFile_data()
    {
        using namespace prospecting;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("greek");
        QTest::addColumn<QString>("english");
        QTest::newRow("bytes") << QByteArray(maxCsvBytes + 1, 'a')
                               << u"Το αρχείο CSV είναι πολύ μεγάλο (έως 32 MB)."_s
                               << u"The CSV file is too large (up to 32 MB)."_s;
        QByteArray lines = "name\n";
        for (qsizetype i = 0; i <= maxCsvRows; ++i)
            lines += "a\n";
        QTest::newRow("rows") << lines << u"Το αρχείο CSV έχει πάρα πολλές γραμμές (έως 100000)."_s
                              << u"The CSV file has too many rows (up to 100000)."_s;
        QTest::newRow("columns of a header of commas")
            << QByteArray(4 << 20, ',') << u"Μια γραμμή του αρχείου CSV έχει πάρα πολλές στήλες (έως 200)."_s
            << u"A row of the CSV file has too many columns (up to 200)."_s;
        const QByteArray wide = QByteArray(maxCsvColumns - 1, ';').replace(";", "a;") + "a\n";
        QTest::newRow("cells") << wide.repeated(maxCsvCells / maxCsvColumns + 1)
                               << u"Το αρχείο CSV έχει πάρα πολλά κελιά (έως 2000000)."_s
                               << u"The CSV file has too many cells (up to 2000000)."_s;
        QTest::newRow("an unclosed quote")
            << "name;area\n\"Taverna;Athens\n" + QByteArray(maxCsvFieldLength, 'x')
            << u"Ένα πεδίο του αρχείου CSV είναι πολύ μεγάλο (έως 10000 χαρακτήρες). Μήπως λείπει ένα εισαγωγικό;"_s
            << u"A field of the CSV file is too long (up to 10000 characters). Is a quote missing?"_s;
    }

    void boundsOfTheFile()
    {
        QFETCH(QByteArray, bytes);
        for (const auto &[language, column] : {std::pair(prospecting::AppLang::el, "greek"),
                                               std::pair(prospecting::AppLang::en, "english")}) {
            prospecting::I18n::setLang(language);
            try {
                prospecting::parseCsv(prospecting::decodeCsvBytes(bytes));
                QFAIL("the file was read");
            } catch (const platform::FormatError &error) {
                QTEST(error.message(), column);
            }
        }
        prospecting::I18n::setLang(prospecting::AppLang::el);
    }

    void filesAtTheBoundsAreRead_data()
    {
        using namespace prospecting;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("rows");
        QTest::addColumn<qsizetype>("columns");
        const QByteArray wide = QByteArray(maxCsvColumns - 1, ';').replace(";", "a;") + "a\n";
        QTest::newRow("cells, columns and a field")
            << wide.repeated(maxCsvCells / maxCsvColumns - 1) + wide.chopped(2) + QByteArray(maxCsvFieldLength, 'x')
            << maxCsvCells / maxCsvColumns - 1 << maxCsvColumns;
        QTest::newRow("rows") << "name\n" + QByteArray("a\n").repeated(maxCsvRows) << maxCsvRows << qsizetype(1);
    }

    void filesAtTheBoundsAreRead()
    {
        QFETCH(QByteArray, bytes);
        const prospecting::CsvTable table = prospecting::parseCsv(prospecting::decodeCsvBytes(bytes));
        QTEST(table.rows.size(), "rows");
        QTEST(table.rows.last().size(), "columns");
    }
};

TESSARO_TEST_GUILESS_MAIN(CsvImportTest)
#include "test_csv_import.moc"
