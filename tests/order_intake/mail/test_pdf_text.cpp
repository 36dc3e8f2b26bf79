#include "platform/errors/format_error.h"
#include "order_intake/mail/pdf_reader.h"
#include "order_intake/mail/pdf_text.h"
#include "tests/support/coro_wait.h"
#include "tests/support/hostile_pdf.h"
#include "tests/support/order_pdf.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <functional>

using namespace order_intake;
using namespace test_support;
using namespace Qt::StringLiterals;

namespace {

// A Greek order table written by Qt's own PDF writer: a header and rows of
// code, description and quantity in three columns, drawn bottom row first.
QByteArray greekTablePdf()
{
    const QList<QStringList> rows = {
        {u"Κωδικός"_s, u"Περιγραφή"_s, u"Ποσότητα"_s},
        {u"1001"_s, u"Γάλα φρέσκο 1L"_s, u"12 ΤΕΜ"_s},
        {u"2002"_s, u"Τυρί φέτα"_s, u"3 ΚΙΒ"_s},
    };
    return writtenPdf([&](QPdfWriter &, QPainter &painter) {
        const double columns[] = {50, 120, 300};
        for (qsizetype r = rows.size() - 1; r >= 0; --r) {
            for (int c = 0; c < 3; ++c)
                painter.drawText(QPointF(columns[c], 100 + 16 * r), rows[r][c]);
        }
    });
}

QByteArray pages(int count, const QByteArray &content = pdfText(50, 700, "page"))
{
    return handMadePdf(QList<PdfPage>(count, PdfPage{content}));
}

#ifdef __SANITIZE_ADDRESS__
// The sanitizers slow the reader program several times over.
const int readerSeconds = 6 * PdfSandbox{}.cpuSeconds;
#else
const int readerSeconds = PdfSandbox{}.cpuSeconds;
#endif

// The PDF reader program of this build, and this process (as on Windows).
const QList<std::pair<const char *, PdfSandbox>> sandboxes = {{"apart", {.cpuSeconds = readerSeconds}},
                                                              {"in process", {.program = {}}}};

} // namespace

Q_DECLARE_METATYPE(PdfSandbox)
Q_DECLARE_METATYPE(OrderPdf)

class PdfTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void greekTableGivesOneLinePerRow()
    {
        const QStringList lines = syncAwait(pdfLines(greekTablePdf())).lines;
        QCOMPARE(lines, (QStringList{u"Κωδικός Περιγραφή Ποσότητα"_s, u"1001 Γάλα φρέσκο 1L 12 ΤΕΜ"_s,
                                     u"2002 Τυρί φέτα 3 ΚΙΒ"_s}));
    }

    void lines_data()
    {
        QTest::addColumn<QList<PdfPage>>("pages");
        QTest::addColumn<QStringList>("lines");
        // Helvetica's A is 6.67 points wide at 10 points; B is drawn first so
        // that PDFium sees two pieces.
        QTest::newRow("2 points apart join")
            << QList<PdfPage>{{pdfText(58.67, 700, "B") + pdfText(50, 700, "A")}} << QStringList{u"AB"_s};
        QTest::newRow("4 points apart get a space")
            << QList<PdfPage>{{pdfText(60.67, 700, "B") + pdfText(50, 700, "A")}} << QStringList{u"A B"_s};
        QTest::newRow("2 points higher stays on the line")
            << QList<PdfPage>{{pdfText(56.67, 702, "2") + pdfText(50, 700, "X")}} << QStringList{u"X2"_s};
        QTest::newRow("5 points higher is a line of its own")
            << QList<PdfPage>{{pdfText(56.67, 705, "5") + pdfText(50, 700, "X")}} << QStringList{u"5"_s, u"X"_s};
        QTest::newRow("runs of spaces become one, leading ones none")
            << QList<PdfPage>{{pdfText(50, 700, "Hello    world") + pdfText(50, 680, "    lead")}}
            << QStringList{u"Hello world"_s, u"lead"_s};
        QTest::newRow("a kerning gap stands for a space")
            << QList<PdfPage>{{"BT /F1 10 Tf 50 700 Td [(A) -2000 (B)] TJ ET"}} << QStringList{u"A B"_s};
        QTest::newRow("top to bottom whatever the drawing order")
            << QList<PdfPage>{{pdfText(50, 600, "third") + pdfText(50, 800, "first") + pdfText(50, 700, "second")}}
            << QStringList{u"first"_s, u"second"_s, u"third"_s};
        QTest::newRow("cells of a row by their left edge")
            << QList<PdfPage>{{pdfText(300, 700, "12") + pdfText(50, 700, "1001") + pdfText(120, 700, "Milk")}}
            << QStringList{u"1001 Milk 12"_s};
        QTest::newRow("pages in order")
            << QList<PdfPage>{{pdfText(50, 700, "one")}, {pdfText(50, 800, "two")}}
            << QStringList{u"one"_s, u"two"_s};
        QTest::newRow("a page without text gives nothing")
            << QList<PdfPage>{{"0 0 m 100 100 l S"}, {pdfText(50, 700, "after")}} << QStringList{u"after"_s};
    }

    void lines()
    {
        QFETCH(QList<PdfPage>, pages);
        QFETCH(QStringList, lines);
        for (const auto &[where, sandbox] : sandboxes)
            QVERIFY2(syncAwait(pdfLines(handMadePdf(pages), 3, 3, sandbox)) == PdfLines{lines}, where);
    }

    void tolerancesAreArguments()
    {
        const QByteArray pdf = handMadePdf({{pdfText(60.67, 700, "B") + pdfText(50, 700, "A") + pdfText(50, 695, "C")}});
        // C lies 5 points lower and starts where A does: A comes first, as drawn.
        QCOMPARE(syncAwait(pdfLines(pdf, 6, 5)).lines, QStringList{u"ACB"_s});
    }

    void pagePictures_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("A4 portrait") << pages(1) << QList<QSize>{{1131, 1600}};
        QTest::newRow("A4 landscape") << handMadePdf({{pdfText(50, 500, "wide"), 841.89, 595.28}})
                                      << QList<QSize>{{1600, 1131}};
        QTest::newRow("ten pages give five") << pages(10) << QList<QSize>(5, QSize(1131, 1600));
    }

    void pagePictures()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QList<QSize>, sizes);
        const QList<QByteArray> images = syncAwait(pdfImages(pdf));
        QCOMPARE(images.size(), sizes.size());
        for (qsizetype i = 0; i < images.size(); ++i) {
            QVERIFY(images[i].startsWith("\xFF\xD8"));
            const QImage image = QImage::fromData(images[i], "JPEG");
            QCOMPARE(image.size(), sizes[i]);
            // Blank paper is white, not the transparent black of a bare rendering.
            QVERIFY(qGray(image.pixel(5, 5)) > 250);
        }
    }

    void textIsDrawnOnThePicture()
    {
        const QImage image = QImage::fromData(syncAwait(pdfImages(greekTablePdf())).value(0), "JPEG");
        int darkest = 255;
        for (int y = 150; y < 260; ++y) {
            for (int x = 130; x < 300; ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
        QVERIFY(darkest < 100);
    }

    void unreadablePdfs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a PDF") << QByteArray("hello, this is not a PDF");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut after its header") << pages(1).left(40);
        QTest::newRow("locked by a password") << handMadePdf({{pdfText(50, 700, "secret")}}, true);
    }

    void unreadablePdfs()
    {
        QFETCH(QByteArray, bytes);
        for (const auto &[where, sandbox] : sandboxes) {
            const std::function<void()> reads[] = {[&] { syncAwait(pdfLines(bytes, 3, 3, sandbox)); },
                                                   [&] { syncAwait(pdfImages(bytes, sandbox)); }};
            for (const auto &read : reads) {
                try {
                    read();
                    QFAIL("the PDF was read");
                } catch (const platform::FormatError &error) {
                    QVERIFY2(error.message() == u"το PDF δεν ανοίγει"_s, where);
                }
            }
        }
    }

    // The reader program is held to its limits: what it cannot read within
    // them is refused with a note, for text and pictures alike.
    void limitsOfTheReader_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<PdfSandbox>("sandbox");
        QTest::addColumn<QString>("note");
        const QString tooLarge = u"το PDF είναι πολύ μεγάλο ή πολύπλοκο για ανάγνωση"_s;
        // 1 MB of content that inflates to 1 GiB, unpacked whole by PDFium.
        const QByteArray inflating = inflatingPdf(1LL << 30);
        QVERIFY(inflating.size() < 1100 * 1000);
