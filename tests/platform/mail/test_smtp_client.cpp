// The SMTP client against a real aiosmtpd started by the test (STARTTLS and
// implicit TLS, AUTH LOGIN and PLAIN, refused STARTTLS, wrong password,
// certificate for another host, dot-stuffed DATA) and against a scripted
// stand-in for silence and a connection cut during DATA.
#include "platform/mail/mail_error.h"
#include "platform/mail/mime_builder.h"
#include "platform/mail/smtp_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/mail_decode.h"
#include "tests/support/scripted_server.h"
#include "tests/support/smtp_server.h"
#include "tests/support/test_main.h"
#include "tests/support/test_pki.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::ScriptedServer;
using test_support::SmtpServer;
using test_support::syncAwait;

using Script = QList<ScriptedServer::Step>;
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(SmtpServer::Security)

namespace {

const QString clientName = u"tessaro.test"_s;
const QString fromAddress = u"alice@example.test"_s;
const QString toAddress = u"giorgos@example.gr"_s;
const QString subject = u"Παραγγελία Ιουνίου — Φέτα"_s;
const QString fileName = u"Παραγγελία 12.xlsx"_s;
// The first line of the text begins with a dot: DATA must double it.
const QString text = u".κρυφή γραμμή\n10 ΚΙΒ Φέτα\n."_s;

QByteArray binaryWorkbook()
{
    QByteArray bytes = "PK\x03\x04";
    for (int b = 0; b < 256; ++b)
        bytes += char(255 - b);
    return bytes + "\r\n.\r\n..\n.";
}

QByteArray orderMessage()
{
    return buildMimeMessage({fromAddress, toAddress, subject, text,
                             {MailAttachment{fileName, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                                             binaryWorkbook()}}},
                            QDateTime::currentDateTime());
}

} // namespace

