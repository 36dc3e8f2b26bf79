#include "order_intake/mail/attachments.h"
#include "order_intake/mail/content.h"
#include "order_intake/mail/pdf_reader.h"
#include "platform/errors/app_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/hostile_pdf.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QTest>

#include <optional>

using namespace order_intake;
using namespace test_support;
using namespace Qt::StringLiterals;

namespace {

struct Attachment
{
    std::optional<QString> name;
    QByteArray bytes;
};

struct Collected
{
    QStringList lines;
    QStringList notes;
};

Collected collect(const QList<Attachment> &attachments)
{
    Attachments collector;
    for (const Attachment &attachment : attachments)
        syncAwait(collector.add(attachment.name, attachment.bytes));
    return {collector.lines(), collector.notes()};
}

QStringList csvLines(const QByteArray &bytes)
{
    return tableLines(bytes, u".csv");
}

const QString handwritingNote =
    u": εικόνα ή σαρωμένο έγγραφο, δεν διαβάστηκε (ενεργοποιήστε την «Ανάγνωση χειρόγραφων» στις Ρυθμίσεις)"_s;
const QString unreadNote = u": τύπος αρχείου που δεν διαβάζεται"_s;

QByteArray textPdf()
{
    return handMadePdf({{pdfText(50, 700, "A100 Milk 12") + pdfText(50, 680, "B200 Bread 3")}});
}

QByteArray scannedPdf()
{
    return handMadePdf({{"0 0 m 200 200 l S"}});
}

} // namespace

class AttachmentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ocrHook() = nullptr; }

    void namesAndKinds_data()
    {
        QTest::addColumn<QList<Attachment>>("attachments");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("unnamed ones count every attachment")
            << QList<Attachment>{{u"a.txt"_s, "x"}, {std::nullopt, "x"}, {u""_s, "x"}}
            << QStringList{u"att2"_s + unreadNote, u"att3"_s + unreadNote};
        QTest::newRow("no extension")
            << QList<Attachment>{{u"readme"_s, "x"}, {u".profile"_s, "x"}, {u"dir.v2/file"_s, "x"},
                                 {u"c:\\a.b\\file"_s, "x"}, {u"dir/.hidden.csv"_s, "x"}}
            << QStringList{u"readme"_s + unreadNote, u".profile"_s + unreadNote, u"dir.v2/file"_s + unreadNote,
                           u"c:\\a.b\\file"_s + unreadNote, u"dir/.hidden.csv"_s + unreadNote};
        QTest::newRow("unknown type") << QList<Attachment>{{u"order.docx"_s, "x"}}
                                      << QStringList{u"order.docx"_s + unreadNote};
        QTest::newRow("a name of 200,000 characters keeps its ends")
            << QList<Attachment>{{QString(200000, u'a') + u"-end.docx"_s, "x"}}
            << QStringList{QString(80, u'a') + u"…"_s + QString(11, u'a') + u"-end.docx"_s + unreadNote};
        QTest::newRow("passed over")
            << QList<Attachment>{{u"a.txt"_s, "x"}, {u"b.HTML"_s, "x"}, {u"c.ics"_s, "x"}, {u"d.p7s"_s, "x"}}
            << QStringList();
        QTest::newRow("small pictures are logos")
            << QList<Attachment>{{u"logo.png"_s, QByteArray(30000, 'x')}} << QStringList();
        QTest::newRow("a larger picture needs handwriting reading")
            << QList<Attachment>{{u"PHOTO.JPG"_s, QByteArray(30001, 'x')}}
            << QStringList{u"PHOTO.JPG"_s + handwritingNote};
        QTest::newRow("old workbook")
            << QList<Attachment>{{u"order.XLS"_s, "x"}}
            << QStringList{u"order.XLS: σφάλμα ανάγνωσης (παλιό αρχείο .xls: ζητήστε το ως .xlsx)"_s};
        QTest::newRow("damaged PDF") << QList<Attachment>{{u"order.pdf"_s, "%PDF-1.4 broken"}}
                                     << QStringList{u"order.pdf: σφάλμα ανάγνωσης (το PDF δεν ανοίγει)"_s};
        QTest::newRow("locked PDF") << QList<Attachment>{{u"locked.pdf"_s, handMadePdf({{pdfText(9, 9, "x")}}, true)}}
                                    << QStringList{u"locked.pdf: σφάλμα ανάγνωσης (το PDF δεν ανοίγει)"_s};
#ifndef __SANITIZE_ADDRESS__ // a sanitizer build sets no memory limit (see pdf_text.cpp)
        // 1 MB that PDFium would unpack into 2 GiB.
        QTest::newRow("PDF past the reader's memory")
            << QList<Attachment>{{u"bomb.pdf"_s, inflatingPdf(2LL << 30)}}
            << QStringList{u"bomb.pdf: σφάλμα ανάγνωσης (το PDF είναι πολύ μεγάλο ή πολύπλοκο για ανάγνωση)"_s};
#endif
        QTest::newRow("scanned PDF without the hook")
            << QList<Attachment>{{u"scan.pdf"_s, scannedPdf()}} << QStringList{u"scan.pdf"_s + handwritingNote};
        QTest::newRow("too large")
            << QList<Attachment>{{u"huge.png"_s, QByteArray(maxAttachmentBytes + 1, 'x')},
                                 {u"huge.csv"_s, QByteArray(maxAttachmentBytes + 1, ',')}}
            << QStringList{u"huge.png: σφάλμα ανάγνωσης (το αρχείο είναι πολύ μεγάλο)"_s,
                           u"huge.csv: σφάλμα ανάγνωσης (το αρχείο είναι πολύ μεγάλο)"_s};
    }

    void namesAndKinds()
    {
        QFETCH(QList<Attachment>, attachments);
        QFETCH(QStringList, notes);
        const Collected collected = collect(attachments);
        QCOMPARE(collected.notes, notes);
        QCOMPARE(collected.lines, QStringList());
    }

    void damagedWorkbookGivesTheReadersMessage()
    {
        const Collected collected = collect({{u"order.xlsx"_s, "PK not a zip"}});
        QCOMPARE(collected.notes.size(), 1);
        QVERIFY(collected.notes[0].startsWith(u"order.xlsx: σφάλμα ανάγνωσης ("_s));
        QVERIFY(collected.notes[0].size() > u"order.xlsx: σφάλμα ανάγνωσης ()"_s.size());
    }

    void csv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("semicolons win over a comma")
            << "a;b;c;d,e\n1;2;3;4,5\n"_ba << QStringList{u"a | b | c | d,e"_s, u"1 | 2 | 3 | 4,5"_s};
        QTest::newRow("one column") << "alpha\r\nbeta\rgamma"_ba
                                    << QStringList{u"alpha"_s, u"beta"_s, u"gamma"_s};
        QTest::newRow("tabs") << "x\ty\n1\t2"_ba << QStringList{u"x | y"_s, u"1 | 2"_s};
        QTest::newRow("most consistent count wins")
            << "a,b;c\nd,e;f;g\nh,i;j;k\n"_ba << QStringList{u"a | b;c"_s, u"d | e;f;g"_s, u"h | i;j;k"_s};
        QTest::newRow("quoted break and doubled quotes")
            << "\"first\nsecond \"\"q\"\"\",x\n"_ba << QStringList{u"first\nsecond \"q\" | x"_s};
        QTest::newRow("quote inside a field") << "ab\"c,d\"e,f"_ba << QStringList{u"abc,de | f"_s};
        QTest::newRow("trimmed cells, inner empties kept, empty rows dropped")
            << "  a , ,b,,\n\n , ,\n"_ba << QStringList{u"a |  | b"_s};
        QTest::newRow("UTF-8 Greek with a byte-order mark")
            << "\xEF\xBB\xBF\xCE\x93\xCE\xAC\xCE\xBB\xCE\xB1;12"_ba << QStringList{u"Γάλα | 12"_s};
        QTest::newRow("Windows-1253 Greek") << "\xC3\xDC\xEB\xE1;12\n\xD4\xF5\xF1\xDF;3"_ba
                                            << QStringList{u"Γάλα | 12"_s, u"Τυρί | 3"_s};
        QTest::newRow("order sheet of this application")
            << QStringLiteral("Κωδικός,Όνομα,Τεμάχια,Κιβώτια,Τεμ/κιβ,Κείμενο email\nA1,Γάλα,,2,12,\n"
                              "B2,Τυρί,5,,6,τυρί 5\nC3,Ψωμί,,\n,Άδειο,1,,,x\n")
                   .toUtf8()
            << QStringList{u"A1 2 κιβ"_s, u"B2 5 τεμ"_s, u"C3 | Ψωμί"_s, u" | Άδειο | 1 |  |  | x"_s};
        // Built only one character past the line limit: finish() cuts it with its note.
        QTest::newRow("a million columns")
            << "a,"_ba.repeated(1'000'000)
            << QStringList{QStringList(1'000'000, u"a"_s).join(u" | "_s).first(maxLineLength + 1)};
    }

    void csv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(csvLines(bytes), lines);
        const Collected collected = collect({{u"order.CSV"_s, bytes}});
        QCOMPARE(collected.lines, lines);
        QCOMPARE(collected.notes, QStringList());
    }

    void csvOfTooManyCellsIsRefused()
    {
        const Collected collected = collect({{u"cells.csv"_s, QByteArray(5'000'000, ',')}});
        QCOMPARE(collected.notes, QStringList{u"cells.csv: σφάλμα ανάγνωσης (το αρχείο CSV έχει πάρα πολλά κελιά)"_s});
    }

    void workbookSheetsInOrder()
    {
        XlsxBuilder workbook;
        workbook.addSheet(u"Παραγγελία"_s, {{u"Πελάτης"_s, u" Μάρκος "_s}, {}, {u"Κωδικός"_s, u"Όνομα"_s, u"Τεμάχια"_s, u"Κιβώτια"_s},
                                            {u"A1"_s, u"Γάλα"_s, 12, QVariant(), 12, u"γάλα 12"_s},
                                            {u"B2"_s, u"Τυρί"_s, QVariant(), 2, 6}});
        workbook.addSheet(u"Δεύτερο"_s, {{u"C3"_s, u"Ψωμί"_s, u""_s, 4}, {u"σημείωση"_s}});
        const QStringList expected = {u"Πελάτης | Μάρκος"_s, u"A1 12 τεμ"_s, u"B2 2 κιβ"_s, u"C3 4 κιβ"_s, u"σημείωση"_s};
        QCOMPARE(collect({{u"order.xlsm"_s, workbook.build()}}).lines, expected);
    }

    // One long shared text in every cell of every row (a few KB packed): each
    // line is built only to its limit and the table stops at its budget, so the
    // text read stays small; the lines' limit then adds its note.
    void oneLongTextInEveryCell()
    {
        XlsxBuilder workbook;
        const int index = workbook.sharedString(QString(1'000'000, u'x'));
        QByteArray row;
        for (int c = 0; c < 16384; ++c)
            row += "<c r=\"" + columnLetters(c).toLatin1() + "1\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
        QByteArray rows;
        for (int r = 1; r <= 250; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\">" + QByteArray(row).replace("1\" t=", QByteArray::number(r) + "\" t=") + "</row>";
        const QStringList lines = tableLines(workbook.addSheetXml(u"Φύλλο"_s, rows).build(), u".xlsx");
        QCOMPARE(lines.size(), 200);
        QVERIFY(std::all_of(lines.begin(), lines.end(), [](const QString &line) { return line.size() == maxLineLength + 1; }));

        QStringList finished = lines;
        QStringList notes;
        finish(finished, notes);
        QCOMPARE(finished.first().size(), maxLineLength);
        QVERIFY(notes.contains(u"Γραμμές με πάνω από 4000 χαρακτήρες διαβάστηκαν ως τους πρώτους 4000."_s));
    }

    void pdfAttachment()
    {
        const Collected collected = collect({{u"order.pdf"_s, textPdf()}});
        QCOMPARE(collected.lines, (QStringList{u"A100 Milk 12"_s, u"B200 Bread 3"_s}));
        QCOMPARE(collected.notes, QStringList());
    }

    // A PDF whose text was cut keeps what was read and says so; even with no
    // line read it is no scan for the transcription.
    void cutPdfIsNotedAndNotTranscribed_data()
    {
        QTest::addColumn<QList<PdfPage>>("pages");
        QTest::addColumn<QStringList>("lines");
        const PdfPage text{pdfText(50, 700, "A100 Milk 12")};
        const PdfPage blank{"0 0 m 200 200 l S"};
        QTest::newRow("pages past the twentieth")
            << QList<PdfPage>(pdfLinePages + 1, text) << QStringList(pdfLinePages, u"A100 Milk 12"_s);
        QTest::newRow("text only past the twentieth page")
            << QList<PdfPage>(pdfLinePages, blank) + QList<PdfPage>{text} << QStringList();
    }

    void cutPdfIsNotedAndNotTranscribed()
    {
        QFETCH(QList<PdfPage>, pages);
        QFETCH(QStringList, lines);
        int transcribed = 0;
        ocrHook() = [&transcribed](QByteArray, QString) -> QCoro::Task<Transcription> {
            ++transcribed;
            co_return Transcription{};
        };
        const Collected collected = collect({{u"long.pdf"_s, handMadePdf(pages)}});
        QCOMPARE(transcribed, 0);
        QCOMPARE(collected.lines, lines);
        QCOMPARE(collected.notes,
                 QStringList{u"long.pdf: διαβάστηκε μόνο μέρος του κειμένου (το PDF είναι πολύ μεγάλο). Ελέγξτε τις γραμμές."_s});
    }

    void transcription_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("photo") << u"photo.jpeg"_s << QByteArray(40000, 'p');
        QTest::newRow("scanned PDF") << u"scan.PDF"_s << scannedPdf();
    }

    void transcription()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QList<Attachment> received;
        ocrHook() = [&received](QByteArray hookBytes, QString fileName) -> QCoro::Task<Transcription> {
            received.append({fileName, hookBytes});
            co_return Transcription{u"Μάρκος"_s, {u"γάλα 12"_s, u"τυρί 3"_s}};
        };
        const Collected collected = collect({{name, bytes}, {u"order.pdf"_s, textPdf()}});
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].name, name);
        QCOMPARE(received[0].bytes, bytes);
        QCOMPARE(collected.lines, (QStringList{u"γάλα 12"_s, u"τυρί 3"_s, u"A100 Milk 12"_s, u"B200 Bread 3"_s}));
        QCOMPARE(collected.notes, QStringList{name + u": διαβάστηκε με AI (2 γραμμές). Ελέγξτε τις ποσότητες."_s});
    }

    void failedTranscriptionIsNoted()
    {
        ocrHook() = [](QByteArray, QString) -> QCoro::Task<Transcription> {
            throw platform::AppError(u"Η υπηρεσία AI άργησε πολύ να απαντήσει."_s);
            co_return Transcription{};
        };
        const Collected collected = collect({{u"photo.png"_s, QByteArray(40000, 'p')}});
        QCOMPARE(collected.lines, QStringList());
        QCOMPARE(collected.notes,
                 QStringList{u"photo.png: δεν διαβάστηκε (Η υπηρεσία AI άργησε πολύ να απαντήσει.)"_s});
    }

    void collectorKeepsTheHookItWasMadeWith()
    {
        int calls = 0;
        const OcrHook hook = [&calls](QByteArray, QString) -> QCoro::Task<Transcription> {
            ++calls;
            co_return Transcription{};
        };
        ocrHook() = hook;
        Attachments withHook;
        ocrHook() = nullptr;
        Attachments withoutHook;
        ocrHook() = hook;
        const QByteArray photo(40000, 'p');
        syncAwait(withHook.add(u"a.png"_s, photo));
        syncAwait(withoutHook.add(u"b.png"_s, photo));
        QCOMPARE(calls, 1);
        QCOMPARE(withHook.notes(), QStringList{u"a.png: διαβάστηκε με AI (0 γραμμές). Ελέγξτε τις ποσότητες."_s});
        QCOMPARE(withoutHook.notes(), QStringList{u"b.png"_s + handwritingNote});
    }

    void talliboRowsFlagLastsToTheEnd()
    {
        const QStringList lines = {u"X9 | a | 1 | 2"_s, u"Κωδικός | Όνομα | Τεμάχια | Κιβώτια | Σύνολο"_s,
                                   u"A1 | a | 3"_s, u"A2 | b | 4 | 5"_s, u"other"_s, u"A3 | c |  | 6"_s};
        QCOMPARE(talliboRows(lines), (QStringList{u"X9 | a | 1 | 2"_s, u"A1 | a | 3"_s, u"A2 4 τεμ"_s,
                                                  u"other"_s, u"A3 6 κιβ"_s}));
    }
};

TESSARO_TEST_MAIN(AttachmentsTest)
#include "test_attachments.moc"
