// The order message as built for sending, read back by an independent MIME
// parser (Python's email package): headers, RFC 2047 subject, RFC 2231 file
// name, the text part and the base64 attachment.
#include "platform/mail/mail_error.h"
#include "platform/mail/mime_builder.h"
#include "tests/support/mail_decode.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

const QByteArray workbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

QByteArray everyByte()
{
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
    }
    return bytes + "\r\n.\r\n";
}

OutgoingMail mail(const QString &subject, const QString &fileName, const QString &text = u"Καλημέρα,\n10 ΚΙΒ Φέτα"_s)
{
    return {u"alice@example.test"_s, u"giorgos@example.gr"_s, subject, text,
            {MailAttachment{fileName, workbookType, everyByte()}}};
}

QStringList strings(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list.append(value.toString());
    return list;
}

} // namespace

class TestMimeMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderMessageReadsBack_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expectedSubject");
        QTest::newRow("ascii") << u"Order 12"_s << u"order-12.xlsx"_s << u"Order 12"_s;
        QTest::newRow("greek") << u"Παραγγελία Ιουνίου — Φέτα"_s << u"Παραγγελία 12.xlsx"_s
                               << u"Παραγγελία Ιουνίου — Φέτα"_s;
        QTest::newRow("long greek subject") << u"Παραγγελία "_s.repeated(8).trimmed() << u"a.xlsx"_s
                                            << u"Παραγγελία "_s.repeated(8).trimmed();
        QTest::newRow("quote in file name") << u"x"_s << u"say \"hi\".xlsx"_s << u"x"_s;
        QTest::newRow("long ascii file name") << u"x"_s << u"order-"_s.repeated(15) + u".xlsx"_s << u"x"_s;
        QTest::newRow("header injection in subject")
            << u"Hi\r\nBcc: eve@example.org"_s << u"a.xlsx"_s << u"Hi  Bcc: eve@example.org"_s;
    }

    void orderMessageReadsBack()
    {
        QFETCH(QString, subject);
        QFETCH(QString, fileName);
        QFETCH(QString, expectedSubject);
        const QDateTime date(QDate(2025, 6, 2), QTime(9, 15), Qt::OffsetFromUTC, 3 * 3600);
        const QByteArray raw = buildMimeMessage(mail(subject, fileName), date);
        const QJsonObject decoded = test_support::decodeMail(raw);

        QCOMPARE(decoded[u"defects"_s].toArray(), QJsonArray());
        QCOMPARE(decoded[u"subject"_s].toString(), expectedSubject);
        QCOMPARE(decoded[u"from"_s].toString(), u"alice@example.test"_s);
        QCOMPARE(decoded[u"to"_s].toString(), u"giorgos@example.gr"_s);
        QCOMPARE(decoded[u"date"_s].toString(), u"Mon, 02 Jun 2025 09:15:00 +0300"_s);
        QCOMPARE(decoded[u"mimeVersion"_s].toString(), u"1.0"_s);
        QVERIFY(decoded[u"messageId"_s].toString().endsWith(u"@example.test>"_s));
        QCOMPARE(decoded[u"contentType"_s].toString(), u"multipart/mixed"_s);
        QCOMPARE(decoded[u"transferEncoding"_s].toString(), u"8bit"_s);
        QVERIFY(!strings(decoded[u"headerNames"_s].toArray()).contains(u"Bcc"_s, Qt::CaseInsensitive));

        const QJsonArray parts = decoded[u"parts"_s].toArray();
        QCOMPARE(parts.size(), 2);
        const QJsonObject text = parts[0].toObject();
        QCOMPARE(text[u"contentType"_s].toString(), u"text/plain"_s);
        QCOMPARE(text[u"charset"_s].toString(), u"utf-8"_s);
        QCOMPARE(QByteArray::fromBase64(text[u"content"_s].toString().toLatin1()),
                 u"Καλημέρα,\r\n10 ΚΙΒ Φέτα"_s.toUtf8());
        const QJsonObject attachment = parts[1].toObject();
        QCOMPARE(attachment[u"contentType"_s].toString(), QString::fromLatin1(workbookType));
        QCOMPARE(attachment[u"disposition"_s].toString(), u"attachment"_s);
        QCOMPARE(attachment[u"fileName"_s].toString(), fileName);
        QCOMPARE(attachment[u"transferEncoding"_s].toString(), u"base64"_s);
        QCOMPARE(QByteArray::fromBase64(attachment[u"content"_s].toString().toLatin1()), everyByte());

        for (const QByteArray &line : raw.split('\n'))
            QVERIFY2(line.size() <= 998, "a line longer than SMTP allows");
    }

    void addressesThatAreNotAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("header injection") << u"giorgos@example.gr\r\nBcc: eve@example.org"_s;
        QTest::newRow("display name") << u"Γιώργος <giorgos@example.gr>"_s;
        QTest::newRow("space inside") << u"gior gos@example.gr"_s;
        QTest::newRow("lone closing bracket") << u"giorgos@example.gr>"_s;
        QTest::newRow("lone opening bracket") << u"<giorgos@example.gr"_s;
        QTest::newRow("quote") << u"\"giorgos\"@example.gr"_s;
        QTest::newRow("non-ASCII") << u"γιώργος@example.gr"_s;
        QTest::newRow("empty") << u"  "_s;
    }

    void addressesThatAreNotAddressesAreRefused()
    {
        QFETCH(QString, to);
        OutgoingMail message = mail(u"x"_s, u"a.xlsx"_s);
        message.to = to;
        QVERIFY_THROWS_EXCEPTION(MailAddressError, buildMimeMessage(message, QDateTime::currentDateTime()));
    }
};

TESSARO_TEST_GUILESS_MAIN(TestMimeMessage)
#include "test_mime_builder.moc"
