#include "order_intake/engine/measures.h"
#include "order_intake/engine/text.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

QString kindName(MeasureKind kind)
{
    // In the order of MeasureKind.
    static const QStringList names = {u"ml"_s,   u"g"_s,    u"%"_s,         u"rolls"_s, u"pieces"_s, u"no"_s,
                                      u"age"_s,  u"year"_s, u"dimension"_s, u"amount"_s, u"count"_s};
    return names.at(int(kind));
}

// "value kind" of every measure of the text, with what it covers in the upper text.
QStringList described(const QString &text, MeasureSource source = MeasureSource::itemName)
{
    const QString upper = plainUpper(text);
    QStringList out;
    for (const Measure &measure : measuresOf(upper, source))
        out.append(u"%1 %2 [%3]"_s.arg(QString::number(measure.value), kindName(measure.kind),
                                       upper.sliced(measure.from, measure.to - measure.from)));
    return out;
}

QList<Measure> of(const QString &text, MeasureSource source = MeasureSource::itemName)
{
    return measuresOf(plainUpper(text), source);
}

} // namespace

class MeasuresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("litres, decimal comma, Greek word") << u"Γάλα 1,5 λίτρα"_s << QStringList{u"1500 ml [1,5 ΛΙΤΡΑ]"_s};
        QTest::newRow("litres, decimal point, glued") << u"ΓΑΛΑ 1.5LT"_s << QStringList{u"1500 ml [1.5LT]"_s};
        QTest::newRow("centilitres") << u"κρασί 75cl"_s << QStringList{u"750 ml [75CL]"_s};
        QTest::newRow("mixed-script unit") << u"1,5\u039BIT"_s << QStringList{u"1500 ml [1,5\u039BIT]"_s};
        QTest::newRow("pack of bottles") << u"ΝΕΡΟ 6X1,5LT"_s << QStringList{u"1500 ml [1,5LT]"_s};
        QTest::newRow("size before a pack count") << u"ΝΕΡΟ 500MLX12"_s << QStringList{u"500 ml [500ML]"_s};
        QTest::newRow("kilograms") << u"Αλεύρι 2.5KG"_s << QStringList{u"2500 g [2.5KG]"_s};
        QTest::newRow("grams, Greek abbreviation") << u"φέτα 400 γρ. 5"_s << QStringList{u"400 g [400 ΓΡ]"_s};
        QTest::newRow("kilos, Greek word") << u"τυρί 2,5 κιλά"_s << QStringList{u"2500 g [2,5 ΚΙΛΑ]"_s};
        QTest::newRow("percent") << u"γιαούρτι 10% 1κ"_s << QStringList{u"10 % [10%]"_s};
        QTest::newRow("percent with decimals and a space") << u"γάλα 3,5 %"_s << QStringList{u"3.5 % [3,5 %]"_s};
        QTest::newRow("degrees") << u"τσίπουρο 40°"_s << QStringList{u"40 % [40°]"_s};
        QTest::newRow("temperature is no strength") << u"κατάψυξη -18°C"_s << QStringList();
        QTest::newRow("rolls") << u"χαρτί κουζίνας 3 ρολά"_s << QStringList{u"3 rolls [3 ΡΟΛΑ]"_s};
        QTest::newRow("pieces") << u"χαρτομάντηλα 12 τεμ."_s << QStringList{u"12 pieces [12 ΤΕΜ]"_s};
        QTest::newRow("number, Latin") << u"Πινέλο No 6"_s << QStringList{u"6 no [NO 6]"_s};
        QTest::newRow("number, Greek letters") << u"πινέλο νο.8"_s << QStringList{u"8 no [ΝΟ.8]"_s};
        QTest::newRow("number with the ordinal sign") << u"Nº 3"_s << QStringList{u"3 no [Nº 3]"_s};
        QTest::newRow("count before a number") << u"10 Νο 6 πινέλα"_s << QStringList{u"6 no [ΝΟ 6]"_s};
        QTest::newRow("several") << u"Νερό 500ml (ΚΙΒ 24 ΤΕΜ)"_s
                                 << QStringList{u"500 ml [500ML]"_s, u"24 pieces [24 ΤΕΜ]"_s};
        QTest::newRow("box words are no measures") << u"2 κιβ. σιρόπι"_s << QStringList();
        QTest::newRow("bare numbers and codes") << u"ΦΕΤΑ 400 12345 A4 B12ML"_s << QStringList();
        QTest::newRow("a word that starts with NO") << u"NOVA 6"_s << QStringList();
        QTest::newRow("unit word inside a longer word") << u"5 LTD"_s << QStringList();
        QTest::newRow("more than five digits") << u"123456ML"_s << QStringList();
        QTest::newRow("more than three decimals") << u"1,2345 L"_s << QStringList();
        QTest::newRow("number of four digits") << u"NO 1234"_s << QStringList();
        QTest::newRow("number before decimals") << u"NO 12,5"_s << QStringList();
        QTest::newRow("age, Greek") << u"WHISKY 12 ΕΤΩΝ 700ML"_s
                                    << QStringList{u"12 age [12 ΕΤΩΝ]"_s, u"700 ml [700ML]"_s};
        QTest::newRow("age, Latin") << u"CHIVAS 18 YO"_s << QStringList{u"18 age [18 YO]"_s};
        QTest::newRow("vintage") << u"ΚΡΑΣΙ 2019 750ML"_s << QStringList{u"2019 year [2019]"_s, u"750 ml [750ML]"_s};
        QTest::newRow("dimension") << u"ΧΑΡΤΟΠΕΤΣΕΤΑ 33X33 100ΤΕΜ"_s
                                   << QStringList{u"330033 dimension [33X33]"_s, u"100 pieces [100ΤΕΜ]"_s};
        QTest::newRow("a year glued to letters, a code of digits") << u"2000W 20190"_s << QStringList();
        QTest::newRow("names read no order line forms") << u"ΖΑΧΑΡΗ 5Κ 0,5 330 ΜΙΣΟ ΚΙΛΟ 33/33"_s << QStringList();
    }

    // Order lines write sizes in more ways than item names.
    void readOrderLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("kilograms with a bare κ") << u"ζάχαρη 25κ. 2"_s << QStringList{u"25000 g [25Κ]"_s};
        QTest::newRow("a Latin K is no kilogram") << u"sugar 25K 2"_s << QStringList();
        QTest::newRow("litres with a bare λ") << u"γάλα 2λ 6"_s << QStringList{u"2000 ml [2Λ]"_s};
        QTest::newRow("half a kilo") << u"καφές μισό κιλό 4"_s << QStringList{u"500 g [ΜΙΣΟ ΚΙΛΟ]"_s};
        QTest::newRow("a half litre") << u"γάλα μισόλιτρο 12"_s << QStringList{u"500 ml [ΜΙΣΟΛΙΤΡΟ]"_s};
        QTest::newRow("a fraction") << u"καφές 1/2 κιλό 3"_s << QStringList{u"500 g [1/2 ΚΙΛΟ]"_s};
        QTest::newRow("of a litre") << u"ελαιόλαδο λίτρου 12"_s << QStringList{u"1000 ml [ΛΙΤΡΟΥ]"_s};
        QTest::newRow("of a kilo") << u"ζάχαρη κιλού 20"_s << QStringList{u"1000 g [ΚΙΛΟΥ]"_s};
        QTest::newRow("a bare decimal") << u"νερό 1,5 6"_s << QStringList{u"1500 amount [1,5]"_s};
        QTest::newRow("a bare size of three digits") << u"κουτάκι 330 24"_s << QStringList{u"330 amount [330]"_s};
        QTest::newRow("two digits are no size") << u"νερό 24 κιβ"_s << QStringList();
        QTest::newRow("prices are no sizes") << u"νερό 2,50€ 0,80 ευρώ €1,20 3 EUR"_s << QStringList();
        QTest::newRow("a pack count, των") << u"αυγά των 10 5"_s << QStringList{u"10 pieces [ΤΩΝ 10]"_s};
        QTest::newRow("των before a unit is a size") << u"ζάχαρη των 25 κιλών 2"_s << QStringList{u"25000 g [25 ΚΙΛΩΝ]"_s};
        QTest::newRow("a count, -άρι") << u"αυγά 10άρι 6"_s << QStringList{u"10 count [10ΑΡΙ]"_s};
        QTest::newRow("a dozen") << u"αυγά εξάδα 10"_s << QStringList{u"6 pieces [ΕΞΑΔΑ]"_s};
        QTest::newRow("dimension with a slash") << u"χαρτοπετσέτες 33/33 10"_s
                                                << QStringList{u"330033 dimension [33/33]"_s};
        QTest::newRow("dimension with a star") << u"χαρτοπετσέτες 33*33 10"_s
                                               << QStringList{u"330033 dimension [33*33]"_s};
        QTest::newRow("age in years") << u"chivas 18 χρονών 2"_s << QStringList{u"18 age [18 ΧΡΟΝΩΝ]"_s};
        QTest::newRow("age in Greeklish") << u"chivas 18 xronon 2"_s << QStringList{u"18 age [18 XRONON]"_s};
        QTest::newRow("a count in Greeklish") << u"chivas 12ari 2"_s << QStringList{u"12 count [12ARI]"_s};
        QTest::newRow("a date is no dimension or vintage") << u"παράδοση 12/05/2024"_s << QStringList();
        QTest::newRow("a pack of bottles is no dimension") << u"νερό 6x1,5lt 3"_s << QStringList{u"1500 ml [1,5LT]"_s};
    }

    void readOrderLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(described(text, MeasureSource::orderLine), expected);
    }

    void read()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(described(text), expected);
    }

    void contradicts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("expected");
        QTest::newRow("other percent") << u"γιαούρτι 10%"_s << u"ΓΙΑΟΥΡΤΙ 2% 1KG"_s << true;
        QTest::newRow("same percent, item names more") << u"γιαούρτι 2%"_s << u"ΓΙΑΟΥΡΤΙ 2% 1KG"_s << false;
        QTest::newRow("same volume, other units") << u"κρασί 75cl"_s << u"ΚΡΑΣΙ 0,75LT"_s << false;
        QTest::newRow("other volume") << u"νερό 1.5LT"_s << u"ΝΕΡΟ 5LT"_s << true;
        QTest::newRow("one of the item's values") << u"σαμπουάν 400ml"_s << u"ΣΑΜΠΟΥΑΝ 400ML+250ML"_s << false;
        QTest::newRow("item names no such kind") << u"γάλα 1,5 λίτρα"_s << u"ΓΑΛΑ ΦΡΕΣΚΟ"_s << false;
        QTest::newRow("line names no such kind") << u"γάλα φρέσκο"_s << u"ΓΑΛΑ 1LT"_s << false;
        QTest::newRow("kinds differ") << u"ρύζι 500γρ"_s << u"ΡΥΖΙ 500ML"_s << false;
        QTest::newRow("other roll count") << u"χαρτί 3 ρολά"_s << u"ΧΑΡΤΙ 2 ΡΟΛΑ"_s << true;
        QTest::newRow("other number") << u"πινέλο no 8"_s << u"ΠΙΝΕΛΟ Νο 6"_s << true;
        QTest::newRow("bare decimal, other volume") << u"νερό 1,5"_s << u"ΝΕΡΟ 500ML"_s << true;
        QTest::newRow("bare decimal, same volume") << u"νερό 0,5"_s << u"ΝΕΡΟ 500ML"_s << false;
        QTest::newRow("bare size, same weight") << u"φέτα 400"_s << u"ΦΕΤΑ 400GR"_s << false;
        QTest::newRow("bare size, item names none") << u"φέτα 400"_s << u"ΦΕΤΑ ΒΑΡΕΛΙ"_s << false;
        QTest::newRow("count as an age") << u"chivas 12άρι"_s << u"CHIVAS 18 YO"_s << true;
        QTest::newRow("count as pieces") << u"αυγά 10άρι"_s << u"ΑΥΓΑ 10ΤΕΜ"_s << false;
        QTest::newRow("other vintage") << u"κρασί 2019"_s << u"ΚΡΑΣΙ 2020 750ML"_s << true;
        QTest::newRow("other dimension") << u"πετσέτες 33/33"_s << u"ΠΕΤΣΕΤΕΣ 40X40"_s << true;
    }

    void contradicts()
    {
        QFETCH(QString, line);
        QFETCH(QString, item);
        QFETCH(bool, expected);
        QCOMPARE(order_intake::contradicts(of(line, MeasureSource::orderLine), of(item)), expected);
    }

    void agreements()
    {
        const QList<Measure> line = of(u"glenfiddich 12 ετών 0,7 6"_s, MeasureSource::orderLine);
        QCOMPARE(order_intake::agreements(line, of(u"GLENFIDDICH 12 ΕΤΩΝ 700ML"_s)), 2);
        QCOMPARE(order_intake::agreements(line, of(u"GLENFIDDICH 15 ΕΤΩΝ 700ML"_s)), 1);
        QCOMPARE(order_intake::agreements(line, of(u"GLENFIDDICH"_s)), 0);
    }
};

TESSARO_TEST_GUILESS_MAIN(MeasuresTest)
#include "test_measures.moc"
