#include "order_intake/engine/fuzz.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <span>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

QString repeated(QStringView unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// The distinct words of the text, sorted by code units.
QStringList referenceWordSet(const QString &text)
{
    // ECMAScript's \s (checked per code unit: a regular expression would
    // refuse texts with lone surrogates).
    static const QString spaces = u"\t\n\v\f\r \u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005"
                                  u"\u2006\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF"_s;
    QStringList w;
    QString current;
    for (const QChar c : text + u' ') {
        if (!spaces.contains(c)) {
            current += c;
        } else if (!current.isEmpty()) {
            w.append(current);
            current.clear();
        }
    }
    std::sort(w.begin(), w.end()); // QString's operator< compares code units
    w.erase(std::unique(w.begin(), w.end()), w.end());
    return w;
}

// The token-set ratio written out plainly, on the table form of
// the LCS: the reference that the prepared extraction must equal.
double referenceTokenSetRatio(const QString &a, const QString &b)
{
    const QStringList wa = referenceWordSet(a);
    const QStringList wb = referenceWordSet(b);
    if (wa.isEmpty() || wb.isEmpty())
        return 0;
    QStringList common, onlyA, onlyB;
    for (const QString &w : wa)
        (wb.contains(w) ? common : onlyA).append(w);
    for (const QString &w : wb)
        if (!wa.contains(w))
            onlyB.append(w);
    if (!common.isEmpty() && (onlyA.isEmpty() || onlyB.isEmpty()))
        return 100;
    const std::u32string d1 = fuzz_detail::runes(onlyA.join(u' '));
    const std::u32string d2 = fuzz_detail::runes(onlyB.join(u' '));
    const qint64 p = qint64(d1.size());
    const qint64 q = qint64(d2.size());
    const qint64 k = runeLength(common.join(u' '));
    const qint64 s = k > 0 ? 1 : 0;
    const qint64 l1 = k + s + p;
    const qint64 l2 = k + s + q;
    const qint64 dist = p + q - 2 * qint64(fuzz_detail::lcsTable(d1, d2));
    const double r0 = l1 + l2 < 1 ? 100 : 100 - double(dist * 100) / double(l1 + l2);
    if (common.isEmpty())
        return r0;
    const double r1 = l1 + k < 1 ? 100 : 100 - double((p + s) * 100) / double(l1 + k);
    const double r2 = k + l2 < 1 ? 100 : 100 - double((q + s) * 100) / double(k + l2);
    return std::max({r0, r1, r2});
}

QList<Match> referenceExtract(const QString &query, const QStringList &choices, int limit, double cutoff)
{
    QList<Match> hits;
    for (int i = 0; i < choices.size(); ++i) {
        const double score = referenceTokenSetRatio(query, choices.at(i));
        if (score >= cutoff)
            hits.append(Match{choices.at(i), score, i});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Match &a, const Match &b) { return a.score > b.score; });
    if (limit < hits.size())
        hits.resize(std::max(0, limit));
    return hits;
}

QString describe(const QList<Match> &hits)
{
    QStringList out;
    for (const Match &m : hits)
        out.append(u"%1:%2:%3"_s.arg(m.index).arg(m.score, 0, 'g', 17).arg(m.choice));
    return out.join(u" | ");
}

bool sameHits(const QList<Match> &a, const QList<Match> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].choice != b[i].choice || a[i].score != b[i].score || a[i].index != b[i].index)
            return false;
    }
    return true;
}

