/*
 * Exercises matchLine(), which turns one line of a customer's order into a row with item code,
 * quantity, unit and a score, or into nothing. The cases follow the ways a row can be found: a
 * line learned in the Store, an item code in the text, or the words of a description. Two limits
 * on the score run through the expectations: 72 is the lowest description score still accepted,
 * and 90 is where a row counts as sure, so 89 marks a match held back for checking. The catalogues
 * are built once and only read, while each test makes its own Store and LineContext, so the tests
 * can run in any order.
 */
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/matcher.h"
#include "order_intake/engine/store.h"
#include "order_intake/engine/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

// Builds a catalogue from rows of code, description and an optional active flag, through the same
// Catalog::fromSheet() that reads a sheet by its Greek headings. A row may stop after two cells;
// such an item counts as active, as the matches on two-cell rows show.
Catalog catalogOf(const QList<QStringList> &items)
{
    return Catalog::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s}, items});
}

// The small catalogue behind most tests. It is a function-local static, so it is built on first
// use, and the const reference keeps one test from changing it for the next.
const Catalog &catalog()
{
    // Several entries exist for one rule each: 12345 and 400 are codes made of digits only, G300
    // and M300 share MONIN and STRAWBERRY, and OLD1 is switched off by its third cell. The score
    // ranges in descriptions_data() depend on these words, so a new item that shares them can
    // shift results elsewhere.
    static const Catalog items = catalogOf({
        {u"S100"_s, u"Σιρόπι φράουλα 700ml"_s},
        {u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s},
        {u"S102"_s, u"Σιρόπι βανίλια 700ml"_s},
        {u"L200"_s, u"BANANA LIQUEUR 700ML"_s},
        {u"12345"_s, u"Νερό φυσικό 500ml"_s},
        {u"400"_s, u"Σιρόπι μέντα 1L"_s},
        {u"G300"_s, u"ΠΟΤΗΡΙ MONIN STRAWBERRY"_s},
        {u"M300"_s, u"MONIN SYRUP STRAWBERRY"_s},
        {u"OLD1"_s, u"Σιρόπι φράουλα παλιό"_s, u"όχι"_s},
    });
    return items;
}

// A wholesaler's items that differ only in a size, strength or count.
const QList<QStringList> &variantItems()
{
    // Kept as plain rows rather than a Catalog because variantsWithout() has to drop a row before
    // the catalogue is built. Items come in pairs whose other words are the same, so only the
    // value can decide between them.
    static const QList<QStringList> items = {
        {u"Y02"_s, u"ΓΙΑΟΥΡΤΙ ΣΤΡΑΓΓΙΣΤΟ 2% 1KG"_s},
        {u"Y10"_s, u"ΓΙΑΟΥΡΤΙ ΣΤΡΑΓΓΙΣΤΟ 10% 1KG"_s},
        {u"W5"_s, u"ΝΕΡΟ ΦΥΣΙΚΟ 5LT"_s},
        {u"W15"_s, u"ΝΕΡΟ ΦΥΣΙΚΟ 1,5LT"_s},
        {u"V750"_s, u"SAVVATIANO WHITE WINE 750ML"_s},
        {u"V187"_s, u"SAVVATIANO WHITE WINE 187ML"_s},
        {u"F5"_s, u"FLOUR SOFT WHEAT 5KG"_s},
        {u"F25"_s, u"FLOUR SOFT WHEAT 2.5KG"_s},
        {u"E4"_s, u"ΓΑΛΑ ΕΒΑΠΟΡΕ 4% 410GR"_s},
        {u"E75"_s, u"ΓΑΛΑ ΕΒΑΠΟΡΕ 7,5% 410GR"_s},
        {u"R2"_s, u"ΧΑΡΤΙ ΚΟΥΖΙΝΑΣ 2 ΡΟΛΑ"_s},
        {u"R3"_s, u"ΧΑΡΤΙ ΚΟΥΖΙΝΑΣ 3 ΡΟΛΑ"_s},
        {u"M10"_s, u"ΧΑΡΤΟΜΑΝΤΗΛΑ ΤΣΕΠΗΣ 10 ΤΕΜ"_s},
        {u"M24"_s, u"ΧΑΡΤΟΜΑΝΤΗΛΑ ΤΣΕΠΗΣ 24 ΤΕΜ"_s},
        {u"P6"_s, u"ΠΙΝΕΛΟ ΣΧΟΛΙΚΟ No 6"_s},
        {u"P8"_s, u"ΠΙΝΕΛΟ ΣΧΟΛΙΚΟ No 8"_s},
    };
    return items;
}