class TestSmtpClient : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<test_support::TestPki> m_pki;
    test_support::TlsFiles m_tls;
    int m_servers = 0;

    std::unique_ptr<SmtpServer> startServer(SmtpServer::Options options)
    {
        const QString folder = m_folder.filePath(QString::number(++m_servers));
        QDir().mkpath(folder);
        auto server = std::make_unique<SmtpServer>(folder, m_tls, options);
        server->start();
        return server;
    }

    static SmtpDelivery delivery(const QString &host, quint16 port, MailSecurity security,
                                 const QByteArray &message, const QString &password = u"secret"_s)
    {
        return {{host, port, security}, clientName, fromAddress, password, fromAddress, {toAddress}, message};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pki = std::make_unique<test_support::TestPki>(m_folder.path());
        m_tls = m_pki->issue(u"localhost"_s, {u"DNS:localhost"_s});
        m_pki->trustForProcess();
    }

    void deliversTheOrderMessage_data()
    {
        QTest::addColumn<SmtpServer::Security>("serverSecurity");
        QTest::addColumn<QStringList>("mechanisms");
        QTest::addColumn<QStringList>("events");

        const QString ehlo = u"EHLO "_s + clientName;
        const QStringList sending = {u"MAIL alice@example.test BODY=8BITMIME"_s, u"RCPT giorgos@example.gr"_s,
                                     u"DATA"_s, u"QUIT"_s};
        QTest::newRow("STARTTLS and AUTH LOGIN")
            << SmtpServer::Security::StartTls << QStringList{u"LOGIN"_s, u"PLAIN"_s}
            << QStringList{ehlo, u"STARTTLS"_s, ehlo, u"AUTH LOGIN ok"_s} + sending;
        QTest::newRow("implicit TLS and AUTH LOGIN")
            << SmtpServer::Security::ImplicitTls << QStringList{u"LOGIN"_s, u"PLAIN"_s}
            << QStringList{ehlo, u"AUTH LOGIN ok"_s} + sending;
        QTest::newRow("only PLAIN offered")
            << SmtpServer::Security::StartTls << QStringList{u"PLAIN"_s}
            << QStringList{ehlo, u"STARTTLS"_s, ehlo, u"AUTH PLAIN ok"_s} + sending;
    }

    void deliversTheOrderMessage()
    {
        QFETCH(SmtpServer::Security, serverSecurity);
        QFETCH(QStringList, mechanisms);
        QFETCH(QStringList, events);
        SmtpServer::Options options;
        options.security = serverSecurity;
        options.mechanisms = mechanisms;
        const auto server = startServer(options);
        const MailSecurity security = serverSecurity == SmtpServer::Security::ImplicitTls ? MailSecurity::ImplicitTls
                                                                                          : MailSecurity::StartTls;
        const QByteArray message = orderMessage();
        syncAwait(deliverMail(delivery(u"localhost"_s, server->port(), security, message)));

        QCOMPARE(server->events(), events);
        const QList<QByteArray> received = server->messages();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0], message); // what arrives after dot-unstuffing is what was built

        const QJsonObject decoded = test_support::decodeMail(received[0]);
        QCOMPARE(decoded[u"subject"_s].toString(), subject);
        const QJsonArray parts = decoded[u"parts"_s].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(parts[0][u"content"_s].toString().toLatin1())),
                 QString(text).replace(u"\n"_s, u"\r\n"_s));
        QCOMPARE(parts[1][u"fileName"_s].toString(), fileName);
        QCOMPARE(QByteArray::fromBase64(parts[1][u"content"_s].toString().toLatin1()), binaryWorkbook());
    }

    void wrongPasswordFailsAfterQuit()
    {
        const auto server = startServer({});
        try {
            syncAwait(deliverMail(
                delivery(u"localhost"_s, server->port(), MailSecurity::StartTls, orderMessage(), u"wrong-secret"_s)));
            QFAIL("a wrong password was accepted");
        } catch (const SmtpReplyError &error) {
            QCOMPARE(error.code(), 535);
            QVERIFY(error.message().startsWith(u"Ο διακομιστής SMTP απέρριψε την εντολή AUTH: 535"_s));
            QVERIFY(!error.message().contains(u"wrong-secret"_s));
        }
        const QStringList events = server->events();
        QCOMPARE(events.mid(3), (QStringList{u"AUTH LOGIN fail"_s, u"QUIT"_s}));
        QVERIFY(server->messages().isEmpty());
    }

    void refusedStartTlsSendsNoCredentials()
    {
        SmtpServer::Options options;
        options.security = SmtpServer::Security::None;
        const auto server = startServer(options);
        try {
            syncAwait(deliverMail(delivery(u"localhost"_s, server->port(), MailSecurity::StartTls, orderMessage())));
            QFAIL("a server without STARTTLS was used");
        } catch (const SmtpReplyError &error) {
            QVERIFY2(error.message().startsWith(
                         u"Ο διακομιστής SMTP localhost δεν υποστηρίζει ασφαλή σύνδεση (STARTTLS): "_s),
                     qPrintable(error.message()));
        }
        QCOMPARE(server->events(), (QStringList{u"EHLO "_s + clientName, u"QUIT"_s}));
    }

    void certificateForAnotherHostIsRefused_data()
    {
        QTest::addColumn<SmtpServer::Security>("serverSecurity");
        QTest::newRow("implicit TLS") << SmtpServer::Security::ImplicitTls;
        QTest::newRow("STARTTLS") << SmtpServer::Security::StartTls;
    }

    void certificateForAnotherHostIsRefused()
    {
        QFETCH(SmtpServer::Security, serverSecurity);
        SmtpServer::Options options;
        options.security = serverSecurity;
        const auto server = startServer(options);
        const MailSecurity security = serverSecurity == SmtpServer::Security::ImplicitTls ? MailSecurity::ImplicitTls
                                                                                          : MailSecurity::StartTls;
        // The certificate names localhost only.
        try {
            syncAwait(deliverMail(delivery(u"127.0.0.1"_s, server->port(), security, orderMessage())));
            QFAIL("a certificate for another host was accepted");
        } catch (const MailConnectionError &error) {
            QVERIFY2(error.message().contains(u"πιστοποιητικό"_s), qPrintable(error.message()));
        }
        for (const QString &event : server->events())
            QVERIFY2(!event.startsWith(u"AUTH"_s) && !event.startsWith(u"MAIL"_s), qPrintable(event));
    }

    void addressesThatAreNotAddressesSendNothing_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::newRow("second command") << u"giorgos@example.gr>\r\nRCPT TO:<eve@example.org"_s;
        QTest::newRow("lone closing bracket") << u"giorgos@example.gr>"_s;
    }

    void addressesThatAreNotAddressesSendNothing()
    {
        QFETCH(QString, recipient);
        const auto server = startServer({});
        SmtpDelivery bad = delivery(u"localhost"_s, server->port(), MailSecurity::StartTls, orderMessage());
        bad.recipients = {recipient};
        QVERIFY_THROWS_EXCEPTION(MailAddressError, syncAwait(deliverMail(bad)));
        const QStringList events = server->events();
        QVERIFY(!events.join(u'\n').contains(u"RCPT"_s));
        QVERIFY(!events.contains(u"DATA"_s));
        QCOMPARE(events.last(), u"QUIT"_s);
    }

    // Driven step by step, the client still refuses to authenticate before
    // the connection is encrypted, even when the server offers AUTH.
    void noCredentialsOverAClearConnection()
    {
        ScriptedServer server({ScriptedServer::send("220 stand-in ESMTP\r\n"), ScriptedServer::expect("^EHLO "),
                               ScriptedServer::send("250-stand-in\r\n250 AUTH PLAIN\r\n")},
                              m_tls, false);
        SmtpClient client(std::chrono::milliseconds(300));
        syncAwait(client.connectToServer({u"localhost"_s, server.port(), MailSecurity::StartTls}));
        syncAwait(client.hello(clientName));
        try {
            syncAwait(client.authenticate(fromAddress, u"secret"_s));
            QFAIL("credentials went out in the clear");
        } catch (const MailConnectionError &error) {
            QCOMPARE(error.message(), u"Η σύνδεση με τον διακομιστή SMTP localhost δεν είναι κρυπτογραφημένη· "
                                      u"ο κωδικός δεν στάλθηκε."_s);
        }
        QCOMPARE(server.received(), QList<QByteArray>{"EHLO " + clientName.toLatin1()});
    }

    void silentOrVanishingServersFail_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("message");
        const QString timedOut = u"Ο διακομιστής email localhost δεν απάντησε εγκαίρως."_s;
        const Script untilData = {ScriptedServer::send("220 stand-in ESMTP\r\n"),
                                  ScriptedServer::expect("^EHLO tessaro.test$"),
                                  ScriptedServer::send("250-stand-in\r\n250-8BITMIME\r\n250 AUTH LOGIN PLAIN\r\n"),
                                  ScriptedServer::expect("^AUTH LOGIN$"),
                                  ScriptedServer::send("334 VXNlcm5hbWU6\r\n"),
                                  ScriptedServer::expect("^YWxpY2VAZXhhbXBsZS50ZXN0$"),
                                  ScriptedServer::send("334 UGFzc3dvcmQ6\r\n"),
                                  ScriptedServer::expect("^c2VjcmV0$"),
                                  ScriptedServer::send("235 2.7.0 Authentication successful\r\n"),
                                  ScriptedServer::expect("^MAIL FROM:<alice@example.test> BODY=8BITMIME$"),
                                  ScriptedServer::send("250 OK\r\n"),
                                  ScriptedServer::expect("^RCPT TO:<giorgos@example.gr>$"),
                                  ScriptedServer::send("250 OK\r\n"),
                                  ScriptedServer::expect("^DATA$"),
                                  ScriptedServer::send("354 End data with <CR><LF>.<CR><LF>\r\n")};
        QTest::newRow("no greeting") << Script{} << timedOut;
        QTest::newRow("no answer to EHLO")
            << Script{ScriptedServer::send("220 stand-in ESMTP\r\n"), ScriptedServer::expect("EHLO")} << timedOut;
        QTest::newRow("no answer after the data") << untilData << timedOut;
        QTest::newRow("connection cut during DATA")
            << Script(untilData + Script{ScriptedServer::expect("^From: "), ScriptedServer::close()})
            << u"Η σύνδεση με τον διακομιστή email localhost διακόπηκε."_s;
        QTest::newRow("reply that is not SMTP")
            << Script{ScriptedServer::send("220 stand-in ESMTP\r\n"), ScriptedServer::expect("EHLO"),
                      ScriptedServer::send("250-first\r\n251 other code\r\n")}
            << u"Ο διακομιστής SMTP localhost έστειλε απάντηση που δεν αναγνωρίζεται."_s;
    }

    void silentOrVanishingServersFail()
    {
        QFETCH(Script, script);
        QFETCH(QString, message);
        ScriptedServer server(script, m_tls, true);
        try {
            syncAwait(deliverMail(delivery(u"localhost"_s, server.port(), MailSecurity::ImplicitTls, orderMessage()),
                                  std::chrono::milliseconds(300)));
            QFAIL("the send was taken for done");
        } catch (const MailConnectionError &error) {
            QCOMPARE(error.message(), message);
        }
        QVERIFY(server.mismatches().isEmpty());
    }
};

TESSARO_TEST_GUILESS_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
