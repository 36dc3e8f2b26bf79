#include "order_intake/engine/quantities.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {
const QString box = boxUnit.toString();
const QString piece = pieceUnit.toString();
} // namespace

class QuantitiesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lat()
    {
        QCOMPARE(order_intake::lat(u"ΑΒΕΖΗΙΚΜΝΟΡΤΥΧ"), u"ABEZHIKMNOPTYX"_s);
        QCOMPARE(order_intake::lat(u"ΓΔΘΛΞΠΣΦΨΩ αβ"), u"ΓΔΘΛΞΠΣΦΨΩ αβ"_s);
        QCOMPARE(order_intake::lat(u"ΔΥΟ 😀"), u"ΔYO 😀"_s);
    }

    void qline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number word before a unit") << u"δύο κιβώτια"_s << u"2 KIBΩTIA"_s;
        QTest::newRow("number word before a noun") << u"ένα τυρί"_s << u"ENA TYPI"_s;
        QTest::newRow("longest word first") << u"εναν κιβ"_s << u"1 KIB"_s;
        QTest::newRow("εννέα is not ένα") << u"εννέα τεμ"_s << u"9 TEM"_s;
        QTest::newRow("letter before the word") << u"ΑΔΥΟ ΚΙΒ"_s << u"AΔYO KIB"_s;
        QTest::newRow("unit must end there") << u"δύο κιβωτάκια"_s << u"ΔYO KIBΩTAKIA"_s;
        QTest::newRow("english") << u"twelve cases"_s << u"12 CASES"_s;
    }

    void qline()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::qline(text), expected);
    }

    void qtyUnit_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("unit");
        QTest::newRow("number and box word") << u"2 κιβώτια"_s << QString() << u"2"_s << box;
        QTest::newRow("spelled-out number") << u"δύο κιβώτια"_s << QString() << u"2"_s << box;
        QTest::newRow("spelled-out, other box word") << u"δύο κούτες"_s << QString() << u"2"_s << box;
        QTest::newRow("piece word with dot") << u"3 τεμ."_s << QString() << u"3"_s << piece;
        QTest::newRow("unit then number") << u"ΤΕΜ: 12"_s << QString() << u"12"_s << piece;
        QTest::newRow("decimal before unit") << u"1,5 κιβ"_s << QString() << u"1,5"_s << box;
        QTest::newRow("five digits before a unit") << u"12345 τεμ"_s << QString() << u"12345"_s << piece;
        QTest::newRow("number in parentheses") << u"(5) Φέτα"_s << QString() << u"5"_s << QString();
        QTest::newRow("boxes of pieces") << u"3x12"_s << QString() << u"3"_s << box;
        QTest::newRow("times a size") << u"6 x 1,5 lt"_s << QString() << u"6"_s << QString();
        QTest::newRow("size then times") << u"Νερό 500ml x 12"_s << QString() << u"12"_s << QString();
        QTest::newRow("pack in the name is cut") << u"Νερό 330ml (ΚΙΒ 24 ΤΕΜ) 3"_s << QString() << u"3"_s
                                                 << QString();
        QTest::newRow("pack before a price is cut") << u"Τυρί ΚΙΒ 6 12,50 2"_s << QString() << u"2"_s
                                                    << QString();
        QTest::newRow("pack 6X1,5LT is cut") << u"Νερό 6X1,5LT 4"_s << QString() << u"4"_s << QString();
        QTest::newRow("unit letter B before a number") << u"Β12"_s << QString() << QString() << QString();
        QTest::newRow("unit letter Φ before a number") << u"Φ 3"_s << QString() << u"3"_s << QString();
        QTest::newRow("size word after a number") << u"Φέτα 400 γρ 5"_s << QString() << u"5"_s << QString();
        QTest::newRow("box letter inside a word") << u"Τυρί 2,5 κιλά"_s << QString() << u"2,5"_s << QString();
        QTest::newRow("box word without a number") << u"Φέτα κιβώτιο"_s << QString() << QString() << box;
        QTest::newRow("unknown word without a number") << u"Φέτα κούτα"_s << QString() << QString()
                                                       << QString();
        QTest::newRow("product code is not a quantity") << u"12345 Φέτα"_s << QString() << QString()
                                                        << QString();
        QTest::newRow("integer before decimal") << u"Φέτα 1,5 | 7"_s << QString() << u"7"_s << QString();
        QTest::newRow("trailing times sign") << u"Φέτα 4×"_s << QString() << u"4"_s << QString();
        QTest::newRow("code read as boxes without extra") << u"Κωδ 4520 x2"_s << QString() << u"4520"_s
                                                         << box;
        QTest::newRow("matched code is cut") << u"Κωδ 4520 x2"_s << u"4520"_s << u"2"_s << QString();
        QTest::newRow("empty line") << QString() << QString() << QString() << QString();
        // A box word right after "x" and its number makes the number boxes.
        QTest::newRow("x1 κιβ.") << u"Σιρόπι φράουλα x1 κιβ."_s << QString() << u"1"_s << box;
        QTest::newRow("Χ2 ΚΙΒ, greek Χ") << u"ΣΙΡΟΠΙ ΦΡΑΟΥΛΑ Χ2 ΚΙΒ"_s << QString() << u"2"_s << box;
        QTest::newRow("x 3 κούτες") << u"Φέτα x 3 κούτες"_s << QString() << u"3"_s << box;
        QTest::newRow("x2 cases") << u"Monin syrup x2 cases"_s << QString() << u"2"_s << box;
        QTest::newRow("x2 τεμ stays without a unit") << u"Φέτα x2 τεμ"_s << QString() << u"2"_s << QString();
        QTest::newRow("box word before x is a pack") << u"Νερό κιβ x24"_s << QString() << u"24"_s << QString();
        QTest::newRow("x2 kg is a size") << u"Φέτα x2 kg 3"_s << QString() << u"3"_s << QString();
    }

    void qtyUnit()
    {
        QFETCH(QString, line);
        QFETCH(QString, extra);
        QFETCH(QString, qty);
        QFETCH(QString, unit);
        const QtyUnit result = order_intake::qtyUnit(line, extra);
        QCOMPARE(result.qty, qty);
        QCOMPARE(result.unit, unit);
    }

    void fmtNum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole with zero decimal") << u"12,0"_s << u"12"_s;
        QTest::newRow("2,0") << u"2,0"_s << u"2"_s;
        QTest::newRow("point") << u"0.125"_s << u"0,125"_s;
        QTest::newRow("trailing zero") << u"1.50"_s << u"1,5"_s;
        QTest::newRow("comma kept") << u"0,25"_s << u"0,25"_s;
        QTest::newRow("negative") << u"-2,5"_s << u"-2,5"_s;
        QTest::newRow("shortest text") << u"0,1"_s << u"0,1"_s;
        QTest::newRow("small plain") << u"0,000001"_s << u"0,000001"_s;
        QTest::newRow("smaller is exponent") << u"0,0000001"_s << u"1e-7"_s;
        QTest::newRow("exponent input") << u"1.5e-7"_s << u"1,5e-7"_s;
        QTest::newRow("large whole") << u"1,5e21"_s << u"1500000000000000000000"_s;
        QTest::newRow("not a number") << u"abc"_s << u"abc"_s;
        QTest::newRow("two separators") << u"1,2,3"_s << u"1.2.3"_s;
        QTest::newRow("white space kept") << u" 12"_s << u" 12"_s;
        QTest::newRow("empty") << QString() << QString();
        // Beyond a double's range the text stays as written; below it is zero.
        QTest::newRow("too large exponent") << u"1e400"_s << u"1e400"_s;
        QTest::newRow("too large, negative") << u"-1E400"_s << u"-1E400"_s;
        QTest::newRow("too many digits") << QString(400, u'9') << QString(400, u'9');
        QTest::newRow("too large with decimals") << u"123.5e307"_s << u"123.5e307"_s;
        QTest::newRow("largest double") << u"1.7976931348623157e308"_s
                                        << QString::number(1.7976931348623157e308, 'f', 0);
        QTest::newRow("too small is zero") << u"1e-400"_s << u"0"_s;
        QTest::newRow("too small with leading digits") << u"0,000001e-400"_s << u"0"_s;
    }

    void fmtNum()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::fmtNum(text), expected);
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("quantity");
        QTest::addColumn<bool>("millilitres");
        QTest::newRow("digits") << u"12"_s << true << false;
        QTest::newRow("decimal in parentheses") << u"(1,5)"_s << true << false;
        QTest::newRow("digits and unit") << u"12TEM"_s << true << false;
        QTest::newRow("unit only") << order_intake::lat(u"ΦΙΑΛ") << true << false;
        QTest::newRow("x") << u"X"_s << true << false;
        QTest::newRow("x digits") << u"X12"_s << true << false;
        QTest::newRow("digits and other letters") << u"12A"_s << false << false;
        QTest::newRow("millilitres") << u"500ML"_s << false << true;
        QTest::newRow("millilitres with space") << u"500 ML"_s << false << false;
    }

    void tokens()
    {
        QFETCH(QString, token);
        QFETCH(bool, quantity);
        QFETCH(bool, millilitres);
        QCOMPARE(qtyToken().match(token).hasMatch(), quantity);
        QCOMPARE(digitsMl().match(token).hasMatch(), millilitres);
    }
};

TESSARO_TEST_GUILESS_MAIN(QuantitiesTest)
#include "test_quantities.moc"
