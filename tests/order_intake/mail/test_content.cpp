#include "order_intake/mail/content.h"
#include "order_intake/mail/html_entities.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace order_intake;
using namespace Qt::StringLiterals;

class ContentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void htmlToText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("ampersand and no-break space") << u"a&amp;b&nbsp;c"_s << u"a&b c"_s;
        QTest::newRow("C1 references as Windows-1252") << u"&#150;&#x96;&#X96;&#129;"_s << u"––\u2013\u0081"_s;
        QTest::newRow("C1 with a leading zero stays a control") << u"&#0150;"_s << u"\u0096"_s;
        QTest::newRow("hidden elements only")
            << u"<html><head><title>t</title></head><style>p{}</style><script>x()</script></html>"_s << QString();
        QTest::newRow("unclosed head hides the rest") << u"<head><title>t</title>text after"_s << QString();
        QTest::newRow("escaped br is text") << u"a&lt;br&gt;b"_s << u"a<br>b"_s;
        QTest::newRow("three table rows")
            << u"<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td>d</td></tr><tr><td>e</td><td>f</td></tr></table>"_s
            << u"a | b\nc | d\ne | f"_s;
        QTest::newRow("pipes at the ends go, once") << u"<tr><td></td><td>x</td><td> </td></tr>"_s << u"| x"_s;
        QTest::newRow("source line breaks stay") << u"<p>one\ntwo</p>"_s << u"one\ntwo"_s;
        QTest::newRow("empty-element br") << u"a<br/>b<br />c"_s << u"a\nb\nc"_s;
        QTest::newRow("tags in capitals") << u"<P>a</P><BR>b<DIV>c</Div>"_s << u"a\nb\nc"_s;
        QTest::newRow("script body skipped unread")
            << u"<script>if (a<b) x='</p><!--';</script>after<p>next</p>"_s << u"after\nnext"_s;
        QTest::newRow("closing tag in other case with space") << u"<style>p{}</STYLE >shown"_s << u"shown"_s;
        QTest::newRow("opening tag in capitals") << u"<SCRIPT>a</p></Script>shown"_s << u"shown"_s;
        QTest::newRow("unclosed script hides the rest") << u"a<script>b<p>c"_s << u"a"_s;
        QTest::newRow("comment") << u"a<!-- x > y -->b"_s << u"ab"_s;
        QTest::newRow("unclosed comment runs to the end") << u"a<!-- b"_s << u"a"_s;
        QTest::newRow("declaration and instruction") << u"<!DOCTYPE html><?xml x?>a"_s << u"a"_s;
        QTest::newRow("lone less-than") << u"1 < 2 and 3 <4"_s << u"1 < 2 and 3 <4"_s;
        QTest::newRow("tag without end") << u"a <b c"_s << u"a <b c"_s;
        QTest::newRow("greater-than inside quotes")
            << u"<a title=\"x>y\" data-q='1>0'>link</a>"_s << u"link"_s;
        QTest::newRow("unclosed quote is no tag") << u"<a title=\"x>y"_s << u"<a title=\"x>y"_s;
        QTest::newRow("entities longest first") << u"&notin; &notit; &copy2024"_s << u"∉ ¬it; ©2024"_s;
        QTest::newRow("two-character entity") << u"&NotEqualTilde;"_s << u"\u2242\u0338"_s;
        QTest::newRow("upper-case legacy name") << u"&AMP; &LT"_s << u"& <"_s;
        QTest::newRow("unknown and non-BMP names stay") << u"&foo; &Afr; &"_s << u"&foo; &Afr; &"_s;
        QTest::newRow("numeric references")
            << u"&#65;&#x42;&#x1F600;&#0;&#x110000;&#xD800;"_s << u"AB😀\uFFFD\uFFFD\uFFFD"_s;
        QTest::newRow("numeric reference without its end")
            << u"&#65 &#X41; &#x; &#"_s << u"&#65 &#X41; &#x; &#"_s;
        QTest::newRow("semicolon beyond 33 characters")
            << u"&#0000000000000000000000000000065;"_s << u"&#0000000000000000000000000000065;"_s;
        QTest::newRow("semicolon within 33 characters")
            << u"&#000000000000000000000000000065;"_s << u"A"_s;
        QTest::newRow("white space collapsed and trimmed")
            << u"  a \u00A0\u2003\t b\u3000 "_s << u"a b"_s;
        QTest::newRow("byte-order mark is no space") << u"\uFEFFa"_s << u"\uFEFFa"_s;
    }

    void htmlToText()
    {
        QFETCH(QString, html);
        QTEST(order_intake::htmlToText(html), "text");
    }

    void markupThatNeverCloses()
    {
        // Each of these once cost a full search from every '<' or '&'.
        const QStringList pieces = {u"<a"_s, u"<a \""_s, u"<a '"_s, u"<!"_s, u"<?"_s, u"<a\"<b'"_s, u"&"_s,
                                    u"&#1"_s, u"<script>"_s, u"</"_s};
        for (const QString &piece : pieces) {
            const QString html = piece.repeated(200000 / piece.size());
            const QString text = order_intake::htmlToText(html);
            QVERIFY2(text.size() <= html.size(), qPrintable(piece));
        }
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one line and LF") << u"a\n"_s << QStringList{u"a"_s};
        QTest::newRow("two LF keep one empty piece") << u"a\n\n"_s << QStringList{u"a"_s, QString()};
        QTest::newRow("empty line between") << u"a\n\nb"_s << QStringList{u"a"_s, QString(), u"b"_s};
        QTest::newRow("every kind of break")
            << u"a\r\nb\rc\u2028d\u0085e\u000Bf\u000Cg\u001Ch\u001Di\u001Ej\u2029k"_s
            << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s, u"j"_s, u"k"_s};
        QTest::newRow("CR CR LF") << u"a\r\r\nb"_s << QStringList{u"a"_s, QString(), u"b"_s};
        QTest::newRow("unit separator is no break") << u"a\u001Fb"_s << QStringList{u"a\u001Fb"_s};
    }

    void splitLines()
    {
        QFETCH(QString, text);
        QTEST(order_intake::splitLines(text), "lines");
    }

    void bodyLines_data()
    {
        const QStringList four = {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("trimmed, empty lines dropped") << u"  a \n\n\t\nb\u00A0"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("marker after three lines is kept")
            << u"a\nb\nc\nFrom: x\ny"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"From: x"_s, u"y"_s};
        QTest::newRow("Greek wrote line after four lines")
            << u"a\nb\nc\nd\n  Στις Τρί 3 Ιουν 2025, ο Γιάννης έγραψε:\nquoted"_s << four;
        QTest::newRow("lower-case from") << u"a\nb\nc\nd\nfrom: someone\nquoted"_s << four;
        QTest::newRow("Greek From in capitals") << u"a\nb\nc\nd\nΑΠΌ: κάποιος\nquoted"_s << four;
        QTest::newRow("Outlook original message") << u"a\nb\nc\nd\n-----Original Message-----\nq"_s << four;
        QTest::newRow("On ... wrote") << u"a\nb\nc\nd\nOn Tue, 3 Jun, John wrote:\nq"_s << four;
        QTest::newRow("De with space") << u"a\nb\nc\nd\nDe : x\nq"_s << four;
        QTest::newRow("ten underscores") << u"a\nb\nc\nd\n__________\nq"_s << four;
        QTest::newRow("nine underscores")
            << u"a\nb\nc\nd\n_________\nq"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"_________"_s, u"q"_s};
        QTest::newRow("marker must start the line")
            << u"a\nb\nc\nd\nsee From: x"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"see From: x"_s};
        QTest::newRow("byte-order mark kept") << u"\uFEFFa"_s << QStringList{u"\uFEFFa"_s};
    }

    void bodyLines()
    {
        QFETCH(QString, body);
        QTEST(order_intake::bodyLines(body), "lines");
    }

    void finish_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("400 lines") << 400 << QStringList{u"earlier"_s};
        QTest::newRow("401 lines") << 401
                                   << QStringList{u"earlier"_s, u"Διαβάστηκαν μόνο οι πρώτες 400 γραμμές από 401"_s};
    }

    void finish()
    {
        QFETCH(int, count);
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines.append(QString::number(i));
        QStringList notes{u"earlier"_s};
        order_intake::finish(lines, notes);
        QCOMPARE(lines.size(), std::min(count, 400));
        QCOMPARE(lines.last(), QString::number(std::min(count, 400) - 1));
        QTEST(notes, "notes");
    }

    // One line of megabytes (a crafted body) is cut, so that no later step
    // works on it whole; lines at the limit are kept as they are.
    void finishCutsLongLines()
    {
        const QString atLimit(4000, u'a');
        // The cut falls inside a surrogate pair: the pair goes whole.
        const QString astral = QString(3999, u'b') + u"😀"_s + u"tail"_s;
        QStringList lines{atLimit, QString(5'000'000, u'1') + u", 2 x"_s, astral};
        QStringList notes;
        order_intake::finish(lines, notes);
        QCOMPARE(lines[0], atLimit);
        QCOMPARE(lines[1].size(), 4000);
        QCOMPARE(lines[2], QString(3999, u'b'));
        QCOMPARE(notes, QStringList{u"Γραμμές με πάνω από 4000 χαρακτήρες διαβάστηκαν ως τους πρώτους 4000."_s});
    }

    void entityTableIsSortedAndComplete()
    {
        const auto table = htmlEntities();
        QCOMPARE(table.size(), 2098u);
        QVERIFY(std::adjacent_find(table.begin(), table.end(),
                                   [](const HtmlEntity &a, const HtmlEntity &b) { return !(a.name < b.name); })
                == table.end());
        const auto legacy = std::count_if(table.begin(), table.end(), [](const HtmlEntity &e) {
            return e.name.back() != u';';
        });
        QCOMPARE(legacy, 106);
    }
};

TESSARO_TEST_GUILESS_MAIN(ContentTest)
#include "test_content.moc"
