// The scanner must give exactly what expat gives wherever it does not give up:
// the same elements, attributes and texts. What expat refuses, it gives up on.
#include "platform/xlsx/xml_scanner.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"
#include "tests/support/xml_events.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fails unless the scanner gives up on the document or gives what expat gives.
bool agrees(const QByteArray &document, qsizetype cut = 0)
{
    // scannerAgrees fills this only when the two readings differ, so it is read after the call has
    // returned false.
    QByteArray difference;
    // The document goes in as two pieces. With the default cut of 0 the first is empty and the
    // second holds it all. cut must lie within 0 and the document's size, as first() and sliced()
    // require.
    if (test_support::scannerAgrees({document.first(cut), document.sliced(cut)}, &difference))
        return true;
    // The document is printed in hex because a mutated one can hold control bytes or broken UTF-8
    // that a log would garble. Both parts are shortened to keep the message readable.
    qWarning("%s\nfor %s", difference.left(600).constData(), document.left(300).toHex(' ').constData());
    return false;
}

// Gives two parts of a built workbook joined by the byte 0x01, and callers split on it again. XML
// 1.0 does not allow that character, so it cannot turn up inside a well-formed part.
QByteArray realSheet()
{
    QList<QVariantList> rows = {{u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Τιμή"_s}};
    // The names hold &, <, > and quotes, so the parts carry escaped characters next to multibyte
    // text. The flag is false for i = 0, 3, 6 and so on, and the last column gives whole and
    // fractional numbers such as 1.25 and 5.
    for (int i = 0; i < 30; ++i)
        rows.append({u"ITM-%1"_s.arg(i), u"ΣΙΡΟΠΙ & <ΒΑΝΙΛΙΑ> \"%1\""_s.arg(i), i % 3 != 0, i * 1.25});
    test_support::XlsxBuilder builder;
    builder.addSheet(u"Είδη"_s, rows);
    const QMap<QString, QByteArray> parts = builder.parts();
    return parts.value(u"xl/worksheets/sheet1.xml"_s) + '\x01' + parts.value(u"xl/sharedStrings.xml"_s);
}

// A part as the reader hands it on: after the declaration.
QByteArray withoutDeclaration(const QByteArray &part)
{
    // Adding 2 steps over the "?>" itself: in <?xml version="1.0"?> it stands at 19, so the part
    // goes on from 21. A part that opens with a declaration must also close it.
    const qsizetype end = part.startsWith("<?xml") ? part.indexOf("?>") + 2 : 0;
    return part.sliced(end);
}

} // namespace

class XmlScannerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsExpat_data()
    {
        QTest::addColumn<QByteArray>("document");
        // False means the scanner must give up, even where the document is legal XML that expat
        // reads, such as one with a comment or a CDATA section.
        QTest::addColumn<bool>("scanned");
        const auto row = [](const char *name, const QByteArray &document, bool scanned) {
            QTest::newRow(name) << document << scanned;
        };
        row("cells", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>2.5</v></c></row>"
                     "</sheetData>",
            true);
        row("spaces in tags", "<a  x = '1\"' y\n=\"'2\"\t><b /></a >", true);
        row("spaces around the root", " \n\t<a/>\r\n ", true);
        // A carriage return written as &#13; is taken, while a raw one makes the scanner give up
        // in the rows further down.
        row("entities and character references",
            "<a x=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x3A9;&#x1F600;\">&lt;&amp;&gt;&quot;&apos;&#0065;&#x3a9;&#13;</a>",
            true);
        // XML turns a raw tab or line feed in a value into a space but keeps one written as a
        // reference, so the value here is "1 2 3", a tab, "4" and a line feed.
        row("tab and line feed in a value read as spaces", "<a x=\"1\t2\n3&#9;4&#10;\"/>", true);
        // Only the exact run "]]>" is forbidden in a text; "]] ]> >" comes close to it and must
        // pass.
        row("multibyte texts and values", "<a x=\"Φέτα €\">Φέτα € \xF0\x9F\x98\x80 ]] ]> ></a>", true);
        row("prefixed names", "<x:a xmlns:x=\"u\" x:b=\"1\" xml:space=\"preserve\"><x:c.d-e_f/></x:a>", true);
        row("empty root", "<a/>", true);

        row("nothing", "", false);
        row("only spaces", "  ", false);
        row("declaration", "<?xml version=\"1.0\"?><a/>", false);
        row("document type", "<!DOCTYPE a><a/>", false);
        row("comment", "<a><!-- x --></a>", false);
        row("processing instruction", "<a><?p x?></a>", false);
        row("CDATA section", "<a><![CDATA[x]]></a>", false);
        row("carriage return in a text", "<a>1\r\n2</a>", false);
        row("carriage return in a value", "<a x=\"1\r2\"/>", false);
        row("other entity", "<a>&nbsp;</a>", false);
        row("name with a Greek letter", "<αβ/>", false);
        row("attribute twice", "<a x=\"1\" x=\"2\"/>", false);
        row("no space between attributes", "<a x=\"1\"y=\"2\"/>", false);
        row("unquoted value", "<a x=1/>", false);
        row("< in a value", "<a x=\"<\"/>", false);
        row("]]> in a text", "<a>]]></a>", false);
        row("U+FFFE", "<a>\xEF\xBF\xBE</a>", false);
        row("surrogate", "<a>\xED\xA0\x80</a>", false);
        // C0 AF would decode to 0x2F, a slash, which has to be written as one byte.
        row("overlong", "<a>\xC0\xAF</a>", false);
        // CE opens a two-byte sequence, but the next byte is the < of the end tag.
        row("truncated sequence", "<a>\xCE</a>", false);
        row("control character", "<a>\x01</a>", false);
        row("reference to a control character", "<a>&#1;</a>", false);
        row("reference to a surrogate", "<a>&#xD800;</a>", false);
        row("reference past the last code point", "<a>&#x110000;</a>", false);
        row("reference with a capital X", "<a>&#X41;</a>", false);
        row("empty reference", "<a>&#;</a>", false);
        row("text before the root", "x<a/>", false);
        row("text after the root", "<a/>x", false);
        row("two roots", "<a/><b/>", false);
        row("unclosed", "<a><b></b>", false);
        row("mismatched", "<a><b></a></b>", false);
        row("end tag that only starts like the open one", "<ab></a>", false);
        row("bare &", "<a>&</a>", false);
        row("bare <", "<a>< b</a>", false);
        row("slash apart from >", "<a><b/ ></a>", false);
        row("name starting with a digit", "<a><1/></a>", false);
    }

    void sameAsExpat()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, scanned);
        // agrees() also passes when the scanner gives up, so whether it did is checked on its own
        // here.
        QCOMPARE(test_support::scannerLog({document}).has_value(), scanned);
        QVERIFY(agrees(document));
        // Given in two pieces cut before each tag, the same.
        for (qsizetype cut = document.indexOf('<'); cut > 0; cut = document.indexOf('<', cut + 1))
            QCOMPARE(test_support::scannerLog({document.first(cut), document.sliced(cut)}), test_support::scannerLog({document}));
    }

    // A text may go on in the next piece, but not so that "]]>" goes unseen.
    void textAcrossPieces()
    {
        // The two halves must come out as one text, not as two.
        QCOMPARE(test_support::scannerLog({"<a>x", "y</a>"}), QByteArray("<a>[xy]</>"));
        QCOMPARE(test_support::scannerLog({"<a>]]", "></a>"}), std::nullopt);
        QCOMPARE(test_support::scannerLog({"<a>]", "]></a>"}), std::nullopt);
        // A reference or a multibyte character split between pieces is not put together again; the
        // scanner gives up.
        QCOMPARE(test_support::scannerLog({"<a>&am", "p;</a>"}), std::nullopt);
        QCOMPARE(test_support::scannerLog({"<a>\xCE", "\xA9</a>"}), std::nullopt);
    }

    void realParts()
    {
        for (const QByteArray &part : realSheet().split('\x01')) {
            const QByteArray document = withoutDeclaration(part);
            // Without this check a scanner that gave up on every real part would still pass
            // agrees().
            QVERIFY(test_support::scannerLog({document}).has_value());
            QVERIFY(agrees(document));
        }
    }

    // Real parts mutated at random: whatever the scanner takes, expat takes alike.
    void randomMutations()
    {
        // The fixed seed makes each run draw the same mutations, so a round number in a failure
        // can be reproduced.
        QRandomGenerator random(20261218);
        const QByteArrayList parts = realSheet().split('\x01');
        // The NUL byte needs its length spelled out, since a plain "\0" literal would give an
        // empty array.
        const QByteArrayList inserts = {
            "<", ">", "/", "\"", "'", "=", " ", "&", ";", "#", "&amp;", "&#x41;", "&#0;", "&#65", "&lt", "]]>", "]]",
            "\r", "\t", "\n", "<!--", "-->", "<?p?>", "<![CDATA[x]]>", "\xEF\xBF\xBE", "\xCE", "\xCE\xA9", "\x80",
            "<a/>", "<a>", "</a>", "</", " x=\"1\"", " r=\"2\"", "xmlns:x=\"u\"", "x:", ":", QByteArray("\0", 1)};
        int scanned = 0;
        for (int round = 0; round < 10000; ++round) {
            // Even rounds take the sheet, odd ones the shared strings.
            QByteArray document = withoutDeclaration(parts.at(round % parts.size()));
            const int mutations = 1 + int(random.bounded(2));
            for (int m = 0; m < mutations; ++m) {
                const qsizetype at = random.bounded(int(document.size()));
                switch (random.bounded(3)) {
                case 0:
                    document.insert(at, inserts.at(random.bounded(int(inserts.size()))));
                    break;
                case 1:
                    // Removes one to six bytes, fewer at the end of the document, and may split a
                    // multibyte character.
                    document.remove(at, 1 + random.bounded(6));
                    break;
                default:
                    document[at] = char(random.bounded(256));
                    break;
                }
            }
            // Cut anywhere, or before a tag.
            qsizetype cut = random.bounded(int(document.size()));
            // With no tag after the cut indexOf gives -1, which max turns into 0: the document
            // then goes in whole.
            if (round % 2)
                cut = std::max<qsizetype>(document.indexOf('<', cut), 0);
            if (!agrees(document, cut))
                QFAIL(qPrintable(u"round %1 differs"_s.arg(round)));
            // Counted on the uncut document, because a cut inside a reference or a character makes
            // the scanner give up by itself.
            scanned += test_support::scannerLog({document}).has_value() ? 1 : 0;
        }
        QVERIFY(scanned > 1000); // the scanner is not just giving up
    }
};

TESSARO_TEST_GUILESS_MAIN(XmlScannerTest)
#include "test_xml_scanner.moc"