// Siblings of a wholesaler's catalogue, told apart by what shop owners write.
const Catalog &siblings()
{
    // Each group repeats the same words and differs in one value: a weight, volume, dimension,
    // pack count, age, vintage or number. A line that leaves the value out therefore fits the
    // whole group equally, which undecidedLines() relies on.
    static const Catalog items = catalogOf({
        {u"Z1"_s, u"ΖΑΧΑΡΗ ΛΕΥΚΗ 1KG"_s},
        {u"Z5"_s, u"ΖΑΧΑΡΗ ΛΕΥΚΗ 5KG"_s},
        {u"Z25"_s, u"ΖΑΧΑΡΗ ΛΕΥΚΗ 25KG"_s},
        {u"C96"_s, u"ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ ΛΟΥΜΙΔΗΣ 96GR"_s},
        {u"C500"_s, u"ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ ΛΟΥΜΙΔΗΣ 500GR"_s},
        {u"O05"_s, u"ΕΛΑΙΟΛΑΔΟ ΜΙΝΕΡΒΑ 500ML"_s},
        {u"O1"_s, u"ΕΛΑΙΟΛΑΔΟ ΜΙΝΕΡΒΑ 1LT"_s},
        {u"O5"_s, u"ΕΛΑΙΟΛΑΔΟ ΜΙΝΕΡΒΑ 5LT"_s},
        {u"W05"_s, u"WATER ZAGORI 500ML PET"_s},
        {u"W15"_s, u"WATER ZAGORI 1,5LT PET"_s},
        {u"B33"_s, u"ΜΠΥΡΑ ΑΛΦΑ 330ML"_s},
        {u"B50"_s, u"ΜΠΥΡΑ ΑΛΦΑ 500ML"_s},
        {u"N24"_s, u"ΧΑΡΤΟΠΕΤΣΕΤΑ ΛΕΥΚΗ 24X24"_s},
        {u"N33"_s, u"ΧΑΡΤΟΠΕΤΣΕΤΑ ΛΕΥΚΗ 33X33"_s},
        {u"E6"_s, u"ΑΥΓΑ ΜΕΣΑΙΑ 6ΤΕΜ"_s},
        {u"E10"_s, u"ΑΥΓΑ ΜΕΣΑΙΑ 10ΤΕΜ"_s},
        {u"G12"_s, u"WHISKY GLENFIDDICH 12 ΕΤΩΝ 700ML"_s},
        {u"G18"_s, u"WHISKY GLENFIDDICH 18 ΕΤΩΝ 700ML"_s},
        {u"C12"_s, u"WHISKY CHIVAS REGAL 12 YO 700ML"_s},
        {u"C18"_s, u"WHISKY CHIVAS REGAL 18 YO 700ML"_s},
        {u"A19"_s, u"ΚΡΑΣΙ ΑΓΙΩΡΓΙΤΙΚΟ ΣΚΟΥΡΑ 2019 750ML"_s},
        {u"A21"_s, u"ΚΡΑΣΙ ΑΓΙΩΡΓΙΤΙΚΟ ΣΚΟΥΡΑ 2021 750ML"_s},
        {u"P3"_s, u"ΜΑΚΑΡΟΝΙΑ ΜΙΣΚΟ Νο 3 500GR"_s},
        {u"P10"_s, u"ΜΑΚΑΡΟΝΙΑ ΜΙΣΚΟ Νο 10 500GR"_s},
    });
    return items;
}

