#include "order_intake/engine/text.h"
#include "tests/support/test_main.h"

#include "platform/regex/ecma_regex.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace order_intake;
using namespace Qt::StringLiterals;

class TextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainUpperAndNorm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("accents") << u"Σιρόπι"_s << u"ΣΙΡΟΠΙ"_s << u"ΣΙΡΟΠΙ"_s;
        QTest::newRow("spec line") << u"Σιρόπι  Βανίλια 1lt."_s << u"ΣΙΡΟΠΙ  ΒΑΝΙΛΙΑ 1LT."_s
                                   << u"ΣΙΡΟΠΙ ΒΑΝΙΛΙΑ 1LT"_s;
        QTest::newRow("sharp s") << u"Straße"_s << u"STRASSE"_s << u"STRASSE"_s;
        QTest::newRow("final sigma") << u"τυρός"_s << u"ΤΥΡΟΣ"_s << u"ΤΥΡΟΣ"_s;
        QTest::newRow("diaeresis and tonos") << u"ΐ Ϋ ά"_s << u"Ι Υ Α"_s << u"Ι Υ Α"_s;
        QTest::newRow("latin accents") << u"Crème brûlée"_s << u"CREME BRULEE"_s << u"CREME BRULEE"_s;
        QTest::newRow("decimal comma") << u"0,75 lt"_s << u"0,75 LT"_s << u"0 75 LT"_s;
        QTest::newRow("punctuation runs") << u" --a,,b// "_s << u" --A,,B// "_s << u"A B"_s;
        QTest::newRow("astral kept, not a key") << u"x😀y"_s << u"X😀Y"_s << u"X Y"_s;
        QTest::newRow("lower greek outside the key range") << u"ϐ"_s << u"Β"_s << u"Β"_s;
        // Marks that survive are put in canonical order across characters:
        // by combining class (U+A953 9, U+1D165 216, U+302F 224, U+1D16D 226),
        // a dropped mark of class 0 (U+034F) still keeps them apart.
        QTest::newRow("marks in canonical order") << u"\u302F\uA953"_s << u"\uA953\u302F"_s << QString();
        QTest::newRow("order across a dropped mark")
            << u"a\u302F\u0301\uA953"_s << u"A\uA953\u302F"_s << u"A"_s;
        QTest::newRow("astral marks") << u"\U0001D16D\U0001D165"_s << u"\U0001D165\U0001D16D"_s << QString();
        QTest::newRow("class 0 mark blocks reordering") << u"\u302F\u034F\uA953"_s << u"\u302F\uA953"_s
                                                        << QString();
    }

    void plainUpperAndNorm()
    {
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QFETCH(QString, key);
        QCOMPARE(plainUpper(text), upper);
        QCOMPARE(norm(text), key);
    }

    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("only spaces") << u" \t\n "_s << QStringList();
        QTest::newRow("ecmascript spaces") << u" a\u00A0b\u2003c\uFEFFd\u2028e  "_s
                                           << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
        QTest::newRow("no break inside words") << u"a\u200Bb"_s << QStringList{u"a\u200Bb"_s};
    }

    void words()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(order_intake::words(text), expected);
    }

    void oneScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Greek capitals are written with \u escapes where the script matters.
        QTest::newRow("greek MAN + latin GO") << u"\u039C\u0391\u039DGO"_s << u"MANGO"_s;
        QTest::newRow("greek Σ + latin OK") << u"\u03A3OK"_s << u"\u03A3\u039F\u039A"_s;
        QTest::newRow("one look-alike each: latin") << u"\u0391B"_s << u"AB"_s;
        QTest::newRow("three greek, two latin look-alikes")
            << u"\u0391\u0392\u0395KM"_s << u"\u0391\u0392\u0395\u039A\u039C"_s;
        QTest::newRow("two each: latin") << u"\u0391\u0392KM"_s << u"ABKM"_s;
        QTest::newRow("pure latin wins over counts") << u"\u0391\u0392\u0395\u0396F"_s << u"ABEZF"_s;
        QTest::newRow("both pure: counts decide") << u"\u0393\u0391\u0392F"_s << u"\u0393\u0391\u0392F"_s;
        QTest::newRow("digits stay") << u"1\u039BIT"_s << u"1\u039B\u0399\u03A4"_s;
        QTest::newRow("one script untouched") << u"Vodka ΒΟΤΚΑ"_s << u"VODKA ΒΟΤΚΑ"_s;
    }

    void oneScript()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::oneScript(text), expected);
    }

    void canon_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spec line") << u"Σιρόπι βανίλια 0,7 λιτ."_s << u"SYRUP VANILLA 700ML"_s;
        QTest::newRow("cl") << u"75cl"_s << u"750ML"_s;
        QTest::newRow("litre letter") << u"1L"_s << u"1000ML"_s;
        QTest::newRow("ml unchanged") << u"Νερό 500 ml"_s << u"ΝΕΡΟ 500ML"_s;
        QTest::newRow("decimal point") << u"0.75 LTR"_s << u"750ML"_s;
        QTest::newRow("decimal comma read whole") << u"1,5 L"_s << u"1500ML"_s;
        QTest::newRow("decimal point, glued unit") << u"Νερό 1.5LT"_s << u"ΝΕΡΟ 1500ML"_s;
        QTest::newRow("decimal litres, greek unit") << u"1,5 λιτ."_s << u"1500ML"_s;
        QTest::newRow("decimal centilitres") << u"7,5cl"_s << u"75ML"_s;
        QTest::newRow("decimal after a pack count") << u"ΝΕΡΟ 6X1,5LT"_s << u"ΝΕΡΟ 6X 1500ML"_s;
        QTest::newRow("decimal kilograms") << u"Αλεύρι 2.5KG"_s << u"ΑΛΕΥΡΙ 2500G"_s;
        QTest::newRow("zero-point kilograms") << u"0,5 kg"_s << u"500G"_s;
        QTest::newRow("whole kilograms stay") << u"5KG"_s << u"5KG"_s;
        QTest::newRow("other unit words stay") << u"1,5 λίτρα"_s << u"1 5 ΛΙΤΡΑ"_s;
        QTest::newRow("half to even 0,25") << u"0,25 cl"_s << u"2ML"_s;
        QTest::newRow("half to even 0,35") << u"0,35 cl"_s << u"4ML"_s;
        QTest::newRow("half to even 0,45") << u"0,45 cl"_s << u"4ML"_s;
        QTest::newRow("size inside a word is not a size") << u"75CLX"_s << u"75CLX"_s;
        QTest::newRow("mixed-script unit") << u"1\u039BIT"_s << u"1000ML"_s;
        QTest::newRow("digits glued to a word") << u"12σιρόπια"_s << u"12 SYRUP"_s;
        QTest::newRow("digits and three letters stay") << u"12ΤΕΜ"_s << u"12ΤΕΜ"_s;
        QTest::newRow("synonym with a space") << u"PASSIONFRUIT"_s << u"PASSION FRUIT"_s;
        QTest::newRow("synonym value is stemmed") << u"stars"_s << u"ETOILE"_s;
        QTest::newRow("plural ies") << u"Strawberries"_s << u"STRAWBERRY"_s;
        QTest::newRow("plural s") << u"bottles"_s << u"BOTTLE"_s;
        QTest::newRow("five-letter plural s") << u"beers"_s << u"BEER"_s;
        QTest::newRow("five-letter plural ies") << u"fries"_s << u"FRY"_s;
        QTest::newRow("ss stays") << u"glass"_s << u"GLASS"_s;
        QTest::newRow("short words stay") << u"gins"_s << u"GINS"_s;
        QTest::newRow("greek not stemmed") << u"ΦΡΑΟΥΛΕΣ κρέμες"_s << u"STRAWBERRY ΚΡΕΜΕΣ"_s;
        QTest::newRow("digit word not stemmed") << u"AB12S"_s << u"AB12S"_s;
        QTest::newRow("squeez maps to itself") << u"squeez"_s << u"SQUEEZ"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void canon()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::canon(text), expected);
    }

    // Sizes are found by a scanner; the pattern below states what it must find
    // in a oneScript text: tricky cases, then random texts of size-like pieces.
    void sizesAsThePatternFindsThem()
    {
        static const QRegularExpression pattern =
            re(uR"re(\b(?:(0) (\d{1,3})|(\d{1,4}))\s?(ML|CL|LTR|LT|L|ΛΙΤ|ΛΤ)\b)re"_s);
        const auto expected = [](const QString &text) {
            return order_intake::words(platform::replaceMatches(text, pattern, [](const QRegularExpressionMatch &m) {
                const QString number = m.hasCaptured(1) ? QString("0."_L1 + m.captured(2)) : m.captured(3);
                const QString unit = m.captured(4);
                const double factor = unit == "ML"_L1 ? 1 : unit == "CL"_L1 ? 10 : 1000;
                return QString(u' ' + QString::number(order_intake::pyRound(number.toDouble() * factor)) + "ML "_L1);
            }));
        };
        const QStringList cases = {
            u"ΝΕΡΟ 0 5 L"_s, u"0 5 ML 0 75 CL"_s, u"0 1234 L"_s, u"0 12 LX"_s, u"0 L"_s, u"0 0 0 L"_s,
            u"12345 ML"_s, u"1234 ML"_s, u"1234ML 5"_s, u"1 5LT"_s, u"5 LTR"_s, u"5LTRX"_s, u"5 LT R"_s,
            u"7 ΛΙΤ"_s, u"7ΛΤ"_s, u"7Λ"_s, u"A1L"_s, u"1L2L"_s, u"0 5"_s, u"0"_s, u"L"_s, u"3 3 L"_s,
            u"0 005 L"_s, u"0 9999 ML"_s, u"0 5 0 5 L"_s, u"9999 L"_s, QString(),
        };
        for (const QString &text : cases)
            QCOMPARE(text_detail::sizedWords(text), expected(text));

        const QStringList pieces = {u"0"_s, u"5"_s, u"75"_s, u"700"_s, u"1234"_s, u"12345"_s, u"ML"_s,
                                    u"CL"_s, u"LTR"_s, u"LT"_s, u"L"_s, u"ΛΙΤ"_s, u"ΛΤ"_s, u"Λ"_s,
                                    u"R"_s, u"X"_s, u"ΣΙΡΟΠΙ"_s};
        QRandomGenerator random(20261217);
        for (int round = 0; round < 5000; ++round) {
            QStringList textWords;
            for (int w = int(random.bounded(1, 8)); w > 0; --w) {
                QString word;
                for (int p = int(random.bounded(1, 4)); p > 0; --p)
                    word += pieces.at(random.bounded(pieces.size()));
                textWords.append(word);
            }
            const QString text = textWords.join(u' ');
            QCOMPARE(text_detail::sizedWords(text), expected(text));
        }
    }

    void pyRound_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("3.5") << 3.5 << qint64(4);
        QTest::newRow("0.5") << 0.5 << qint64(0);
        QTest::newRow("-0.5") << -0.5 << qint64(0);
        QTest::newRow("-1.5") << -1.5 << qint64(-2);
        QTest::newRow("2.4999") << 2.4999 << qint64(2);
        QTest::newRow("2.5001") << 2.5001 << qint64(3);
        QTest::newRow("whole") << 7.0 << qint64(7);
    }

    void pyRound()
    {
        QFETCH(double, x);
        QFETCH(qint64, expected);
        QCOMPARE(order_intake::pyRound(x), expected);
    }

    // Beyond the 64-bit range the result is clamped instead of undefined.
    void pyRoundOutOfRange()
    {
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        constexpr qint64 least = std::numeric_limits<qint64>::min();
        QCOMPARE(order_intake::pyRound(1e300), most);
        QCOMPARE(order_intake::pyRound(9223372036854775808.0), most);
        QCOMPARE(order_intake::pyRound(std::numeric_limits<double>::infinity()), most);
        QCOMPARE(order_intake::pyRound(-1e300), least);
        QCOMPARE(order_intake::pyRound(-9223372036854775808.0), least);
        QCOMPARE(order_intake::pyRound(std::nan("")), qint64(0));
        QCOMPARE(order_intake::pyRound(9223372036854774784.0), qint64(9223372036854774784));
    }

    void isAsciiAlpha_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("expected");
        QTest::newRow("latin") << u"Gin"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("digit") << u"A1"_s << false;
        QTest::newRow("greek look-alike") << u"\u0391B"_s << false;
        QTest::newRow("accented") << u"Café"_s << false;
    }

    void isAsciiAlpha()
    {
        QFETCH(QString, word);
        QFETCH(bool, expected);
        QCOMPARE(order_intake::isAsciiAlpha(word), expected);
    }

    void pyRe()
    {
        QCOMPARE(order_intake::pyRe(u"^(a|b)+\\d\\w$"), u"^(a|b)+\\d\\w$"_s);
        QCOMPARE(order_intake::pyRe(u"[\\w-][^\\w.]"), u"[\\p{L}\\p{N}_-][^\\p{L}\\p{N}_.]"_s);
        QVERIFY(order_intake::pyRe(u"\\bX").startsWith(u"(?:(?<=[\\p{L}\\p{N}_])"));
    }

    void compiledPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("greek word boundary") << u"\\bΣΙΡ"_s << false << u"ΣΙΡΟΠΙ"_s << true;
        QTest::newRow("no boundary inside greek") << u"\\bΣΙΡ"_s << false << u"ΑΣΙΡ"_s << false;
        QTest::newRow("digit of another script is a word char") << u"\\bX"_s << false << u"٣X"_s << false;
        QTest::newRow("bracketed word class is unicode") << u"^[\\w]+$"_s << false << u"αβγ_1"_s << true;
        QTest::newRow("bare \\w stays ascii") << u"^\\w+$"_s << false << u"αβγ"_s << false;
        QTest::newRow("\\d stays ascii") << u"^\\d$"_s << false << u"٣"_s << false;
        QTest::newRow("case-sensitive by default") << u"σιρ"_s << false << u"ΣΙΡ"_s << false;
        QTest::newRow("ignoreCase folds greek") << u"σιρ"_s << true << u"ΣΙΡ"_s << true;
    }

    void compiledPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, ignoreCase);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        const QRegularExpression compiled = re(pattern, ignoreCase);
        QVERIFY2(compiled.isValid(), qPrintable(compiled.errorString()));
        QCOMPARE(compiled.match(text).hasMatch(), matches);
    }

    void reFullMatchesWholeTexts()
    {
        const QRegularExpression digits = reFull(u"\\d+|X"_s);
        QVERIFY(digits.match(u"123").hasMatch());
        QVERIFY(digits.match(u"X").hasMatch());
        QVERIFY(!digits.match(u"123X").hasMatch());
        QVERIFY(!digits.match(u"123\n").hasMatch());
    }

    void greekToLatin_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quantity and unit stay") << u"2 κιβ. μπανάνα"_s << u"2 κιβ. BANANA"_s;
        QTest::newRow("digraph μπ") << u"ΜΠΑΝΑΝΑ"_s << u"BANANA"_s;
        QTest::newRow("digraph γκ") << u"γκοφρέτα"_s << u"GOFRETA"_s;
        QTest::newRow("digraph τσ, αι") << u"τσάι"_s << u"TSAI"_s;
        QTest::newRow("νγκ") << u"λονγκ"_s << u"LONG"_s;
        QTest::newRow("synonym key μάνγκο stays") << u"μάνγκο"_s << u"μάνγκο"_s;
        QTest::newRow("ου, γγ, ντ, θ, χ, ψ") << u"ΟΥΓΓΝΤΘΧΨ"_s << u"OUNGDTHCHPS"_s;
        QTest::newRow("synonym key stays greek") << u"σιρόπι μπανάνα"_s << u"σιρόπι BANANA"_s;
        QTest::newRow("stop word stays") << u"θέλουμε μπανάνα"_s << u"θέλουμε BANANA"_s;
        QTest::newRow("number with unit stays") << u"12τεμ λεμονάδα"_s << u"12τεμ LEMONADA"_s;
        QTest::newRow("punctuation splits the pieces") << u"τυρί/φέτα"_s << u"TYRI FETA"_s;
        QTest::newRow("mixed word with latin letters") << u"ΚAFES"_s << u"KAFES"_s;
        QTest::newRow("no greek: spaces collapse") << u"  Monin \t syrup  1L "_s << u"Monin syrup 1L"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void greekToLatin()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::greekToLatin(line), expected);
    }

    void tables()
    {
        QCOMPARE(stopWords().size(), 65);
        QCOMPARE(synonyms().size(), 142);
        QCOMPARE(synonyms().value(u"ΤΕΚΙΛΑ"_s), u"TEQUILA"_s);
        QCOMPARE(synonyms().value(u"SQUEEZ"_s), u"SQUEEZ"_s);
        for (const QString &key : synonyms().keys())
            QCOMPARE(norm(key), key);
    }
};

TESSARO_TEST_GUILESS_MAIN(TextTest)
#include "test_text.moc"
