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
    static const QStringList names = {u"ml"_s, u"g"_s, u"%"_s, u"rolls"_s, u"pieces"_s, u"no"_s};
    return names.at(int(kind));
}

// "value kind" of every measure of the text, with what it covers in the upper text.
QStringList described(const QString &text)
{
    const QString upper = plainUpper(text);
    QStringList out;
    for (const Measure &measure : measuresOf(upper))
        out.append(u"%1 %2 [%3]"_s.arg(QString::number(measure.value), kindName(measure.kind),
                                       upper.sliced(measure.from, measure.to - measure.from)));
    return out;
}

QList<Measure> of(const QString &text)
{
    return measuresOf(plainUpper(text));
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
    }

    void contradicts()
    {
        QFETCH(QString, line);
        QFETCH(QString, item);
        QFETCH(bool, expected);
        QCOMPARE(order_intake::contradicts(of(line), of(item)), expected);
    }
};

TESSARO_TEST_GUILESS_MAIN(MeasuresTest)
#include "test_measures.moc"