// Random texts over a small alphabet of Latin, Greek, astral and full-width
// letters, so that words repeat and runes match often.
class TextMaker
{
public:
    explicit TextMaker(quint32 seed) : m_random(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Words from a few letters, or (wide) from more letters than extract's
    // histogram has buckets.
    void setWide(bool wide) { m_wide = wide; }

    QString word(int maxLength)
    {
        static const QStringList alphabet = {u"A"_s, u"B"_s, u"C"_s, u"Σ"_s, u"Ι"_s, u"Ρ"_s, u"0"_s, u"7"_s,
                                             u"𝐀"_s, u"😀"_s, u"Ａ"_s, u"M"_s, u"L"_s,
                                             QString(QChar(0xD835)), QString(QChar(0xDC00))}; // lone surrogates
        static const QStringList wideAlphabet = [] {
            QStringList out;
            for (char16_t c = u'A'; c <= u'Z'; ++c)
                out.append(QString(QChar(c)));
            for (char16_t c = u'Α'; c <= u'Ω'; ++c)
                out.append(QString(QChar(c)));
            for (char16_t c = u'0'; c <= u'9'; ++c)
                out.append(QString(QChar(c)));
            out << u"𝐀"_s << u"😀"_s << u"Ａ"_s;
            return out;
        }();
        const QStringList &letters = m_wide ? wideAlphabet : alphabet;
        QString w;
        const int length = 1 + pick(maxLength);
        for (int i = 0; i < length; ++i)
            w += letters.at(pick(int(letters.size())));
        return w;
    }

    QString text(int maxWords, int maxLength)
    {
        static const QStringList spaces = {u" "_s, u" "_s, u" "_s, u"  "_s, u"\t"_s, u"\u00A0"_s, u"\u3000"_s};
        QString t;
        if (pick(4) == 0)
            t += spaces.at(pick(int(spaces.size())));
        const int words = pick(maxWords + 1);
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                t += spaces.at(pick(int(spaces.size())));
            // Reuse a word now and then, so that texts share words.
            if (!m_pool.isEmpty() && pick(3) == 0) {
                t += m_pool.at(pick(int(m_pool.size())));
            } else {
                const QString w = word(pick(10) == 0 ? 90 : maxLength);
                m_pool.append(w);
                if (m_pool.size() > 40)
                    m_pool.removeFirst();
                t += w;
            }
        }
        return t;
    }

    // Runes from a few letters (alphabetSize up to 8), or from 250 when
    // alphabetSize is 0 (so that a pattern's masks collide in their table).
    std::u32string runes(int maxLength, int alphabetSize)
    {
        static const char32_t alphabet[] = {U'A', U'B', U'Σ', U'😀', U'C', U'Ω', U'0', U'𝐀'};
        std::u32string out;
        const int length = pick(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            if (alphabetSize == 0) {
                const int r = pick(250);
                out.push_back(r < 200 ? char32_t(0x370 + r) : char32_t(0x1F600 + r));
            } else {
                out.push_back(alphabet[pick(alphabetSize)]);
            }
        }
        return out;
    }

private:
    std::mt19937 m_random;
    QStringList m_pool;
    bool m_wide = false;
};

} // namespace

class FuzzTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runeLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("latin") << u"ABC"_s << 3;
        QTest::newRow("greek") << u"ΣΙΡΟΠΙ"_s << 6;
        QTest::newRow("astral counts once") << u"A😀B"_s << 3;
        QTest::newRow("two astral") << u"𝐀😀"_s << 2;
        QTest::newRow("lone high surrogate") << QString(QChar(0xD835)) << 1;
        QTest::newRow("lone low then high") << QString(QChar(0xDC00)) + QChar(0xD835) << 2;
    }

    void runeLength()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(order_intake::runeLength(text), length);
        QCOMPARE(int(fuzz_detail::runes(text).size()), length);
    }

    void lonesurrogatesAreOwnRunes()
    {
        const QString high(QChar(0xD835));
        const QString low(QChar(0xDC00));
        QCOMPARE(indelDistance(high, low), 2); // different runes, not both U+FFFD
        QCOMPARE(indelDistance(high, high), 0);
        QCOMPARE(indelDistance(high + low, u"𝐀"_s), 0); // the pair is U+1D400
    }

    void indelAndRatio_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        QTest::addColumn<double>("ratio");
        QTest::newRow("both empty") << QString() << QString() << 0 << 100.0;
        QTest::newRow("one empty") << u"ABC"_s << QString() << 3 << 0.0;
        QTest::newRow("empty first") << QString() << u"ABC"_s << 3 << 0.0;
        QTest::newRow("greek plural") << u"ΣΙΡΟΠΙ"_s << u"ΣΙΡΟΠΙΑ"_s << 1 << 100 * (1 - 1.0 / 13);
        QTest::newRow("equal") << u"SYRUP"_s << u"SYRUP"_s << 0 << 100.0;
        QTest::newRow("disjoint") << u"ABC"_s << u"XYZ"_s << 6 << 0.0;
        QTest::newRow("substitution is two edits") << u"ABCDE"_s << u"ABXDE"_s << 2 << 100 * (1 - 2.0 / 10);
        QTest::newRow("astral once") << u"A😀"_s << u"A"_s << 1 << 100 * (1 - 1.0 / 3);
        QTest::newRow("astral pair") << u"😀😀"_s << u"😀"_s << 1 << 100 * (1 - 1.0 / 3);
        QTest::newRow("different astral share a high surrogate") << u"𝐀"_s << u"𝐁"_s << 2 << 0.0;
        QTest::newRow("transposition") << u"AB"_s << u"BA"_s << 2 << 50.0;
    }

    void indelAndRatio()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QFETCH(double, ratio);
        QCOMPARE(indelDistance(a, b), distance);
        QCOMPARE(indelDistance(b, a), distance);
        QCOMPARE(order_intake::ratio(a, b), ratio); // exact: the same operations
    }

    void lcsAtTheBlockSize_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("lcs");
        const QString a64 = repeated(u"A", 64);
        const QString a65 = repeated(u"A", 65);
        QTest::newRow("64 equal runes: all 64 bits count") << a64 << a64 << 64;
        QTest::newRow("64 against a longer text") << a64 << repeated(u"A", 100) << 64;
        QTest::newRow("64 against a shorter text") << repeated(u"A", 100) << a64 << 64;
        QTest::newRow("65 equal runes: table") << a65 << a65 << 65;
        QTest::newRow("65 against a longer text") << a65 << repeated(u"A", 66) << 65;
        QTest::newRow("64 astral runes") << repeated(u"😀", 64) << repeated(u"😀", 64) << 64;
        QTest::newRow("65 astral runes") << repeated(u"😀", 65) << repeated(u"😀", 70) << 65;
        QTest::newRow("64 runes but 128 code units, text of 65")
            << repeated(u"😀", 63) + u"B"_s << u"B"_s + repeated(u"😀", 64) << 63;
        QTest::newRow("last pattern bit only") << repeated(u"B", 63) + u"A"_s << u"A"_s + repeated(u"C", 63) << 1;
        QTest::newRow("65th rune only") << repeated(u"B", 64) + u"A"_s << u"A"_s + repeated(u"C", 64) << 1;
        QTest::newRow("alternating 64 against reversed")
            << repeated(u"AB", 32) << repeated(u"BA", 32) << 63;
        QTest::newRow("alternating 65 against reversed")
            << repeated(u"AB", 32) + u"A"_s << u"B"_s + repeated(u"AB", 32) << 64;
    }

    void lcsAtTheBlockSize()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, lcs);
        const std::u32string ra = fuzz_detail::runes(a);
        const std::u32string rb = fuzz_detail::runes(b);
        QCOMPARE(fuzz_detail::lcs(ra, rb), lcs);
        QCOMPARE(fuzz_detail::lcs(rb, ra), lcs);
        QCOMPARE(fuzz_detail::lcsTable(ra, rb), lcs);
        QCOMPARE(fuzz_detail::lcsBlocks(ra, rb), lcs);
        QCOMPARE(fuzz_detail::lcsBlocks(rb, ra), lcs);
        QCOMPARE(indelDistance(a, b), int(ra.size() + rb.size()) - 2 * lcs);
    }

    // The fast forms against the plain table, on random rune strings.
    void lcsRandomCrossCheck()
    {
        TextMaker maker(20240611);
        for (int round = 0; round < 20000; ++round) {
            const int alphabetSize = round % 3 == 0 ? 0 : 1 + maker.pick(8);
            const int maxLength = round % 4 == 0 ? 200 : 70;
            const std::u32string a = maker.runes(maxLength, alphabetSize);
            const std::u32string b = maker.runes(maxLength, alphabetSize);
            const int expected = fuzz_detail::lcsTable(a, b);
            if (fuzz_detail::lcs(a, b) != expected || fuzz_detail::lcsBlocks(a, b) != expected
                || fuzz_detail::lcsBlocks(b, a) != expected) {
                QFAIL(qPrintable(u"round %1: lengths %2 and %3, table %4, lcs %5, blocks %6/%7"_s.arg(round)
                                     .arg(a.size()).arg(b.size()).arg(expected)
                                     .arg(fuzz_detail::lcs(a, b)).arg(fuzz_detail::lcsBlocks(a, b))
                                     .arg(fuzz_detail::lcsBlocks(b, a))));
            }
        }
    }

    void tokenSetRatio_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("score");
        QTest::newRow("both empty") << QString() << QString() << 0.0;
        QTest::newRow("empty side") << u"SYRUP"_s << QString() << 0.0;
        QTest::newRow("only spaces") << u" \t "_s << u"SYRUP"_s << 0.0;
        QTest::newRow("equal") << u"SYRUP VANILLA"_s << u"SYRUP VANILLA"_s << 100.0;
        QTest::newRow("one side has nothing left") << u"SYRUP VANILLA"_s << u"SYRUP VANILLA 700ML"_s << 100.0;
        QTest::newRow("other side has nothing left") << u"MONIN VANILLA 700ML"_s << u"VANILLA"_s << 100.0;
        QTest::newRow("best of three: r0") << u"SYRUP VANILLA"_s << u"SYRUP CARAMEL"_s << 100 - 1000.0 / 26;
        QTest::newRow("best of three: r1, r2")
            << u"SYRUP VANILLA"_s << u"SYRUP CARAMEL 700ML"_s << 100 - 800.0 / 18;
        QTest::newRow("no common word") << u"ΣΙΡΟΠΙ"_s << u"ΣΙΡΟΠΙΑ"_s << 100 - 100.0 / 13;
        QTest::newRow("greek") << u"ΣΙΡΟΠΙ ΒΑΝΙΛΙΑ 700ML"_s << u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ 700ML"_s
                               << 78.04878048780488;
        QTest::newRow("greek plural")
            << u"ΧΥΜΟΣ ΠΟΡΤΟΚΑΛΙ 1000ML"_s << u"ΧΥΜΟΣ ΠΟΡΤΟΚΑΛΑΔΑ 1000ML"_s << 91.30434782608695;
        QTest::newRow("word order") << u"VANILLA MONIN"_s << u"MONIN VANILLA"_s << 100.0;
        QTest::newRow("repeated words") << u"Z Y X Y"_s << u"Q Z Q"_s << 50.0;
        QTest::newRow("same sets unordered") << u"X Y Z"_s << u"Z Q"_s << 50.0;
        QTest::newRow("astral word") << u"😀A B"_s << u"😀A C"_s << 75.0;
        QTest::newRow("ecmascript white space") << u"A\u00A0B\u3000C"_s << u"C\tB A"_s << 100.0;
        QTest::newRow("no break inside words") << u"A\u200BB"_s << u"A B"_s << 100 - 200.0 / 6;
        // Words sort by code units: U+1D400 (D835 DC00) before U+FF21, so d1 is
        // "𝐀 Ａ" against "Ａ𝐀" (40); in code-point order it would be 80.
        QTest::newRow("code-unit order") << u"Ａ 𝐀"_s << u"Ａ𝐀"_s << 40.0;
        QTest::newRow("just below 60") << u"SYRUP VANILLA"_s << u"SYRUP MANGO LA"_s << 100 - 1100.0 / 27;
        QTest::newRow("exactly 60") << u"SYRUP VANILLA"_s << u"VANIL A"_s << 60.0;
        QTest::newRow("one word against two") << u"ΣΙΡΟΠΙ"_s << u"ΣΙΡΟΠΙΑ ΒΑΝΙΛΙΑ"_s << 57.142857142857146;
    }

    void tokenSetRatio()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, score);
        QCOMPARE(order_intake::tokenSetRatio(a, b), score);
        QCOMPARE(order_intake::tokenSetRatio(b, a), score);
        QCOMPARE(referenceTokenSetRatio(a, b), score);
        const QList<Match> hits = extract(a, ChoiceSet({b}), 1);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().score, score);
    }

    void longWordsUseSeveralBlocks()
    {
        // d1 of 130 runes (three blocks) with and without common words.
        const QString longWord = repeated(u"AB", 40) + repeated(u"Σ", 50);
        const QString query = longWord + u" X"_s;
        const QStringList choices = {u"X "_s + repeated(u"BA", 30) + u"Σ"_s, repeated(u"AB", 41) + u" Y"_s,
                                     longWord + u" Y"_s, repeated(u"😀", 70)};
        const QList<Match> hits = extract(query, ChoiceSet(choices), 10);
        QCOMPARE(describe(hits), describe(referenceExtract(query, choices, 10, 0)));
    }

    void extractManyQueryWords()
    {
        // More than 64 distinct query words: scored pair by pair, same results.
        QStringList words;
        for (int i = 0; i < 70; ++i)
            words.append(u"W%1"_s.arg(i));
        const QString query = words.join(u' ');
        const QStringList choices = {u"W1 W2"_s, u"W1 X"_s, u"W69 W0 W7 Z"_s, u"Y"_s, query, u"W"_s};
        for (const int limit : {1, 4, 10}) {
            QCOMPARE(describe(extract(query, ChoiceSet(choices), limit)),
                     describe(referenceExtract(query, choices, limit, 0)));
        }
    }

    void extractManyDistinctRunes()
    {
        // Choices with more distinct runes than the symbol numbers hold.
        QString huge;
        for (char32_t r = 0x10000; r < 0x10000 + 70000; ++r) {
            if (r % 50 == 0)
                huge += u' ';
            huge += QString::fromUcs4(&r, 1);
        }
        const QStringList choices = {huge, u"A B"_s, huge.left(400) + u" A"_s};
        const QStringList parts = huge.split(u' ');
        for (const QString &query : {u"A"_s, u"A C"_s, parts[0] + u" "_s + parts[1].left(40),
                                     parts[3] + u" B "_s + parts[5].mid(10, 60), huge.mid(1, 121)}) {
            auto brief = [](const QList<Match> &hits) {
                QStringList out;
                for (const Match &m : hits)
                    out.append(u"%1:%2"_s.arg(m.index).arg(m.score, 0, 'g', 17));
                return out.join(u" | ");
            };
            QCOMPARE(brief(extract(query, ChoiceSet(choices), 3)), brief(referenceExtract(query, choices, 3, 0)));
            const QList<Match> hits = extract(query, choices, 3);
            const QList<Match> want = referenceExtract(query, choices, 3, 0);
            QVERIFY(sameHits(hits, want));
        }
    }

    // Each case against both overloads; hits as "index:score", best first.
    void extractTable_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<int>("limit");
        QTest::addColumn<double>("cutoff");
        QTest::addColumn<QString>("hits");
        const QString sv = u"SYRUP VANILLA"_s;
        const QStringList edge = {u"SYRUP MANGO LA"_s, u"VANIL A"_s, u"SYRUP CARAMEL"_s};
        const double below = 100 - 1100.0 / 27; // 59.26
        const QString caramel = QString::number(100 - 1000.0 / 26, 'g', 17);
        const QString belowText = QString::number(below, 'g', 17);
        QTest::newRow("cutoff 60 drops 59.26, keeps 60") << sv << edge << 10 << 60.0 << u"2:%1 1:60"_s.arg(caramel);
        QTest::newRow("cutoff equal to a score keeps it")
            << sv << edge << 10 << below << u"2:%1 1:60 0:%2"_s.arg(caramel, belowText);
        QTest::newRow("cutoff just above a score drops it")
            << sv << edge << 10 << std::nextafter(below, 100.0) << u"2:%1 1:60"_s.arg(caramel);
        QTest::newRow("cutoff just above 60") << sv << edge << 10 << std::nextafter(60.0, 100.0) << u"2:%1"_s.arg(caramel);
        QTest::newRow("cutoff above 100") << sv << edge << 10 << 100.5 << QString();
        QTest::newRow("NaN cutoff keeps nothing") << sv << edge << 10 << std::numeric_limits<double>::quiet_NaN()
                                                  << QString();
        QTest::newRow("cutoff minus infinity keeps all")
            << sv << edge << 10 << -std::numeric_limits<double>::infinity()
            << u"2:%1 1:60 0:%2"_s.arg(caramel, belowText);

        const QStringList ties = {u"CARAMEL"_s, u"VANILLA 700ML SYRUP"_s, u"SYRUP CARAMEL"_s,
                                  u"SYRUP VANILLA"_s, u"SYRUP CARAMEL"_s, u"VANILLA"_s};
        QTest::newRow("ties in list order") << sv << ties << 10 << 50.0
                                            << u"1:100 3:100 5:100 2:%1 4:%1"_s.arg(caramel);
        QTest::newRow("limit inside a tie") << sv << ties << 2 << 50.0 << u"1:100 3:100"_s;
        QTest::newRow("limit after a tie") << sv << ties << 4 << 50.0 << u"1:100 3:100 5:100 2:%1"_s.arg(caramel);
        QTest::newRow("limit above the hits") << sv << ties << 100 << 0.0
                                              << u"1:100 3:100 5:100 2:%1 4:%1 0:30"_s.arg(caramel);
        QTest::newRow("limit 0") << sv << ties << 0 << 0.0 << QString();
        QTest::newRow("negative limit") << sv << ties << -1 << 0.0 << QString();
        QTest::newRow("no choices") << sv << QStringList() << 5 << 0.0 << QString();

        const QStringList blanks = {u"A"_s, QString(), u"  "_s, u"B"_s};
        QTest::newRow("empty query: all 0, list order") << QString() << blanks << 3 << 0.0 << u"0:0 1:0 2:0"_s;
        QTest::newRow("empty query and a cutoff") << u" "_s << blanks << 3 << 1.0 << QString();
        QTest::newRow("choices without words score 0") << u"A"_s << blanks << 10 << 0.0 << u"0:100 1:0 2:0 3:0"_s;
        QTest::newRow("astral words")
            << u"😀A 𝐀B"_s << QStringList{u"😀A"_s, u"𝐀B 😀"_s, u"😀A 𝐀C"_s} << 3 << 0.0
            << u"0:100 1:%1 2:80"_s.arg(QString::number(100 - 100.0 / 9, 'g', 17));
    }

    void extractTable()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, choices);
        QFETCH(int, limit);
        QFETCH(double, cutoff);
        QFETCH(QString, hits);
        auto brief = [&](const QList<Match> &found) {
            QStringList out;
            for (const Match &m : found) {
                if (m.choice != choices.at(m.index))
                    return u"choice %1 is not «%2»"_s.arg(m.index).arg(m.choice);
                out.append(u"%1:%2"_s.arg(m.index).arg(QString::number(m.score, 'g', 17)));
            }
            return out.join(u' ');
        };
        QCOMPARE(brief(order_intake::extract(query, ChoiceSet(choices), limit, cutoff)), hits);
        QCOMPARE(brief(order_intake::extract(query, choices, limit, cutoff)), hits);
        QCOMPARE(brief(referenceExtract(query, choices, limit, cutoff)), hits);
    }

    void extractOne()
    {
        QVERIFY(!order_intake::extractOne(u"A"_s, {}).has_value());
        const QStringList choices = {u"SYRUP CARAMEL"_s, u"SYRUP MANGO"_s, u"VANILLA SYRUP"_s, u"VANILLA"_s};
        std::optional<Match> best = order_intake::extractOne(u"SYRUP VANILLA"_s, choices);
        QVERIFY(best.has_value());
        QCOMPARE(best->index, 2); // 100 twice: the earlier wins
        QCOMPARE(best->choice, u"VANILLA SYRUP"_s);
        QCOMPARE(best->score, 100.0);
        best = order_intake::extractOne(u"QQQ"_s, {u"A"_s, u"B"_s});
        QVERIFY(best.has_value());
        QCOMPARE(best->index, 0);
        QCOMPARE(best->score, 0.0);
        best = order_intake::extractOne(QString(), {u"A"_s});
        QCOMPARE(best->index, 0);
    }

    void choiceSetIsSharedAndReusable()
    {
        const QStringList choices = {u"ΣΙΡΟΠΙ ΒΑΝΙΛΙΑ 700ML"_s, u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ 700ML"_s};
        const ChoiceSet set(choices);
        const ChoiceSet copy = set;
        QCOMPARE(copy.size(), 2);
        QCOMPARE(copy.choices(), choices);
        QVERIFY(!copy.isEmpty());
        QVERIFY(ChoiceSet().isEmpty());
        for (const QString &query : {u"ΣΙΡΟΠΙ ΒΑΝΙΛΙΑ"_s, u"ΚΑΡΑΜΕΛΑ"_s, u"ΣΙΡΟΠΙ"_s, u"SYRUP"_s}) {
            QCOMPARE(describe(extract(query, copy, 5)), describe(extract(query, choices, 5)));
            QCOMPARE(describe(extract(query, set, 5)), describe(referenceExtract(query, choices, 5, 0)));
        }
    }

    // A list long enough to be prepared in several parts on several threads:
    // words shared across the list, duplicates, choices without words, more
    // than 64 words, and words alike in their first eight code units.
    void extractLargeListCrossCheck()
    {
        TextMaker maker(11);
        QStringList choices;
        for (int i = 0; i < 5000; ++i) {
            switch (maker.pick(10)) {
            case 0:
                choices.append(i % 2 ? QString() : u" \t"_s);
                break;
            case 1:
                choices.append(i > 0 ? choices.at(maker.pick(i)) : QString());
                break;
            case 2:
                choices.append(u"ABCDEFGH ABCDEFGHX ABCDEFGHY AB"_s + QChar(0) + u" ABCDEFGH"_s + QChar(0xD835)
                               + u" N"_s + QString::number(maker.pick(50)));
                break;
            default:
                choices.append(maker.text(6, 12) + u" N"_s + QString::number(i));
                break;
            }
        }
        QStringList many;
        for (int i = 0; i < 70; ++i)
            many.append(u"W%1"_s.arg(i % 35));
        choices[4321] = many.join(u' ');

        ChoiceSet set;
        {
            const ChoiceSet original(choices);
            set = original; // the views outlive the original
        }
        const QStringList words = referenceWordSet(choices.join(u' '));
        const std::span<const QStringView> views = set.wordViews();
        QCOMPARE(qsizetype(views.size()), words.size());
        for (qsizetype i = 0; i < words.size(); ++i)
            QCOMPARE(views[size_t(i)], QStringView(words.at(i)));

        for (int t = 0; t < 12; ++t) {
            QString query = maker.text(5, 12);
            if (t % 3 == 0)
                query = choices.at(maker.pick(int(choices.size()))) + u" "_s + maker.text(2, 12);
            if (t == 1)
                query = u"ABCDEFGHX AB"_s + QChar(0) + u" W3 W34 ΣΙΡ"_s;
            const double cutoff = t % 2 ? 0 : 50;
            const QList<Match> expected = referenceExtract(query, choices, 10, cutoff);
            const QList<Match> got = extract(query, set, 10, cutoff);
            if (!sameHits(got, expected)) {
                QFAIL(qPrintable(u"query «%1», cutoff %2:\n got %3\n want %4"_s.arg(query).arg(cutoff)
                                     .arg(describe(got), describe(expected))));
            }
        }
    }

    // The prepared extraction against the plain definition, on random texts
    // (fixed seed): exact scores, order and indices.
    void extractRandomCrossCheck()
    {
        TextMaker maker(7);
        for (int round = 0; round < 200; ++round) {
            const int maxWords = round % 10 == 0 ? 14 : 5;
            maker.setWide(round % 2 == 1);
            QStringList choices;
            const int count = maker.pick(120);
            for (int i = 0; i < count; ++i)
                choices.append(maker.text(maxWords, 6));
            if (round % 7 == 3 && count > 0) {
                // More than 255 of one letter: counts that a byte cannot hold.
                choices[maker.pick(count)] += u" "_s + repeated(u"A", 300);
                choices[maker.pick(count)] += u" B "_s + repeated(u"AB", 140);
            }
            const ChoiceSet set(choices);
            for (int t = 0; t < 8; ++t) {
                QString query = maker.text(t == 0 && round % 25 == 0 ? 80 : maxWords, 6);
                if (!choices.isEmpty() && maker.pick(4) == 0)
                    query = choices.at(maker.pick(int(choices.size()))) + u" "_s + maker.text(2, 5);
                if (round % 7 == 3 && t == 1)
                    query += u" "_s + repeated(u"A", 260);
                static const int limits[] = {1, 3, 15, 1000};
                static const double cutoffs[] = {0, 30, 60, 75};
                const int limit = limits[maker.pick(4)];
                double cutoff = cutoffs[maker.pick(4)];
                if (!choices.isEmpty() && maker.pick(5) == 0)
                    cutoff = referenceTokenSetRatio(query, choices.at(maker.pick(int(choices.size()))));
                const QList<Match> expected = referenceExtract(query, choices, limit, cutoff);
                const QList<Match> got = extract(query, set, limit, cutoff);
                if (!sameHits(got, expected)) {
                    QFAIL(qPrintable(u"round %1, query «%2», limit %3, cutoff %4:\n got %5\n want %6"_s.arg(round)
                                         .arg(query).arg(limit).arg(cutoff).arg(describe(got), describe(expected))));
                }
                if (!sameHits(extract(query, choices, limit, cutoff), expected))
                    QFAIL(qPrintable(u"round %1: the list overload differs"_s.arg(round)));
                for (int c = 0; c < std::min<int>(5, int(choices.size())); ++c) {
                    if (order_intake::tokenSetRatio(query, choices.at(c)) != referenceTokenSetRatio(query, choices.at(c)))
                        QFAIL(qPrintable(u"tokenSetRatio «%1» «%2»"_s.arg(query, choices.at(c))));
                }
                const std::optional<Match> one = order_intake::extractOne(query, choices);
                const QList<Match> top = referenceExtract(query, choices, 1, 0);
                QCOMPARE(one.has_value(), !top.isEmpty());
                if (one)
                    QVERIFY(sameHits({*one}, top));
            }
        }
    }
};

TESSARO_TEST_GUILESS_MAIN(FuzzTest)
#include "test_fuzz.moc"