// The variant items without the one with the given code.
Catalog variantsWithout(const QString &code)
{
    // Works on a copy: removeIf() detaches it from the shared static list, so the next data row
    // starts from the full set again. An empty code matches no item and leaves the list whole.
    QList<QStringList> items = variantItems();
    items.removeIf([&](const QStringList &item) { return item.first() == code; });
    return catalogOf(items);
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data: the latter fills a table and the
// former runs once for each row. QFETCH looks a column up by name and type, so a renamed or
// retyped column must be changed in both.
class MatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // All rows run with an empty Store and no context, so the text alone has to cause the
    // rejection. Several name a real catalogue item on purpose: without the contact word or phone
    // number there would be something to match.
    void rejectedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("key of two runes") << u"Α2"_s;
        QTest::newRow("quantity only") << u"5 κιβ."_s;
        QTest::newRow("contact word") << u"Τηλ. σιρόπι φράουλα 2"_s;
        QTest::newRow("contact word before a colon") << u"VAT: σιρόπι φράουλα 2"_s;
        QTest::newRow("header") << u"Κωδικός Περιγραφή Ποσότητα"_s;
        QTest::newRow("total") << u"Σύνολο 5 κιβώτια"_s;
        // The words are those of S102, but neither the line nor a context gives a quantity.
        // pairedAndTableQuantities() shows a similar line accepted once the quantity comes from
        // outside.
        QTest::newRow("no quantity") << u"σιρόπι βανίλια"_s;
        QTest::newRow("phone number") << u"σιρόπι βανίλια 2 κιβ 2101234567"_s;
        QTest::newRow("nothing like it") << u"2 κιβ ντομάτες"_s;
        // Two shared words and five more: the coverage caps the score at 71.
        QTest::newRow("description score 71") << u"2 κιβ σιρόπι φράουλα κόκκινο μεγάλο γυάλινο φρέσκο ελληνικό"_s;
    }

    void rejectedLines()
    {
        QFETCH(QString, line);
        // Comparing with std::nullopt asks for no row at all, which is stricter than a row with a
        // low score.
        QCOMPARE(matchLine(line, catalog(), Store(), QString()), std::nullopt);
    }

    void learnedLines()
    {
        Store store;
        // learn() is handed the norm() form of a line while matchLine() gets the raw text, so the
        // lookup has to normalise the line itself. That is why the capital Τ in the line below
        // still finds this entry.
        store.learn(u"ΜΑΡΚΕΤ Α"_s, norm(u"το γνωστό μας κιβ"), u"S100"_s);
        store.learn(u"ΜΑΡΚΕΤ Α"_s, norm(u"το παλιό μας"), u"GONE"_s);

        // Found for another customer through the entries for everybody; no quantity needed.
        const auto row = matchLine(u"Το γνωστό μας κιβ"_s, catalog(), store, u"ΜΑΡΚΕΤ Β"_s);
        QVERIFY(row);
        QCOMPARE(row->code, u"S100"_s);
        QCOMPARE(row->score, 100);
        QCOMPARE(row->how, howLearned);
        // The unit is read even though the line has no number: the quantity stays empty and is not
        // filled with a default such as 1.
        QCOMPARE(row->qty, QString());
        QCOMPARE(row->unit, u"ΚΙΒ"_s);

        // A learned code that the catalogue no longer has falls through.
        QCOMPARE(matchLine(u"το παλιό μας"_s, catalog(), store, u"ΜΑΡΚΕΤ Α"_s), std::nullopt);

        // The customer's key words find a line written another way.
        store.learn(u"ΜΑΡΚΕΤ Α"_s, norm(u"2 κιβ καραμέλες γλυκές"), u"S101"_s);
        // The learned line said 2 κιβ and this one says 5 τεμ. Only the item comes from what was
        // learned; quantity and unit are read from the new line, hence 5 and ΤΕΜ.
        const auto byKey = matchLine(u"καραμέλες γλυκές 5 τεμ"_s, catalog(), store, u"ΜΑΡΚΕΤ Α"_s);
        QVERIFY(byKey);
        QCOMPARE(byKey->code, u"S101"_s);
        QCOMPARE(byKey->qty, u"5"_s);
        QCOMPARE(byKey->unit, u"ΤΕΜ"_s);
        // Unlike the whole line above, key words learned for one customer do not carry over to
        // another, and the description alone is not enough here.
        QCOMPARE(matchLine(u"καραμέλες γλυκές 5 τεμ"_s, catalog(), store, u"ΜΑΡΚΕΤ Β"_s), std::nullopt);
    }

    // An empty code column means that the line must not be matched by code. The last two rows use
    // it, and their quantity and unit are then not looked at.
    void codes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("orderNo");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("unit");
        // The code is found whatever its case, and a quantity without a unit becomes pieces, ΤΕΜ.
        QTest::newRow("code with letters") << u"s100 x 3"_s << QString() << u"S100"_s << u"3"_s << u"ΤΕΜ"_s;
        // A code of digits only could just as well be some other number. It is accepted here
        // because little else is on the line, and in the next row because σιρόπι is also a word of
        // item 400.
        QTest::newRow("digits in a short line") << u"2 κιβ 12345"_s << QString() << u"12345"_s << u"2"_s
                                                << u"ΚΙΒ"_s;
        QTest::newRow("digits sharing a word with the item") << u"2 κιβ. σιρόπι 400"_s << QString() << u"400"_s
                                                             << u"2"_s << u"ΚΙΒ"_s;
        // νερ is only the start of Νερό, so it does not support 12345 as a code, although the item
        // is in fact the water.
        QTest::newRow("three letters are no word of the item") << u"2 κιβ νερ 12345"_s << QString() << QString()
                                                               << QString() << QString();
        // The order number is written "s 100" and the line has S100, so the two are compared
        // without regard to case and spaces. An order number repeated on a line would otherwise be
        // booked as an item.
        QTest::newRow("order number is no code") << u"S100 2 κιβ"_s << u"s 100"_s << QString() << QString()
                                                 << QString();
    }

    void codes()
    {
        QFETCH(QString, line);
        QFETCH(QString, orderNo);
        QFETCH(QString, code);
        QFETCH(QString, qty);
        QFETCH(QString, unit);
        LineContext context;
        context.orderNo = orderNo;
        const auto row = matchLine(line, catalog(), Store(), QString(), context);
        if (code.isEmpty()) {
            // A row found through the description would still be right here; only the code route
            // is ruled out.
            QVERIFY(!row || row->how != howCode);
            return;
        }
        QVERIFY(row);
        QCOMPARE(row->how, howCode);
        QCOMPARE(row->code, code);
        QCOMPARE(row->score, 100);
        QCOMPARE(row->qty, qty);
        QCOMPARE(row->unit, unit);
    }

    void bareNumberNeedsSupport()
    {
        // Here 400 is a water, while in catalog() it is a syrup. The line speaks of strawberry
        // syrup, so the number gets no support from its item's words and the description of S1
        // wins.
        const Catalog withWater = catalogOf({{u"400"_s, u"Νερό φυσικό"_s}, {u"S1"_s, u"Σιρόπι φράουλα"_s}});
        const auto row = matchLine(u"2 κιβ. σιρόπι φράουλα 400"_s, withWater, Store(), QString());
        QVERIFY(row);
        QCOMPARE(row->code, u"S1"_s);
        QCOMPARE(row->how, howDescription);
    }

    // The ranges state what matters in each case: a minimum of 72 means accepted, and a maximum of
    // 89 means accepted but not sure.
    void descriptions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("minScore");
        QTest::addColumn<int>("maxScore");
        QTest::newRow("greek words") << u"2 κιβ σιρόπι φράουλα"_s << u"S100"_s << 90 << 100;
        // OLD1 holds all three words of the line and would fit better than S100, but it is
        // inactive and must not be offered.
        QTest::newRow("inactive item never") << u"3 σιρόπι φράουλα παλιό"_s << u"S100"_s << 72 << 100;
        QTest::newRow("one meaningful word") << u"2 κιβ καραμέλα"_s << u"S101"_s << 72 << 89;
        // The Greek spelling has to meet the Latin words BANANA LIQUEUR; such a match is kept
        // below 90.
        QTest::newRow("transliterated") << u"2 κιβ μπανάνα λικέρ"_s << u"L200"_s << 72 << 89;
        // G300 and M300 both contain the two words of the line, so word overlap alone cannot
        // separate them; the glass, ΠΟΤΗΡΙ, has to give way to the syrup.
        QTest::newRow("promotional item loses") << u"2 κιβ monin strawberry"_s << u"M300"_s << 72 << 100;
        QTest::newRow("unmatched words lower the score") << u"2 κιβ σιρόπι φράουλα μεγάλο ποιοτικό"_s
                                                         << u"S100"_s << 72 << 80;
        // Three shared words and seven more: the coverage caps the score at 72.
        QTest::newRow("description score 72")
            << u"2 κιβ monin σιρόπι φράουλα κόκκινο μεγάλο γυάλινο φρέσκο ελληνικό χειμερινό κλασικό"_s << u"M300"_s
            << 72 << 72;
        // Same extra words as in "unmatched words lower the score", now in parentheses. The ranges
        // do not overlap, 72 to 80 there and 81 to 100 here, so the parentheses must make a
        // difference.
        QTest::newRow("words in parentheses do not") << u"2 κιβ σιρόπι φράουλα (μεγάλο ποιοτικό)"_s << u"S100"_s
                                                     << 81 << 100;
    }

    void descriptions()
    {
        QFETCH(QString, line);
        QFETCH(QString, code);
        QFETCH(int, minScore);
        QFETCH(int, maxScore);
        const auto row = matchLine(line, catalog(), Store(), QString());
        QVERIFY(row);
        QCOMPARE(row->code, code);
        QCOMPARE(row->how, howDescription);
        // The row keeps the line exactly as it came in, not its normalised form.
        QCOMPARE(row->src, line);
        QVERIFY2(row->score >= minScore && row->score <= maxScore, qPrintable(QString::number(row->score)));
    }

    // A line that names a size, strength or count gets the item that agrees
    // with it when there is one; an item that contradicts it is never sure.
    void sizesAndCounts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("missing"); // the item left out of the catalogue
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("sure");
        // Makes two rows from one line. With the full catalogue the right item must be sure; with
        // that item left out, its sibling is still returned but must score below 90, because it
        // contradicts the line.
        const auto add = [](const char *name, const QString &line, const QString &right, const QString &other) {
            // The "%s" is needed because addRow() takes a printf format: a name passed directly
            // would be read as one.
            QTest::addRow("%s", name) << line << QString() << right << true;
            QTest::addRow("%s, only the other", name) << line << right << other << false;
        };
        add("percent", u"γιαούρτι στραγγιστό 10% 1κ"_s, u"Y10"_s, u"Y02"_s);
        // The 5 after the decimal point must not be taken for 5LT, or W5 would win; the trailing 6
        // is the quantity.
        add("decimal point litres", u"Νερό φυσικό 1.5LT 6"_s, u"W15"_s, u"W5"_s);
        add("decimal comma greek litres", u"νερό φυσικό 1,5 λιτ. 6"_s, u"W15"_s, u"W5"_s);
        // 75cl and 750ML are the same volume in different units, so values are compared after
        // conversion and not as text.
        add("centilitres", u"Savvatiano white wine 75cl x 6"_s, u"V750"_s, u"V187"_s);
        add("decimal kilograms", u"flour soft wheat 2,5 kg x 4"_s, u"F25"_s, u"F5"_s);
        add("decimal percent", u"γάλα εβαπορέ 7.5% 410gr 12"_s, u"E75"_s, u"E4"_s);
        add("rolls", u"χαρτί κουζίνας 3 ρολά 5 κιβ"_s, u"R3"_s, u"R2"_s);
        // 5 κιβ is already the quantity, which leaves 24 τεμ. to describe the pack.
        add("pieces in the name", u"5 κιβ χαρτομάντηλα τσέπης 24 τεμ."_s, u"M24"_s, u"M10"_s);
        add("number", u"πινέλο σχολικό νο 8 10 τεμ"_s, u"P8"_s, u"P6"_s);
        // The line's own quantity in pieces says nothing about the item.
        QTest::newRow("pieces ordered") << u"χαρτομάντηλα τσέπης 10 τεμ"_s << u"M10"_s << u"M24"_s << true;
        // Without such values the line does not choose between the two.
        QTest::newRow("no values") << u"γιαούρτι στραγγιστό 2κ"_s << QString() << u"Y02"_s << false;
    }

    void sizesAndCounts()
    {
        QFETCH(QString, line);
        QFETCH(QString, missing);
        QFETCH(QString, code);
        QFETCH(bool, sure);
        const auto row = matchLine(line, variantsWithout(missing), Store(), QString());
        QVERIFY(row);
        QCOMPARE(row->code, code);
        QCOMPARE(row->how, howDescription);
        // Compares both ways: a row that should be in doubt fails when it scores 90 or more, just
        // as a sure one fails below 90.
        QVERIFY2((row->score >= 90) == sure, qPrintable(QString::number(row->score)));
    }

    // Sizes written the way shop owners write them choose the sibling; the
    // quantity is read around them.
    void shopWrittenSizes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("qty");
        // κ stands for kilos here because 4 τεμ already gives the quantity. Without a second
        // number the same 5κ is read as boxes, see undecidedLines_data().
        QTest::newRow("bare κ") << u"ζάχαρη λευκή 5κ 4 τεμ"_s << u"Z5"_s << u"4"_s;
        QTest::newRow("bare κ with a dot") << u"ζάχαρη λευκή 25κ. 2 σακιά"_s << u"Z25"_s << u"2"_s;
        QTest::newRow("of a kilo") << u"ζάχαρη λευκή κιλού 20 τεμ"_s << u"Z1"_s << u"20"_s;
        // Half a kilo is 500GR, in words here and as 1/2 in the next row. The line also leaves out
        // ΕΛΛΗΝΙΚΟΣ and must still be sure.
        QTest::newRow("half a kilo") << u"καφές λουμίδης μισό κιλό 4"_s << u"C500"_s << u"4"_s;
        QTest::newRow("fraction") << u"καφές λουμίδης 1/2 κιλό x 3"_s << u"C500"_s << u"3"_s;
        QTest::newRow("bare λ") << u"ελαιόλαδο μινέρβα 5λ 4 τεμ"_s << u"O5"_s << u"4"_s;
        QTest::newRow("a half litre") << u"ελαιόλαδο μινέρβα μισόλιτρο 12"_s << u"O05"_s << u"12"_s;
        QTest::newRow("of a litre") << u"ελαιόλαδο μινέρβα λίτρου 12"_s << u"O1"_s << u"12"_s;
        // A decimal without a unit is taken as litres, so 1.5 fits 1,5LT and 0,5 below fits 500ML.
        // A bare 330 is taken as millilitres.
        QTest::newRow("bare decimal, Greeklish") << u"water zagori 1.5 x 6"_s << u"W15"_s << u"6"_s;
        QTest::newRow("bare decimal comma") << u"μπύρα άλφα 0,5 2 κιβ"_s << u"B50"_s << u"2"_s;
        QTest::newRow("bare millilitres") << u"μπύρα άλφα 330 4 κιβ"_s << u"B33"_s << u"4"_s;
        QTest::newRow("dimension with a slash") << u"χαρτοπετσέτα λευκή 33/33 10"_s << u"N33"_s << u"10"_s;
        QTest::newRow("dimension with a star") << u"χαρτοπετσέτα λευκή 33*33 20"_s << u"N33"_s << u"20"_s;
        // Two bare numbers: των marks 10 as the pack, which leaves 5 as the quantity.
        QTest::newRow("pack of ten, των") << u"αυγά μεσαία των 10 5"_s << u"E10"_s << u"5"_s;
        QTest::newRow("pack of ten, -άρι") << u"αυγά μεσαία 10άρι 6"_s << u"E10"_s << u"6"_s;
        QTest::newRow("age in Greek") << u"whisky glenfiddich 18 ετών 2"_s << u"G18"_s << u"2"_s;
        QTest::newRow("age in Latin") << u"chivas regal 18 years 3"_s << u"C18"_s << u"3"_s;
        QTest::newRow("age in Greeklish") << u"chivas regal 18 eton x 2"_s << u"C18"_s << u"2"_s;
        QTest::newRow("age as -ari in Greeklish") << u"chivas regal 12ari x 6"_s << u"C12"_s << u"6"_s;
        QTest::newRow("age as -άρι") << u"chivas regal 12άρι 6 τεμ"_s << u"C12"_s << u"6"_s;
        // 2021 has to be recognised as a year, or it could end up as the quantity instead of 12.
        QTest::newRow("vintage") << u"αγιωργίτικο σκούρα 2021 12"_s << u"A21"_s << u"12"_s;
        QTest::newRow("numbered, Greek letters") << u"μακαρόνια μίσκο νο 10 20 τεμ"_s << u"P10"_s << u"20"_s;
        QTest::newRow("numbered, Latin letters") << u"μακαρόνια μίσκο No 3 1 κιβ"_s << u"P3"_s << u"1"_s;
    }

    void shopWrittenSizes()
    {
        QFETCH(QString, line);
        QFETCH(QString, code);
        QFETCH(QString, qty);
        const auto row = matchLine(line, siblings(), Store(), QString());
        QVERIFY(row);
        // Checked before the code, so a wrongly read quantity is reported even if the item is
        // wrong too.
        QCOMPARE(row->qty, qty);
        if (code.isEmpty()) {
            QVERIFY2(row->score < 90, qPrintable(row->code)); // the line does not choose
            return;
        }
        QCOMPARE(row->code, code);
        QVERIFY2(row->score >= 90, qPrintable(QString::number(row->score)));
    }

    // A sibling that lacks the size the line names is not sure when another
    // candidate names it.
    void lackingTheStatedSize()
    {
        // The descriptions are uneven on purpose: G has WHISKY but no age, G18 has the age but no
        // WHISKY. For the first line below, G shares three words and G18 only two.
        const Catalog catalog = catalogOf({{u"G"_s, u"WHISKY GLENFIDDICH RESERVE 700ML"_s},
                                           {u"G18"_s, u"GLENFIDDICH RESERVE 18 ΕΤΩΝ 700ML"_s}});
        const auto row = matchLine(u"whisky glenfiddich reserve 18 ετών 2"_s, catalog, Store(), QString());
        QVERIFY(row);
        QCOMPARE(row->code, u"G"_s); // shares more words with the line
        // G wins on words but says nothing about 18 years, and G18 does, so its score stops at 89,
        // just under the limit for sure.
        QCOMPARE(row->score, 89);
        // The same line without the age: nothing is left for G18 to answer better, so G is sure
        // again. This shows that the cap comes from the stated age and not from G18 merely being
        // there.
        const auto plain = matchLine(u"whisky glenfiddich reserve 2"_s, catalog, Store(), QString());
        QVERIFY(plain);
        QCOMPARE(plain->code, u"G"_s);
        QVERIFY(plain->score >= 90);
    }

    // A word the line names that tells siblings apart (a packaging, a flavour,
    // a colour, also shortened with a dot) chooses the item that carries it;
    // an item that lacks it is not sure when another candidate carries it.
    void tellingWords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("missing"); // items left out of the catalogue
        QTest::addColumn<QString>("code");        // empty: no row, or not sure
        QTest::addColumn<bool>("sure");
        // With the item that carries the word left out, no other is sure.
        const auto add = [](const char *name, const QString &line, const QString &right, bool sure = true) {
            QTest::addRow("%s", name) << line << QStringList() << right << sure;
            QTest::addRow("%s, left out", name) << line << QStringList{right} << QString() << false;
        };
        // Z330 is a can too, so K330 must win although both carry κουτί; Z330 has the extra word
        // ZERO, which the line does not mention. No second row is made, since leaving K330 out
        // would still leave an item with the word.
        QTest::newRow("can") << u"coca cola κουτί 24 τεμ"_s << QStringList() << u"K330"_s << true;
        add("PET, Latin", u"coca cola pet 12 pcs"_s, u"P500"_s);
        add("glass", u"coca cola γυάλινη 24 τεμ"_s, u"G250"_s);
        QTest::newRow("bottle") << u"μπύρα φιξ φιάλη 500ml 2 κιβ"_s << QStringList() << u"F500"_s << true;
        // The beers are listed once in Greek and once in Latin letters. The Greeklish line must
        // reach C500L, whose spelling it shares, and not only the Greek can C500.
        add("can, Greeklish", u"mpyra fix kouti 500ml 2 kib"_s, u"C500L"_s);
        // A shortened word chooses the item, but the row stays to check.
        add("shortened flavour", u"σιρόπι monin μεν. 2 τεμ"_s, u"MINT"_s, false);
        add("shortened flavour, Latin", u"monin syrup straw. 2"_s, u"STRAW"_s, false);
        add("shortened colour", u"κρασί χύμα κοκ. 5λ 4"_s, u"RED"_s, false);
        add("colour", u"κρασί χύμα λευκό 5λ 4"_s, u"WHITE"_s);
        // The reverse of the can row: the line names ZERO but not the packaging, so Z330 has to
        // beat the other colas.
        add("variant word", u"coca cola zero 24 τεμ"_s, u"Z330"_s);
    }

    void tellingWords()
    {
        QFETCH(QStringList, missing);
        QFETCH(QString, line);
        QFETCH(QString, code);
        QFETCH(bool, sure);
        QList<QStringList> items = {
            {u"K330"_s, u"COCA COLA ΚΟΥΤΙ 330ML"_s},   {u"P500"_s, u"COCA COLA PET 500ML"_s},
            {u"G250"_s, u"COCA COLA ΓΥΑΛΙΝΗ 250ML"_s}, {u"Z330"_s, u"COCA COLA ZERO ΚΟΥΤΙ 330ML"_s},
            {u"F500"_s, u"ΜΠΥΡΑ ΦΙΞ ΦΙΑΛΗ 500ML"_s},   {u"C500"_s, u"ΜΠΥΡΑ ΦΙΞ ΚΟΥΤΙ 500ML"_s},
            {u"F500L"_s, u"MPYRA FIX FIALI 500ML"_s},  {u"C500L"_s, u"MPYRA FIX KOUTI 500ML"_s},
            {u"MINT"_s, u"ΣΙΡΟΠΙ MONIN ΜΕΝΤΑ 700ML"_s}, {u"STRAW"_s, u"MONIN SYRUP STRAWBERRY 700ML"_s},
            {u"RED"_s, u"ΚΡΑΣΙ ΧΥΜΑ ΚΟΚΚΙΝΟ 5LT"_s},   {u"WHITE"_s, u"ΚΡΑΣΙ ΧΥΜΑ ΛΕΥΚΟ 5LT"_s},
        };
        // The list is local and not static, so it can be trimmed here for each row before the
        // catalogue is built.
        items.removeIf([&](const QStringList &item) { return missing.contains(item.first()); });
        const auto row = matchLine(line, catalogOf(items), Store(), QString());
        if (code.isEmpty()) {
            QVERIFY2(!row || row->score < 90, qPrintable(row->code));
            return;
        }
        QVERIFY(row);
        QCOMPARE(row->code, code);
        QVERIFY2((row->score >= 90) == sure, qPrintable(QString::number(row->score)));
    }

    // A line that matches siblings equally and says nothing of what tells them
    // apart is shown for checking, whichever sibling comes first.
    void undecidedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("code"); // empty: not sure
        QTest::newRow("sizes, Greek") << u"ζάχαρη λευκή 4"_s << QString();
        QTest::newRow("sizes, Latin") << u"water zagori 10 κιβ"_s << QString();
        QTest::newRow("sizes, Greeklish line, Greek unit") << u"water zagori 5 kib"_s << QString();
        // With no other number on the line, 5κ is the quantity in boxes. It must not select the
        // 5KG sugar, as 5κ does when a quantity follows it.
        QTest::newRow("κ, the line's only number, is boxes") << u"ζάχαρη λευκή 5κ"_s << QString();
        QTest::newRow("ages") << u"chivas regal 6 φιάλες"_s << QString();
        // The same rule for ages: 18 is the only number, so even with yo behind it the line may
        // not settle on C18. With a further number, as in "age named" below, the age counts.
        QTest::newRow("age, the line's only number") << u"chivas regal 18 yo"_s << QString();
        QTest::newRow("vintages") << u"αγιωργίτικο σκούρα 6 φιάλες"_s << QString();
        QTest::newRow("numbers") << u"μακαρόνια μίσκο 2 κιβ"_s << QString();
        QTest::newRow("dimensions") << u"χαρτοπετσέτα λευκή 10 πακ"_s << QString();
        QTest::newRow("pack counts") << u"αυγά μεσαία 5 κιβ"_s << QString();
        // Lines that choose stay sure.
        QTest::newRow("size named") << u"ζάχαρη λευκή 5 κιλά 4"_s << u"Z5"_s;
        QTest::newRow("age named") << u"chivas regal 12 years 6"_s << u"C12"_s;
        QTest::newRow("one item of its name") << u"whisky glenfiddich 12 ετών 6"_s << u"G12"_s;
    }

    void undecidedLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, code);
        const auto row = matchLine(line, siblings(), Store(), QString());
        // A row is required even for undecided lines: they are shown with a low score and not
        // dropped. Which sibling it holds is left open.
        QVERIFY(row);
        if (code.isEmpty()) {
            QVERIFY2(row->score < 90, qPrintable(row->code));
            return;
        }
        QCOMPARE(row->code, code);
        QVERIFY2(row->score >= 90, qPrintable(QString::number(row->score)));
    }

    // Siblings that differ in one word the line does not name (a flavour, a
    // colour) leave it undecided; an item with more words is no sibling.
    void undecidedBetweenWords()
    {
        // Kept apart so that the same item can be tried with and without its white sibling.
        const QList<QStringList> red = {{u"R"_s, u"ΚΡΑΣΙ ΧΥΜΑ ΚΟΚΚΙΝΟ ΑΣΚΟΣ 5LT"_s}};
        const Catalog catalog = catalogOf(red
                                          + QList<QStringList>{{u"W"_s, u"ΚΡΑΣΙ ΧΥΜΑ ΛΕΥΚΟ ΑΣΚΟΣ 5LT"_s},
                                                               {u"S"_s, u"ΣΙΡΟΠΙ ΦΡΑΟΥΛΑ 700ML"_s},
                                                               {u"M"_s, u"MONIN SYRUP STRAWBERRY 700ML"_s}});
        const QString line = u"κρασί χύμα ασκός 5λ 4"_s;
        const auto wine = matchLine(line, catalog, Store(), QString());
        QVERIFY(wine);
        QVERIFY2(wine->score < 90, qPrintable(QString::number(wine->score)));
        // Same line, but no white wine in the catalogue: κόκκινο missing from the line no longer
        // matters, and the red is sure.
        const auto onlyRed = matchLine(line, catalogOf(red), Store(), QString());
        QVERIFY(onlyRed);
        QVERIFY2(onlyRed->score >= 90, qPrintable(QString::number(onlyRed->score)));
        // M contains syrup and strawberry as well but adds MONIN. That makes it a longer item and
        // not a sibling, so it must not put S in doubt.
        const auto syrup = matchLine(u"σιρόπι φράουλα 2 κιβ"_s, catalog, Store(), QString());
        QVERIFY(syrup);
        QCOMPARE(syrup->code, u"S"_s);
        QVERIFY(syrup->score >= 90);
    }

    // Codes and lines learned for other wordings are checked the same way; a
    // line the clerk taught as it stands is not.
    void sizesAgainstCodesAndLearning()
    {
        const Catalog variants = variantsWithout(QString());
        // Packs code, way of matching and score into one string, so that one comparison covers all
        // three. Without a row it gives an empty string, which fails the comparison instead of
        // reading an empty result.
        const auto score = [&](const QString &line, const Store &store) {
            const auto row = matchLine(line, variants, store, u"ΜΑΡΚΕΤ Α"_s);
            return row ? u"%1 %2 %3"_s.arg(row->code, row->how).arg(row->score) : QString();
        };
        // The code is plain, but 10% contradicts the 2% of Y02, so the usual 100 for a code drops
        // to 89. With 2% in the next line it stays at 100.
        QCOMPARE(score(u"Y02 γιαούρτι στραγγιστό 10% 3 κιβ"_s, Store()), u"Y02 κωδικός 89"_s);
        QCOMPARE(score(u"Y02 γιαούρτι στραγγιστό 2% 3 κιβ"_s, Store()), u"Y02 κωδικός 100"_s);
        Store store;
        store.learn(u"ΜΑΡΚΕΤ Α"_s, norm(u"γιαούρτι στραγγιστό 2% 1κ"), u"Y02"_s);
        store.learn(u"ΜΑΡΚΕΤ Α"_s, norm(u"γιαούρτι 10% του Νίκου"), u"Y02"_s);
        // This wording was not taught; it is found through the key words of the first learned
        // line, so its 10% is checked against Y02 and the score stops at 89.
        QCOMPARE(score(u"γιαούρτι στραγγιστό 10% 2κ"_s, store), u"Y02 μάθηση 89"_s);
        QCOMPARE(score(u"γιαούρτι στραγγιστό 2% 2κ"_s, store), u"Y02 μάθηση 100"_s);
        // Taught exactly like this, so it keeps 100 although 10% disagrees with the item: the
        // clerk's decision outranks the check.
        QCOMPARE(score(u"γιαούρτι 10% του Νίκου"_s, store), u"Y02 μάθηση 100"_s);
    }

    void hintsCompleteShortLines()
    {
        LineContext context;
        // Hints are given in the form meaningful() returns, SYRUP and not σιρόπι. Together with
        // βανίλια it points to S102.
        context.hints = {u"SYRUP"_s};
        const auto row = matchLine(u"βανίλια 2"_s, catalog(), Store(), QString(), context);
        QVERIFY(row);
        QCOMPARE(row->code, u"S102"_s);
        QCOMPARE(row->qty, u"2"_s);
    }

    void pairedAndTableQuantities()
    {
        LineContext paired;
        // The item line has no quantity of its own; both number and unit come from the paired
        // line.
        paired.qtyLine = u"3 κιβ"_s;
        auto row = matchLine(u"σιρόπι καραμέλα"_s, catalog(), Store(), QString(), paired);
        QVERIFY(row);
        QCOMPARE(row->qty, u"3"_s);
        QCOMPARE(row->unit, u"ΚΙΒ"_s);

        LineContext table;
        // The quantity from the table wins over the 7 at the end of the line. Its empty unit is
        // filled with pieces, ΤΕΜ.
        table.tableQty = QtyUnit{u"4"_s, QString()};
        row = matchLine(u"S101 | Σιρόπι καραμέλα | 7"_s, catalog(), Store(), QString(), table);
        QVERIFY(row);
        QCOMPARE(row->qty, u"4"_s);
        QCOMPARE(row->unit, u"ΤΕΜ"_s);
    }

    void meaningfulWords()
    {
        // Singular and plural give one SYRUP, in order of first appearance and translated from
        // Greek. Numbers, units, sizes, και and the mixed X12 drop out.
        QCOMPARE(meaningful(u"2 κιβ. σιρόπι σιρόπια 700ml και X12 φράουλα"),
                 (QStringList{u"SYRUP"_s, u"STRAWBERRY"_s}));
        QVERIFY(isHeader(u"Κωδικός | Ποσότητα"));
        // A heading needs two different column words; the same one twice is not enough.
        QVERIFY(!isHeader(u"Κωδικός κωδικός"));
    }

    void rowJson()
    {
        Row row;
        row.src = u"a"_s;
        row.score = 91;
        const QJsonObject json = row.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. All seven are
        // written even though only src and score were set.
        QCOMPARE(json.keys(), (QStringList{u"code"_s, u"how"_s, u"name"_s, u"qty"_s, u"score"_s, u"src"_s, u"unit"_s}));
        QCOMPARE(json.value(u"score"_s).toInt(), 91);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
TESSARO_TEST_GUILESS_MAIN(MatcherTest)
#include "test_matcher.moc"
