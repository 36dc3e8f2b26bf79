#include "order_intake/mail/attachment_collector.h"
#include "order_intake/mail/mime.h"
#include "platform/mail/encoded_words.h"
#include "platform/mail/transfer_encoding.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the attachment reader: records what it is handed, and gives
// one line and one note per attachment.
class RecordingCollector : public AttachmentCollector
{
public:
    struct Added
    {
        std::optional<QString> name;
        QByteArray bytes;
    };

    QCoro::Task<> add(std::optional<QString> name, QByteArray bytes) override
    {
        added.append({std::move(name), std::move(bytes)});
        co_return;
    }

    QStringList lines() const override { return described(u"line of "_s); }
    QStringList notes() const override { return described(u"note of "_s); }

    QStringList names() const { return described(QString()); }

    QList<Added> added;

private:
    QStringList described(const QString &prefix) const
    {
        QStringList out;
        for (const Added &a : added)
            out.append(prefix + a.name.value_or(u"∅"_s));
        return out;
    }
};

QByteArray fixture(const QString &name)
{
    QFile file(QFINDTESTDATA(u"data/"_s + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return file.readAll();
}

MailRead parse(const QByteArray &raw, RecordingCollector &collector)
{
    return test_support::syncAwait(parseMessage(raw, collector));
}

MailRead parse(const QByteArray &raw)
{
    RecordingCollector collector;
    return parse(raw, collector);
}

const QString unknownCharsetNote = u"Άγνωστη κωδικοποίηση χαρακτήρων «x-nonsense»: το κείμενο διαβάστηκε ως UTF-8."_s;
const QString truncatedNote = u"Το μήνυμα είναι κομμένο: το τελευταίο μέρος του ίσως είναι ελλιπές."_s;
const QString missingBoundaryNote = u"Ένα σύνθετο μέρος του μηνύματος δεν έχει διαχωριστικά και δεν διαβάστηκε."_s;
const QString tooDeepNote = u"Το μήνυμα έχει πολύ βαθιά ένθεση μερών: τα εσωτερικά μέρη δεν διαβάστηκαν."_s;

QString malformedNote(const QString &field)
{
    return u"Λάθη κωδικοποίησης στην κεφαλίδα «"_s + field + u"»: διαβάστηκε όσο ήταν δυνατό."_s;
}

} // namespace

class MimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodeHeader_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("B word with padding") << u"=?utf-8?B?zpHOuM6uzr3OsQ==?="_s << u"Αθήνα"_s;
        QTest::newRow("B word without padding") << u"=?UTF-8?b?zpHOuM6uzr3OsQ?="_s << u"Αθήνα"_s;
        QTest::newRow("words in one set join over a space")
            << u"=?utf-8?Q?=CE=91?= =?utf-8?Q?=CE=B8?="_s << u"Αθ"_s;
        QTest::newRow("words join over a folded line") << u"=?utf-8?Q?a?=\r\n\t=?utf-8?Q?b?="_s << u"ab"_s;
        QTest::newRow("character split between words") << u"=?utf-8?B?zg==?= =?utf-8?B?kQ==?="_s << u"Α"_s;
        QTest::newRow("each word in its own set")
            << u"=?iso-8859-7?Q?=C1?= =?utf-8?Q?=CE=B2?="_s << u"Αβ"_s;
        QTest::newRow("text between words stays") << u"=?utf-8?Q?a?= and =?utf-8?Q?b?="_s << u"a and b"_s;
        QTest::newRow("text around words stays") << u"Re: =?utf-8?Q?x?= (2)"_s << u"Re: x (2)"_s;
        QTest::newRow("language suffix, underscores")
            << u"=?iso-8859-7*el?Q?=C3=E5=E9=DC_=F3=EF=F5?="_s << u"Γειά σου"_s;
        QTest::newRow("windows-1253 B word") << u"=?windows-1253?B?ouzl8+cg8OHx4ePj5evf4Q==?="_s
                                             << u"Άμεση παραγγελία"_s;
        QTest::newRow("no encoded words") << u"Plain  subject =? x"_s << u"Plain  subject =? x"_s;
        QTest::newRow("empty encoded text") << u"a =?utf-8?Q?" "?= b"_s << u"a  b"_s;
        QTest::newRow("latin1 word") << u"=?ISO-8859-1?Q?Caf=E9?="_s << u"Café"_s;
        QTest::newRow("unknown set read as UTF-8") << u"=?x-foo?Q?abc?="_s << u"abc"_s;
        // Malformed words stay as written, with the text around them.
        QTest::newRow("B word outside the alphabet") << u"=?utf-8?B?!!!?= ok"_s << u"=?utf-8?B?!!!?= ok"_s;
        QTest::newRow("B word one character over") << u"=?utf-8?B?QUJDR?="_s << u"=?utf-8?B?QUJDR?="_s;
        QTest::newRow("Q word beyond Latin-1") << u"=?utf-8?Q?Α?= =?utf-8?Q?b?="_s << u"=?utf-8?Q?Α?= b"_s;
    }

    void decodeHeader()
    {
        QFETCH(QString, raw);
        QFETCH(QString, decoded);
        QCOMPARE(platform::decodeEncodedWords(QStringView(raw)), decoded);
    }

    void decodeQuotedPrintable()
    {
        QCOMPARE(platform::fromQuotedPrintable("Caf=C3=A9 soft=\r\nbreak, lone ="), QByteArray("Café softbreak, lone ="));
        QCOMPARE(platform::fromQuotedPrintable("\xE9=41"), QByteArray("\xE9" "A"));
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("attachments");
        QTest::addColumn<QStringList>("notes");

        QTest::newRow("Greek ISO-8859-7, quoted-printable")
            << u"greek_iso8859_7_qp.eml"_s << u"orders@galaktokomiki.gr"_s << u"Γαλακτοκομική Α.Ε."_s
            << u"Παραγγελία 15"_s
            << QStringList{u"Καλημέρα σας,"_s, u"Παρακαλώ στείλτε:"_s, u"2 κιβ. Φέτα ΠΟΠ 400 γρ"_s,
                           u"5 τεμ. Γιαούρτι στραγγιστό"_s, u"Ευχαριστώ"_s}
            << QStringList() << QStringList();
        QTest::newRow("Greek windows-1253, base64, raw UTF-8 sender name")
            << u"greek_windows1253_base64.eml"_s << u"mitsos@example.gr"_s << u"Ταβέρνα Ο Μήτσος"_s
            << u"Άμεση παραγγελία"_s << QStringList{u"Ώρα παράδοσης: 10:00"_s, u"Άλευρο 3 σακιά"_s}
            << QStringList() << QStringList();
        QTest::newRow("alternative: plain wins, no attachments")
            << u"alternative.eml"_s << u"buyer@example.com"_s << u"Buyer"_s << u"Order"_s
            << QStringList{u"plain line one"_s, u"plain line two"_s} << QStringList() << QStringList();
        QTest::newRow("HTML only")
            << u"html_only.eml"_s << u"shop@example.com"_s << QString() << u"Παραγγελία"_s
            << QStringList{u"Κωδ. | Ποσότητα"_s, u"A100 | 3 κιβ"_s, u"Ευχαριστώ & καλή συνέχεια"_s}
            << QStringList() << QStringList();
        QTest::newRow("mixed: a second plain text is an attachment")
            << u"mixed_two_plain.eml"_s << u"a@example.com"_s << QString() << u"two texts"_s
            << QStringList{u"first text"_s, u"line of ∅"_s} << QStringList{u"∅"_s} << QStringList{u"note of ∅"_s};
        QTest::newRow("related: the start part is the body")
            << u"related_start.eml"_s << u"a@example.com"_s << QString() << u"related"_s
            << QStringList{u"related body"_s, u"line of logo.png"_s} << QStringList{u"logo.png"_s}
            << QStringList{u"note of logo.png"_s};
        const QStringList names = {u"Παραγγελία.xlsx"_s, u"Παραγγελία.xlsx"_s, u"plain.csv"_s,
                                   u"Τιμολόγιο.pdf"_s, u"Δελτίο.csv"_s, u"fwd.eml"_s};
        QStringList nameLines{u"see attached"_s};
        QStringList nameNotes;
        for (const QString &n : names) {
            nameLines.append(u"line of "_s + n);
            nameNotes.append(u"note of "_s + n);
        }
        QTest::newRow("RFC 2231 and RFC 2047 file names")
            << u"rfc2231_names.eml"_s << u"a@example.com"_s << QString() << u"names"_s << nameLines << names
            << nameNotes;
        QTest::newRow("quoted-printable UTF-8")
            << u"qp_utf8.eml"_s << u"a@example.com"_s << QString() << u"qp"_s
            << QStringList{u"Ceντρική Café softbreak joined"_s, u"equals 1+1=2"_s, u"end ="_s} << QStringList()
            << QStringList();
        QTest::newRow("nested: only top-level parts are attachments")
            << u"nested_mixed.eml"_s << u"john@example.com"_s << u"Doe, John"_s << u"nested"_s
            << QStringList{u"nested plain"_s, u"line of order.csv"_s, u"line of ∅"_s}
            << QStringList{u"order.csv"_s, u"∅"_s} << QStringList{u"note of order.csv"_s, u"note of ∅"_s};
        QTest::newRow("unknown charset, one note")
            << u"unknown_charset.eml"_s << u"a@example.com"_s << QString() << u"abc"_s
            << QStringList{u"still readable"_s} << QStringList() << QStringList{unknownCharsetNote};
        QTest::newRow("malformed encoded word and parameter")
            << u"malformed_params.eml"_s << u"a@example.com"_s << QString() << u"=?utf-8?B?!!!?= ok Γεια"_s
            << QStringList{u"body"_s, u"line of bad%ZZΠ.pdf"_s} << QStringList{u"bad%ZZΠ.pdf"_s}
            << QStringList{malformedNote(u"Subject"_s), malformedNote(u"Content-Disposition"_s),
                           u"note of bad%ZZΠ.pdf"_s};
        QTest::newRow("truncated message")
            << u"truncated.eml"_s << u"a@example.com"_s << QString() << u"cut"_s
            << QStringList{u"kept body"_s, u"line of cut.pdf"_s} << QStringList{u"cut.pdf"_s}
            << QStringList{truncatedNote, u"note of cut.pdf"_s};
        QTest::newRow("multipart without boundary")
            << u"missing_boundary.eml"_s << u"a@example.com"_s << QString() << u"no boundary"_s << QStringList()
            << QStringList() << QStringList{missingBoundaryNote};
    }

    void fixtures()
    {
        QFETCH(QString, file);
        RecordingCollector collector;
        const MailRead read = parse(fixture(file), collector);
        QTEST(read.from, "from");
        QTEST(read.name, "name");
        QTEST(read.subject, "subject");
        QTEST(read.lines, "lines");
        QTEST(collector.names(), "attachments");
        QTEST(read.notes, "notes");
    }

    void attachmentBytes()
    {
        RecordingCollector names;
        parse(fixture(u"rfc2231_names.eml"_s), names);
        QCOMPARE(names.added.size(), 6);
        QCOMPARE(names.added[0].bytes, QByteArray("one"));
        QCOMPARE(names.added[5].bytes, QByteArray()); // a named message/rfc822 goes without bytes

        RecordingCollector nested;
        parse(fixture(u"nested_mixed.eml"_s), nested);
        QCOMPARE(nested.added[0].bytes, u"κωδ;ποσ\nA1;2\n"_s.toUtf8());
        QCOMPARE(nested.added[1].bytes, QByteArray()); // a nested multipart

        RecordingCollector truncated;
        parse(fixture(u"truncated.eml"_s), truncated);
        QCOMPARE(truncated.added[0].bytes, QByteArray("%PDF-1.4\n%PD"));

        RecordingCollector related;
        parse(fixture(u"related_start.eml"_s), related);
        QCOMPARE(related.added[0].bytes, QByteArray("\x89PNG\r\n\x1A\n"));
    }

    void bodyContent()
    {
        const MailRead bom = parse(fixture(u"bom.eml"_s));
        QCOMPARE(bom.content, u"\uFEFFFirst line\nSecond line\n"_s);
        QCOMPARE(bom.lines, (QStringList{u"\uFEFFFirst line"_s, u"Second line"_s}));

        const MailRead html = parse(fixture(u"html_only.eml"_s));
        QCOMPARE(html.content, u"Κωδ. | Ποσότητα\nA100 | 3 κιβ\nΕυχαριστώ & καλή συνέχεια"_s);
    }

    void bodyChoice_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("attachments");
        QTest::newRow("plain deeper than HTML still wins")
            << QByteArray("Content-Type: multipart/mixed; boundary=a\r\n\r\n"
                          "--a\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--b--\r\n"
                          "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n--a--\r\n")
            << u"plain"_s << QStringList();
        QTest::newRow("a text marked attachment is no body")
            << QByteArray("Content-Type: multipart/mixed; boundary=a\r\n\r\n"
                          "--a\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=n.txt\r\n\r\nnote\r\n"
                          "--a\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--a--\r\n")
            << u"html"_s << QStringList{u"n.txt"_s};
        QTest::newRow("no text part")
            << QByteArray("Content-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR\r\n") << QString() << QStringList();
        QTest::newRow("no headers at all") << QByteArray("\r\njust a body\r\n") << u"just a body\r\n"_s
                                           << QStringList();
        QTest::newRow("a line that is no field starts the body")
            << QByteArray("Subject: s\r\nthis is text\r\nmore") << u"this is text\r\nmore"_s << QStringList();
        QTest::newRow("media type without subtype reads as plain")
            << QByteArray("Content-Type: text\r\n\r\nbody") << u"body"_s << QStringList();
        QTest::newRow("related without start: the first child")
            << QByteArray("Content-Type: multipart/related; boundary=r\r\n\r\n"
                          "--r\r\nContent-Type: text/html\r\n\r\nfirst\r\n"
                          "--r\r\nContent-Type: text/plain\r\nContent-ID: <p>\r\n\r\nsecond\r\n--r--\r\n")
            << u"first"_s << QStringList{u"∅"_s};
        QTest::newRow("related whose start names no child: the first child")
            << QByteArray("Content-Type: multipart/related; start=\"<nope>\"; boundary=r\r\n\r\n"
                          "--r\r\nContent-Type: text/plain\r\n\r\nfirst\r\n"
                          "--r\r\nContent-Type: image/gif; name=a.gif\r\nContent-ID: <nope2>\r\n\r\nGIF\r\n--r--\r\n")
            << u"first"_s << QStringList{u"a.gif"_s};
        QTest::newRow("a second HTML part and an HTML attachment are attachments")
            << QByteArray("Content-Type: multipart/mixed; boundary=a\r\n\r\n"
                          "--a\r\nContent-Type: text/html\r\n\r\none\r\n"
                          "--a\r\nContent-Type: text/html; name=two.html\r\n\r\ntwo\r\n"
                          "--a\r\nContent-Type: text/plain\r\n\r\nthree\r\n--a--\r\n")
            << u"three"_s << QStringList{u"two.html"_s};
        QTest::newRow("delimiter with trailing blanks, LF only, preamble")
            << QByteArray("Content-Type: multipart/mixed; boundary=\"b c\"\n\npreamble --b c\n--b c \t\n"
                          "Content-Type: text/plain\n\nbody\n--b cd\nstill body\n--b c--  \n")
            << u"body\n--b cd\nstill body"_s << QStringList();
    }

    void bodyChoice()
    {
        QFETCH(QByteArray, raw);
        RecordingCollector collector;
        const MailRead read = parse(raw, collector);
        QTEST(read.content, "content");
        QTEST(collector.names(), "attachments");
    }

    void sender_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted name with a comma, two addresses")
            << QByteArray("\"Doe, John\" <john@example.com>, other@example.com") << u"john@example.com"_s
            << u"Doe, John"_s;
        QTest::newRow("bare address") << QByteArray("john@example.com") << u"john@example.com"_s << QString();
        QTest::newRow("bare address with a comment") << QByteArray("anna@x.gr (Anna)") << u"anna@x.gr"_s << QString();
        QTest::newRow("encoded name") << QByteArray("=?utf-8?B?zobOvc69zrE=?= <anna@x.gr>") << u"anna@x.gr"_s
                                      << u"Άννα"_s;
        QTest::newRow("encoded word inside quotes") << QByteArray("\"=?utf-8?B?zobOvc69zrE=?=\" <anna@x.gr>")
                                                    << u"anna@x.gr"_s << u"Άννα"_s;
        QTest::newRow("escaped quote") << QByteArray("\"Say \\\"hi\\\"\" <q@x.gr>") << u"q@x.gr"_s
                                       << u"Say \"hi\""_s;
        QTest::newRow("group") << QByteArray("Team: Anna <anna@x.gr>, Bob <bob@x.gr>;") << u"anna@x.gr"_s
                               << u"Anna"_s;
        QTest::newRow("empty group") << QByteArray("Undisclosed recipients:;") << QString() << QString();
        QTest::newRow("source route") << QByteArray("<@relay.x:anna@x.gr>") << u"anna@x.gr"_s << QString();
        QTest::newRow("unclosed angle") << QByteArray("Anna <anna@x.gr") << u"anna@x.gr"_s << u"Anna"_s;
        QTest::newRow("folded") << QByteArray("Anna\r\n <anna@x.gr>") << u"anna@x.gr"_s << u"Anna"_s;
    }

    void sender()
    {
        QFETCH(QByteArray, field);
        const MailRead read = parse("From: " + field + "\r\n\r\nbody\r\n");
        QTEST(read.from, "from");
        QTEST(read.name, "name");
    }

    void noFromNoSubject()
    {
        const MailRead read = parse("X-Other: 1\r\n\r\nbody\r\n");
        QCOMPARE(read.from, QString());
        QCOMPARE(read.name, QString());
        QCOMPARE(read.subject, QString());
        QCOMPARE(read.lines, QStringList{u"body"_s});
    }

    void rfc2231Parameters_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("name");
        QTest::newRow("extended parts in number order")
            << QByteArray("attachment; filename*2=c.txt; filename*0*=''a; filename*1*=%62") << u"abc.txt"_s;
        QTest::newRow("percent stays plus") << QByteArray("attachment; filename*=utf-8''a+b%20c") << u"a+b c"_s;
        QTest::newRow("apostrophes after the language kept")
            << QByteArray("attachment; filename*=utf-8'en'it's.txt") << u"it's.txt"_s;
        QTest::newRow("later parameter of a name replaces")
            << QByteArray("attachment; filename=a.txt; filename=b.txt") << u"b.txt"_s;
        QTest::newRow("quoted value with semicolon and escaped quote")
            << QByteArray("attachment; filename=\"a;\\\"b\\\".txt\"") << u"a;\"b\".txt"_s;
        QTest::newRow("unquoted value with spaces")
            << QByteArray("attachment;filename = my order.csv ;size=3") << u"my order.csv"_s;
        QTest::newRow("ISO-8859-7 extended value")
            << QByteArray("attachment; filename*=iso-8859-7''%D0%E1%F1.pdf") << u"Παρ.pdf"_s;
        QTest::newRow("Latin-1 extended value") << QByteArray("attachment; filename*=latin1''caf%E9") << u"café"_s;
        QTest::newRow("RFC 2047 in a plain value") << QByteArray("attachment; filename=\"=?utf-8?Q?=CE=91.pdf?=\"")
                                                   << u"Α.pdf"_s;
        QTest::newRow("broken parameter passed over") << QByteArray("attachment; junk; filename=x.csv") << u"x.csv"_s;
    }

    void rfc2231Parameters()
    {
        QFETCH(QByteArray, disposition);
        RecordingCollector collector;
        parse("Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
              "--z\r\nContent-Type: application/octet-stream\r\nContent-Disposition: "
                  + disposition + "\r\n\r\ndata\r\n--z--\r\n",
              collector);
        QCOMPARE(collector.added.size(), 1);
        QTEST(collector.added[0].name.value_or(u"∅"_s), "name");
    }

    void unnamedMessagePartsAreSkipped()
    {
        RecordingCollector collector;
        parse("Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\nContent-Type: text/plain\r\n\r\nb\r\n"
              "--z\r\nContent-Type: message/rfc822; name=\"\"\r\n\r\nSubject: x\r\n\r\ny\r\n--z--\r\n",
              collector);
        QVERIFY(collector.added.isEmpty());
    }

    void linesAreCappedAfterAttachments()
    {
        QByteArray body;
        for (int i = 1; i <= 399; ++i)
            body += "line " + QByteArray::number(i) + "\r\n";
        RecordingCollector collector;
        const MailRead read = parse("Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\n\r\n" + body
                                        + "--z\r\nContent-Type: a/b; name=one\r\n\r\n1\r\n"
                                          "--z\r\nContent-Type: a/b; name=two\r\n\r\n2\r\n--z--\r\n",
                                    collector);
        QCOMPARE(read.lines.size(), 400);
        QCOMPARE(read.lines.last(), u"line of one"_s);
        QCOMPARE(read.notes, (QStringList{u"note of one"_s, u"note of two"_s,
                                          u"Διαβάστηκαν μόνο οι πρώτες 400 γραμμές από 401"_s}));
    }

    // Outside input that must be read as far as it goes, quickly.
    void deepNesting()
    {
        QByteArray raw;
        const int depth = 5000;
        for (int i = 0; i < depth; ++i)
            raw += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\r\n\r\n--b"
                   + QByteArray::number(i) + "\r\n";
        raw += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
        const MailRead read = parse(raw);
        QVERIFY(read.notes.contains(tooDeepNote));
        QCOMPARE(read.content, QString()); // the text lies below the depth that is read
    }

    void manyHeaderLines()
    {
        QByteArray raw;
        for (int i = 0; i < 100000; ++i)
            raw += "X-Trace: hop " + QByteArray::number(i) + "\r\n";
        raw += "Subject: =?utf-8?Q?=CE=A4?=\r\n";
        for (int i = 0; i < 100000; ++i)
            raw += " =?utf-8?Q?=CE=B1?=\r\n"; // one field folded 100000 times
        raw += "\r\norder line\r\n";
        const MailRead read = parse(raw);
        // The field (2 MB) is read as far as its first 64 Ki characters, some 3,400 words.
        QVERIFY2(QRegularExpression(u"^Τα{3000,3500}$"_s).match(read.subject).hasMatch(),
                 qPrintable(QString::number(read.subject.size())));
        QCOMPARE(read.lines, QStringList{u"order line"_s});
    }

    void manyParts()
    {
        QByteArray raw = "Content-Type: multipart/mixed; boundary=p\r\n\r\n";
        for (int i = 0; i < 5000; ++i)
            raw += "--p\r\nContent-Type: a/b\r\n\r\nx\r\n";
        raw += "--p--\r\n";
        RecordingCollector collector;
        const MailRead read = parse(raw, collector);
        QCOMPARE(collector.added.size(), 999);
        QVERIFY(read.notes.contains(u"Το μήνυμα έχει πάρα πολλά μέρη: διαβάστηκαν μόνο τα πρώτα 1000."_s));
    }

    void manyParameters()
    {
        QByteArray field = "attachment";
        for (int i = 0; i < 50000; ++i)
            field += "; p" + QByteArray::number(i) + "=v; filename*" + QByteArray::number(50000 - i) + "=x";
        RecordingCollector collector;
        parse("Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\n\r\nb\r\n--z\r\nContent-Disposition: " + field
                  + "\r\n\r\nd\r\n--z--\r\n",
              collector);
        QCOMPARE(collector.added.size(), 1);
        QCOMPARE(collector.added[0].name->size(), 50000);
    }

    void emptyAndGarbage_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only a field name") << QByteArray("Subject");
        QTest::newRow("NUL bytes") << QByteArray("Subject: a\0b\r\n\r\n\0\0", 18);
        QTest::newRow("boundary equal to the whole body")
            << QByteArray("Content-Type: multipart/mixed; boundary=\"--\"\r\n\r\n------");
        QTest::newRow("open quotes everywhere")
            << QByteArray("From: \"a <b\r\nContent-Type: multipart/mixed; boundary=\"x\r\nSubject: =?\r\n\r\n--\"x");
        QTest::newRow("base64 junk") << QByteArray("Content-Transfer-Encoding: base64\r\n\r\n====!!!!\xFF\xFE");
        QTest::newRow("encoded-word look-alikes")
            << "Subject: " + QByteArray("=?x?q?").repeated(50000) + QByteArray("=?").repeated(50000) + "\r\n\r\nb";
        QTest::newRow("parameters with unclosed quotes")
            << "Content-Type: multipart/mixed" + QByteArray("; a=\"").repeated(100000) + "\r\n\r\nbody";
    }

    void emptyAndGarbage()
    {
        QFETCH(QByteArray, raw);
        const MailRead read = parse(raw);
        QVERIFY(read.lines.size() <= 400);
    }
};

TESSARO_TEST_GUILESS_MAIN(MimeTest)
#include "test_mime.moc"
