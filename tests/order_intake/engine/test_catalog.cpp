#include "order_intake/engine/catalog.h"
#include "platform/errors/format_error.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {


QStringList codes(const QList<ItemPtr> &items)
{
    QStringList out;
    for (const ItemPtr &item : items)
        out.append(item->code);
    return out;
}

} // namespace

class CatalogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columns_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected"); // empty: no column
        const QStringList plain{u"ΚΩΔΙΚΟΣ"_s, u"ΠΕΡΙΓΡΑΦΗ"_s, u"ΠΡΟΜΗΘΕΥΤΗΣ"_s};
        QTest::newRow("code by exact name") << plain << u"code"_s << u"ΚΩΔΙΚΟΣ"_s;
        QTest::newRow("name by exact name") << plain << u"name"_s << u"ΠΕΡΙΓΡΑΦΗ"_s;
        QTest::newRow("supplier by stem") << plain << u"supplier"_s << u"ΠΡΟΜΗΘΕΥΤΗΣ"_s;
        QTest::newRow("supplier code is not the code")
            << QStringList{u"Κωδικός Προμηθευτή"_s, u"Είδος"_s} << u"code"_s << QString();
        QTest::newRow("inactive is not the active column")
            << QStringList{u"Ανενεργό"_s, u"Ενεργό είδος"_s} << u"active"_s << u"Ενεργό είδος"_s;
        QTest::newRow("abbreviation alone is no code") << QStringList{u"Κωδ."_s} << u"code"_s << QString();
        QTest::newRow("abbreviation with item") << QStringList{u"Κωδ. Είδους"_s} << u"code"_s << u"Κωδ. Είδους"_s;
        QTest::newRow("exact name wins over order")
            << QStringList{u"Κωδικός Είδους ERP"_s, u"Code"_s} << u"code"_s << u"Code"_s;
        QTest::newRow("unit columns") << QStringList{u"1η Μ.Μ."_s, u"2η Μ.Μ."_s} << u"unit2"_s << u"2η Μ.Μ."_s;
        QTest::newRow("per box ratio") << QStringList{u"Σχέση 2ης"_s} << u"per_box"_s << u"Σχέση 2ης"_s;
    }

    void columns()
    {
        QFETCH(QStringList, headers);
        QFETCH(QString, role);
        QFETCH(QString, expected);
        QCOMPARE(itemColumns(headers).value(role), expected);
    }

    void missingColumnsFail()
    {
        const platform::Sheet sheet{{u"Α"_s, u"Β"_s}, {}};
        try {
            Catalog::fromSheet(sheet);
            QFAIL("no error");
        } catch (const platform::FormatError &error) {
            QVERIFY(error.message().startsWith(u"Δεν βρέθηκαν στήλες για κωδικό"_s));
            QVERIFY(error.message().endsWith(u"Στήλες του αρχείου: Α, Β"_s));
        }
        QVERIFY_THROWS_EXCEPTION(platform::FormatError, loadPerBox(sheet));
    }

    void buildsItems()
    {
        const Catalog catalog = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Barcode"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s},
            {
                {u" 1001 "_s, u"ΝΕΡΟ 500ML ΚΙΒ 24 ΤΜΧ"_s, u"5201234567890"_s, u""_s, u""_s},
                {u""_s, u"ΧΩΡΙΣ ΚΩΔΙΚΟ"_s},
                {u"1002"_s, u""_s, u""_s, u"Όχι"_s, u"1"_s},
                {u"1003"_s, u"ΜΠΥΡΑ 6x330ml"_s, u""_s, u"ναι"_s, u"2,5"_s},
                {u"1001"_s, u"ΝΕΡΟ ΠΑΛΙΟ"_s, u""_s, u"0"_s},
            }});
        QCOMPARE(codes(catalog.items()), (QStringList{u"1001"_s, u"1002"_s, u"1003"_s, u"1001"_s}));
        QCOMPARE(codes(catalog.active()), (QStringList{u"1001"_s, u"1003"_s}));
        QCOMPARE(catalog.item(u"1001"_s)->name, u"ΝΕΡΟ ΠΑΛΙΟ"_s); // last row of a code wins
        QCOMPARE(catalog.items()[0]->perBox, 24.0);                // from the name
        QCOMPARE(catalog.items()[1]->perBox, 1.0);                 // a pieces column accepts 1
        QCOMPARE(catalog.items()[2]->perBox, 2.5);
        QCOMPARE(catalog.items()[1]->name, QString());

        // The active duplicate comes first in the index; barcodes are codes too.
        QCOMPARE(codes(catalog.codeIndex().value(u"1001"_s)), (QStringList{u"1001"_s, u"1001"_s}));
        QVERIFY(catalog.codeIndex().value(u"1001"_s).first()->active);
        QCOMPARE(codes(catalog.codeIndex().value(u"5201234567890"_s)), QStringList{u"1001"_s});
        QCOMPARE(catalog.items()[0]->cname, u"ΝΕΡΟ 500ML ΚΙΒ 24 ΤΜΧ"_s);
        QCOMPARE(catalog.items()[0]->hay, u"ΝΕΡΟ 500ML ΚΙΒ 24 ΤΜΧ ΝΕΡΟ 500ML ΚΙΒ 24 ΤΜΧ 1001   5201234567890"_s);
    }

    void ratioColumnNeedsMoreThanOne()
    {
        const Catalog catalog = Catalog::fromSheet(
            platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s, u"Σχέση"_s},
                            {{u"A1"_s, u"ΤΥΡΙ"_s, u"1"_s}, {u"A2"_s, u"ΦΕΤΑ"_s, u"6"_s}}});
        QCOMPARE(catalog.items()[0]->perBox, std::nullopt);
        QCOMPARE(catalog.items()[1]->perBox, 6.0);
    }

    void codeIndexKeys()
    {
        const Catalog catalog =
            Catalog::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s, u"Βοηθητικός Κωδικός"_s},
                                               {{u"A1"_s, u"Α"_s, u"ABC"_s}, {u"AB 12"_s, u"Β"_s, u""_s}}});
        QVERIFY(!catalog.codeIndex().contains(u"A1"_s));  // shorter than 3
        QVERIFY(!catalog.codeIndex().contains(u"ABC"_s)); // no digit
        QVERIFY(catalog.codeIndex().contains(u"AB12"_s)); // spaces removed
    }

    void perBoxFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected"); // 0: none
        QTest::newRow("box of pieces") << u"ΝΕΡΟ 500ML ΚΙΒ 24 ΤΜΧ"_s << 24;
        QTest::newRow("latin, lower case") << u"water kib24tmx"_s << 24;
        QTest::newRow("pack of sizes") << u"ΜΠΥΡΑ 6x330ml"_s << 6;
        QTest::newRow("greek chi and kilos") << u"ΑΛΕΥΡΙ 12 Χ 1 kg"_s << 12;
        QTest::newRow("one is not a pack") << u"ΝΕΡΟ 1x5LT"_s << 0;
        QTest::newRow("three digits are no pack") << u"ΝΕΡΟ 100x5LT"_s << 0;
        QTest::newRow("plain name") << u"ΦΕΤΑ"_s << 0;
    }

    void perBoxFromName()
    {
        QFETCH(QString, name);
        QFETCH(int, expected);
        QCOMPARE(order_intake::perBoxFromName(name), expected ? std::optional(expected) : std::nullopt);
    }

    // Pieces per box beyond a double's range are not read as 0.
    void perBoxBeyondADouble()
    {
        QCOMPARE(toNum(u" 1e400 "), std::nullopt);
        QCOMPARE(toNum(QString(400, u'9')), std::nullopt);
        QCOMPARE(toNum(u"1,5e-400"), 0.0);
        const auto perBox = loadPerBox(
            platform::Sheet{{u"Κωδικός"_s, u"Τεμ/Κιβώτιο"_s},
                            {{u"A"_s, u"1e400"_s}, {u"B"_s, u"-1e400"_s}, {u"C"_s, u"6"_s}}});
        QCOMPARE(perBox, (QHash<QString, double>{{u"C"_s, 6}}));
        const Catalog catalog = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Τεμ/Κιβώτιο"_s},
            {{u"A"_s, u"ΝΕΡΟ 500ML ΚΙΒ 24 ΤΜΧ"_s, u"1e400"_s}, {u"B"_s, u"ΦΕΤΑ"_s, QString(400, u'9')}}});
        QCOMPARE(catalog.item(u"A"_s)->perBox, 24.0); // from the name
        QCOMPARE(catalog.item(u"B"_s)->perBox, std::nullopt);
    }

    // The canonical name reads decimal sizes whole, like the lines it is
    // compared with; the one-script name keeps the text as written.
    void decimalSizesInNames()
    {
        const Catalog catalog = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s},
            {{u"G15"_s, u"Γάλα φρέσκο 1,5LT"_s}, {u"W6"_s, u"ΝΕΡΟ 6X1.5LT"_s}, {u"F25"_s, u"ΑΛΕΥΡΙ 2,5 KG"_s}}});
        QCOMPARE(catalog.item(u"G15"_s)->nname, u"ΓΑΛΑ ΦΡΕΣΚΟ 1 5LT"_s);
        QCOMPARE(catalog.item(u"G15"_s)->cname, u"ΓΑΛΑ ΦΡΕΣΚΟ 1500ML"_s);
        QCOMPARE(catalog.item(u"W6"_s)->cname, u"ΝΕΡΟ 6X 1500ML"_s);
        QCOMPARE(catalog.item(u"F25"_s)->cname, u"ΑΛΕΥΡΙ 2500G"_s);
        QCOMPARE(catalog.search(u"γάλα 1,5 lt", 5).first()->code, u"G15"_s);
    }

    void perBoxSheet()
    {
        const auto perBox = loadPerBox(platform::Sheet{{u"Κωδικός"_s, u"Τεμ/Κιβώτιο"_s},
                                                       {{u"A"_s, u"12"_s}, {u"B"_s, u"0"_s}, {u"C"_s, u"x"_s},
                                                        {u""_s, u"5"_s}, {u"A"_s, u"6,5"_s}}});
        QCOMPARE(perBox, (QHash<QString, double>{{u"A"_s, 6.5}}));

        Catalog catalog = Catalog::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s},
                                                             {{u"A100"_s, u"ΦΕΤΑ"_s}, {u"B200"_s, u"ΤΥΡΙ"_s}}});
        const Catalog before = catalog;
        catalog.applyPerBox({{u"A100"_s, 12}, {u"Z"_s, 3}});
        QCOMPARE(catalog.item(u"A100"_s)->perBox, 12.0);
        QCOMPARE(before.item(u"A100"_s)->perBox, std::nullopt); // a copy in use elsewhere is untouched
        // Every view of the catalogue holds the changed item; the others are shared.
        QCOMPARE(catalog.items().first(), catalog.item(u"A100"_s));
        QCOMPARE(catalog.active().first(), catalog.item(u"A100"_s));
        QCOMPARE(catalog.codeIndex().value(u"A100"_s), QList<ItemPtr>{catalog.item(u"A100"_s)});
        QCOMPARE(catalog.item(u"B200"_s), before.item(u"B200"_s));
        QCOMPARE(before.codeIndex().value(u"A100"_s).first()->perBox, std::nullopt);
    }

    // Enough rows for every part of the indexes: each code is on three rows,
    // the middle one inactive, the barcode shared by the first two.
    void indexesOfALargeCatalogue()
    {
        constexpr int codeCount = 2000;
        QList<QStringList> rows;
        for (int copy = 0; copy < 3; ++copy) {
            for (int i = 0; i < codeCount; ++i) {
                rows.append({u"C%1"_s.arg(i, 4, 10, QChar(u'0')), u"ΕΙΔΟΣ %1 %2"_s.arg(i).arg(copy), copy == 2 ? QString() : u"520%1"_s.arg(i),
                             copy == 1 ? u"Όχι"_s : u"Ναι"_s});
            }
        }
        const Catalog catalog =
            Catalog::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s, u"Barcode"_s, u"Ενεργό"_s}, rows});
        for (int i = 0; i < codeCount; ++i) {
            const QString code = u"C%1"_s.arg(i, 4, 10, QChar(u'0'));
            const QList<ItemPtr> &items = catalog.items();
            QCOMPARE(catalog.item(code), items.at(2 * codeCount + i)); // the last row of the code
            QCOMPARE(catalog.codeIndex().value(code),
                     (QList<ItemPtr>{items.at(i), items.at(2 * codeCount + i), items.at(codeCount + i)}));
            QCOMPARE(catalog.codeIndex().value(u"520%1"_s.arg(i)),
                     (QList<ItemPtr>{items.at(i), items.at(codeCount + i)}));
        }
        QVERIFY(!catalog.item(u"C%1"_s.arg(codeCount)));
        QVERIFY(catalog.codeIndex().value(u"C%1"_s.arg(codeCount)).isEmpty());
    }

    void boxesPieces_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("code");
        QTest::addColumn<BoxesPieces>("expected");
        QTest::newRow("boxes") << u"2,5"_s << u"ΚΙΒ"_s << u"P12"_s << BoxesPieces{2.5, 30};
        QTest::newRow("pieces") << u"30"_s << u"ΤΕΜ"_s << u"P12"_s << BoxesPieces{2.5, 30};
        QTest::newRow("hundredths") << u"7"_s << u"ΤΕΜ"_s << u"P3"_s << BoxesPieces{2.33, 7};
        QTest::newRow("no pieces per box") << u"3"_s << u"ΚΙΒ"_s << u"NONE"_s << BoxesPieces{3, std::nullopt};
        QTest::newRow("unknown code") << u"3"_s << u"ΤΕΜ"_s << u"???"_s << BoxesPieces{std::nullopt, 3};
        QTest::newRow("no number") << u"λίγα"_s << u"ΚΙΒ"_s << u"P12"_s << BoxesPieces{};
        QTest::newRow("no unit") << u"3"_s << u""_s << u"P12"_s << BoxesPieces{};
        // A number beyond a double's range is no number (it used to read as 0).
        QTest::newRow("too large exponent") << u"1e400"_s << u"ΚΙΒ"_s << u"P12"_s << BoxesPieces{};
        QTest::newRow("too many digits") << QString(400, u'7') << u"ΤΕΜ"_s << u"P12"_s << BoxesPieces{};
        QTest::newRow("too small is zero") << u"1e-400"_s << u"ΚΙΒ"_s << u"P12"_s << BoxesPieces{0, 0};
    }

    void boxesPieces()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, unit);
        QFETCH(QString, code);
        QFETCH(BoxesPieces, expected);
        const Catalog catalog = Catalog::fromSheet(
            platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s, u"Τεμ/Κιβώτιο"_s},
                            {{u"P12"_s, u"Α"_s, u"12"_s}, {u"P3"_s, u"Β"_s, u"3"_s}, {u"NONE"_s, u"Γ"_s, u""_s}}});
        QCOMPARE(catalog.boxesPieces(code, quantity, unit), expected);
    }

    void vocabulary()
    {
        const Catalog catalog = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s},
            {{u"1"_s, u"Σιρόπι φράουλα 700ml"_s},
             {u"2"_s, u"Σιρόπι μάνγκο"_s},
             {u"3"_s, u"Λικέρ καρύδα"_s, u"όχι"_s}}});
        QCOMPARE(catalog.vocab().words, (QSet<QString>{u"SYRUP"_s, u"STRAWBERRY"_s, u"MANGO"_s}));
        QCOMPARE(catalog.vocab().byFirst.value(u'S'), (QStringList{u"STRAWBERRY"_s, u"SYRUP"_s}));
    }

    void search()
    {
        const Catalog catalog = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s},
            {{u"S1"_s, u"Σιρόπι φράουλα 700ml"_s}, {u"S2"_s, u"Σιρόπι μάνγκο"_s}, {u"L1"_s, u"Λικέρ φράουλα"_s, u"όχι"_s},
             {u"W1"_s, u"Νερό"_s}}});
        QCOMPARE(codes(catalog.search(QString(), 2)), (QStringList{u"S1"_s, u"S2"_s}));
        QCOMPARE(codes(catalog.search(u"σιρόπια"_s, 10)).first(), u"S1"_s);
        QCOMPARE(codes(catalog.search(u"s1"_s, 10)).first(), u"S1"_s); // by code
        QVERIFY(!codes(catalog.search(u"φράουλα"_s, 10)).contains(u"L1"_s));
        QVERIFY(codes(catalog.search(u"φράουλα"_s, 10, false)).contains(u"L1"_s));
        // A misspelt word still finds the item through the fuzzy top-up.
        QCOMPARE(codes(catalog.search(u"σιρόπι μανγκκο"_s, 1)), QStringList{u"S2"_s});
    }

    void activeAlternative()
    {
        const Catalog catalog = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s},
            {{u"OLD"_s, u"Σιρόπι φράουλα 700ml"_s, u"όχι"_s}, {u"NEW"_s, u"Σιρόπι φράουλα 1L"_s},
             {u"X"_s, u"Νερό"_s, u"όχι"_s}}});
        QCOMPARE(catalog.activeAlternative(u"OLD"_s)->code, u"NEW"_s);
        QCOMPARE(catalog.activeAlternative(u"NEW"_s), nullptr); // already active
        QCOMPARE(catalog.activeAlternative(u"X"_s), nullptr);   // nothing close
        QCOMPARE(catalog.activeAlternative(u"NOPE"_s), nullptr);
    }
};

TESSARO_TEST_GUILESS_MAIN(CatalogTest)
#include "test_catalog.moc"
