// Text codecs of the mail engines: IMAP's modified UTF-7 mailbox names,
// RFC 2047 encoded words, and mail dates.
#include "platform/mail/encoded_words.h"
#include "platform/mail/imap_utf7.h"
#include "platform/mail/mail_date.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace platform;
using namespace Qt::StringLiterals;

class TestMailCodecs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mailboxNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("encoded");
        // The encoded forms are Dovecot's (doveadm mailbox create) and RFC 3501's own example.
        QTest::newRow("ascii") << u"INBOX.Sent"_s << QByteArray("INBOX.Sent");
        QTest::newRow("ampersand") << u"Tom & Jerry"_s << QByteArray("Tom &- Jerry");
        QTest::newRow("greek") << u"Παραγγελίες"_s << QByteArray("&A6ADsQPBA7EDswOzA7UDuwOvA7UDwg-");
        QTest::newRow("comma for slash") << u"Αρχείο"_s << QByteArray("&A5EDwQPHA7UDrwO,-");
        QTest::newRow("rfc 3501 example") << u"~peter/mail/台北/日本語"_s
                                          << QByteArray("~peter/mail/&U,BTFw-/&ZeVnLIqe-");
        QTest::newRow("mixed runs") << u"Α-b Γ"_s << QByteArray("&A5E--b &A5M-");
        QTest::newRow("astral plane") << u"a😀"_s << QByteArray("a&2D3eAA-");
    }

    void mailboxNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, encoded);
        QCOMPARE(encodeMailboxName(name), encoded);
        QCOMPARE(decodeMailboxName(encoded), name);
    }

    void mailboxNamesThatAreNotModifiedUtf7_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("ampersand without end") << QByteArray("A&B") << u"A&B"_s;
        QTest::newRow("odd byte count") << QByteArray("&AA-x") << u"&AA-x"_s;
        QTest::newRow("slash is not modified base64") << QByteArray("&A/A-") << u"&A/A-"_s;
        QTest::newRow("raw UTF-8 from a server") << QByteArray("Αρχείο") << u"Αρχείο"_s;
    }

    void mailboxNamesThatAreNotModifiedUtf7()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QString, decoded);
        QCOMPARE(decodeMailboxName(encoded), decoded);
    }

    void encodedWords_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("plain") << QByteArray("Order 12") << u"Order 12"_s;
        QTest::newRow("base64 without padding") << QByteArray("=?utf-8?b?zqPPic+C?=") << u"Σως"_s;
        QTest::newRow("space between words dropped") << QByteArray("=?UTF-8?B?zqM=?= =?UTF-8?B?z4k=?=") << u"Σω"_s;
        QTest::newRow("character split between words")
            << QByteArray("=?UTF-8?Q?=CE?=\r\n =?UTF-8?Q?=A3x?=") << u"Σx"_s;
        QTest::newRow("text between words kept") << QByteArray("=?UTF-8?B?zqM=?= and =?ISO-8859-7?Q?=D9?=")
                                                 << u"Σ and Ω"_s;
        QTest::newRow("windows-1253 with language") << QByteArray("=?windows-1253*el?Q?=D0=E1=F1=DC=E4=EF=F3=E7_1?=")
                                                   << u"Παράδοση 1"_s;
        QTest::newRow("broken base64 stays") << QByteArray("=?UTF-8?B?@@@?=") << u"=?UTF-8?B?@@@?="_s;
        QTest::newRow("raw UTF-8") << QByteArray("Παραγγελία") << u"Παραγγελία"_s;
        QTest::newRow("raw Latin-1") << QByteArray("caf\xe9") << u"café"_s;
    }

    void encodedWords()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, decoded);
        QCOMPARE(decodeEncodedWords(raw), decoded);
    }

    // A header of 8 MiB of encoded words is read only as far as its first 64 Ki characters.
    void longHeadersAreCutBeforeDecoding()
    {
        const QByteArray word = "=?UTF-8?B?zpHOkc6R?= "; // ΑΑΑ
        const QString decoded = decodeEncodedWords(word.repeated((8 << 20) / word.size()));
        QVERIFY(decoded.startsWith(u"ΑΑΑΑΑΑ"_s));
        QVERIFY(decoded.size() < 64 * 1024);
    }

    void unstructuredHeaders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("short ascii") << u"Order 12"_s << true;
        QTest::newRow("greek") << u"Παραγγελία Ιουνίου"_s << false;
        QTest::newRow("long greek, many words") << QString(u"Παραγγελία "_s.repeated(12)) << false;
        QTest::newRow("line break injection") << u"Hi\r\nBcc: eve@example.org"_s << true;
        QTest::newRow("looks like an encoded word") << u"=?x?q?y?="_s << false;
        QTest::newRow("astral characters") << u"😀😀😀😀😀😀😀😀😀😀😀😀😀"_s << false;
    }

    void unstructuredHeaders()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        const QByteArray header = encodeUnstructuredHeader(text);
        QCOMPARE(!header.startsWith("=?"), plain);
        QString expected = text;
        expected.replace(u'\r', u' ').replace(u'\n', u' ');
        QCOMPARE(decodeEncodedWords(header), expected);
        for (const QByteArray &line : header.split('\n')) {
            QVERIFY2(line.size() <= 76, line.constData()); // encoded words stay within 75 characters
            QVERIFY(!line.contains("Bcc:") || !line.startsWith("Bcc"));
        }
        QVERIFY(!header.contains("\r\nBcc"));
    }

    void mailDates_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QDateTime>("utc");
        const auto at = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("rfc 5322") << QByteArray("Tue, 7 Jan 2025 10:41:59 +0200") << at(2025, 1, 7, 8, 41, 59);
        QTest::newRow("no weekday, no seconds") << QByteArray("7 Jan 2025 10:41 -0130") << at(2025, 1, 7, 12, 11, 0);
        QTest::newRow("comment and zone name") << QByteArray("Wed, 17 Jul 1996 02:23:25 PDT (Pacific)")
                                               << at(1996, 7, 17, 9, 23, 25);
        QTest::newRow("two-digit year") << QByteArray("Fri, 21 Nov 97 09:55:06 GMT") << at(1997, 11, 21, 9, 55, 6);
        QTest::newRow("imap internal date") << QByteArray("05-Jan-2025 23:59:59 +0000") << at(2025, 1, 5, 23, 59, 59);
        QTest::newRow("no zone") << QByteArray("1 Feb 2024 00:00:00") << at(2024, 2, 1, 0, 0, 0);
        QTest::newRow("not a date") << QByteArray("yesterday") << QDateTime();
        QTest::newRow("day out of range") << QByteArray("31 Feb 2024 10:00:00 +0000") << QDateTime();
        QTest::newRow("empty") << QByteArray() << QDateTime();
    }

    void mailDates()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDateTime, utc);
        QCOMPARE(parseMailDate(text), utc);
    }

    void formattedDatesReadBack()
    {
        const QDateTime moment(QDate(2025, 3, 9), QTime(7, 5, 3), Qt::OffsetFromUTC, 3 * 3600);
        QCOMPARE(formatMailDate(moment), "Sun, 9 Mar 2025 07:05:03 +0300");
        QCOMPARE(parseMailDate(formatMailDate(moment)), moment.toUTC());
        const QDateTime west(QDate(2025, 3, 9), QTime(7, 5, 3), Qt::OffsetFromUTC, -(4 * 3600 + 30 * 60));
        QCOMPARE(formatMailDate(west), "Sun, 9 Mar 2025 07:05:03 -0430");
    }

    void searchDates()
    {
        QCOMPARE(imapSearchDate(QDate(2025, 1, 5)), "05-Jan-2025");
        QCOMPARE(imapSearchDate(QDate(2024, 12, 31)), "31-Dec-2024");
    }
};

TESSARO_TEST_GUILESS_MAIN(TestMailCodecs)
#include "test_mail_codecs.moc"