#ifndef __SANITIZE_ADDRESS__ // a sanitizer build sets no memory limit (see pdf_text.cpp)
        QTest::newRow("past the memory limit") << inflating << PdfSandbox{.cpuSeconds = 60} << tooLarge;
#endif
        QTest::newRow("past the processor time") << inflating << PdfSandbox{.memoryBytes = 4LL << 30, .cpuSeconds = 1}
                                                 << u"η ανάγνωση του PDF αργεί υπερβολικά"_s;
        QTest::newRow("past the time limit") << inflating << PdfSandbox{.memoryBytes = 4LL << 30, .millis = 200}
                                             << u"η ανάγνωση του PDF αργεί υπερβολικά"_s;
        QTest::newRow("past the output limit") << pages(5, pdfText(50, 700, QByteArray(80, 'x')))
                                               << PdfSandbox{.outputBytes = 50} << tooLarge;
        QTest::newRow("no reader program") << pages(1) << PdfSandbox{.program = u"/nonexistent/tallibo-pdf"_s}
                                           << u"το πρόγραμμα ανάγνωσης PDF δεν ξεκινά"_s;
    }

    void limitsOfTheReader()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(PdfSandbox, sandbox);
        QFETCH(QString, note);
        QCOMPARE(failureOf(pdfLines(pdf, 3, 3, sandbox)), note);
        QCOMPARE(failureOf(pdfImages(pdf, sandbox)), note);
    }

    // A page of 22,000 one-letter text objects is read whole.
    void manyTextObjectsAreReadInTime()
    {
        const QByteArray letters = lettersPdf(22000);
        QVERIFY(letters.size() < 70 * 1000);
        const PdfLines read = syncAwait(pdfLines(letters));
        QVERIFY(!read.cut);
        QVERIFY(read.lines.first().startsWith(u"aaaa"_s));
        QCOMPARE(read.lines.join(QString()).count(u'a'), 22000);
    }

    // Orders of twenty dense pages are read whole, every row its line, as
    // Qt's PDF writer draws them (every glyph its own text object) and as a
    // report writer does (one text object per cell); in the reader program
    // and in this process alike.
    void denseOrdersAreReadWhole_data()
    {
        QTest::addColumn<OrderPdf>("order");
        QTest::newRow("glyph by glyph") << writtenOrderPdf(pdfLinePages, 60);
        QTest::newRow("cell by cell") << cellObjectsOrderPdf(pdfLinePages, 60);
    }

    void denseOrdersAreReadWhole()
    {
        QFETCH(OrderPdf, order);
        for (const auto &[where, sandbox] : sandboxes) {
            const PdfLines read = syncAwait(pdfLines(order.pdf, 3, 3, sandbox));
            QVERIFY2(!read.cut, where);
            QCOMPARE(read.lines, order.rows);
        }
    }

    // Pages past the twentieth are left, and a page that needs more lookups
    // than its work is cut where they end; either cut is told. The pages
    // after a cut one are read.
    void longDocumentsAreCutAndSaySo()
    {
        QCOMPARE(syncAwait(pdfLines(pages(500))), (PdfLines{QStringList(pdfLinePages, u"page"_s), true}));
        QCOMPARE(syncAwait(pdfLines(pages(pdfLinePages))), (PdfLines{QStringList(pdfLinePages, u"page"_s), false}));
        QCOMPARE(syncAwait(pdfImages(pages(500))).size(), 5);

        // Two words in one text object on every line: the page's boxes are
        // not its words', so each line is looked up on its own.
        QByteArray crowded;
        for (int row = 0; row < 1500; ++row)
            crowded += pdfText(20 + 150 * (row % 3), 820 - 1.6 * (row / 3), "w v", 1);
        const PdfLines read = syncAwait(pdfLines(handMadePdf({{crowded}, {pdfText(50, 700, "beyond")}})));
        QVERIFY(read.cut);
        const qsizetype words = read.lines.join(u' ').count(u'w');
        QVERIFY(words > 100 && words < 1500);
        QCOMPARE(read.lines.last(), u"beyond"_s);
    }
};

TESSARO_TEST_MAIN(PdfTextTest)
#include "test_pdf_text.moc"
