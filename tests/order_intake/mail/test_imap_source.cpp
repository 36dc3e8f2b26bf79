// The IMAP source against a real Dovecot (listing by date, reading without
// \Seen or opening the mailbox again, marking opened, folders, a Greek
// folder, a cut connection) and a scripted stand-in (a refused login tried
// twice, no FETCH without matches, a server error raised at once); the order
// e-mail against aiosmtpd.
#include "order_intake/mail/sources.h"
#include "platform/mail/mail_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/mail_decode.h"
#include "tests/support/scripted_server.h"
#include "tests/support/smtp_server.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_main.h"
#include "tests/support/test_pki.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::ScriptedServer;
using test_support::syncAwait;

namespace {

const QString loginRejected = u"Ο διακομιστής δεν δέχτηκε το email/κωδικό.\nΓια Gmail, Yahoo και iCloud χρειάζεται "
                              u"«κωδικός εφαρμογής», όχι ο κανονικός κωδικός."_s;

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

const QByteArray orderMessage = crlf(
    "From: =?UTF-8?B?zpPOuc+Oz4HOs86/z4IgzqDOsc+AzrHOtM+Mz4DOv8+FzrvOv8+C?= <giorgos@example.gr>\n"
    "Subject: =?UTF-8?B?zqDOsc+BzrHOs86zzrXOu86vzrEgzpnOv8+Fzr3Or86/z4U=?=\n"
    "Date: Mon, 2 Jun 2025 09:15:59 +0300\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
    "--b1\nContent-Type: text/plain; charset=utf-8\n\n10 feta\n"
    "--b1\nContent-Type: application/pdf; name=\"order.pdf\"\nContent-Disposition: attachment; filename=\"order.pdf\"\n"
    "Content-Transfer-Encoding: base64\n\nJVBERi0=\n--b1--\n");
const QByteArray messageWithoutFrom = crlf("Subject: Old\n\nold text\n");
const QByteArray deliveryMessage = crlf("From: orders@shop.gr\nSubject: =?ISO-8859-7?Q?=D0=E1=F1=DC=E4=EF=F3=E7?=\n"
                                        "Date: Sat, 31 May 2025 18:00:00 +0000\n\n5 boxes\n");

// Counts the attachments handed over; reads nothing.
class CountingAttachments : public AttachmentCollector
{
public:
    explicit CountingAttachments(int *count)
        : m_count(count)
    {
    }
    QCoro::Task<> add(std::optional<QString>, QByteArray) override
    {
        ++*m_count;
        co_return;
    }
    QStringList lines() const override { return {}; }
    QStringList notes() const override { return {}; }

private:
    int *m_count;
};

QDateTime minute(const QDateTime &utc)
{
    return MailHeader::minuteOf(utc);
}

} // namespace

class TestImapSource : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<test_support::TestPki> m_pki;
    test_support::TlsFiles m_tls;
    std::unique_ptr<test_support::DovecotServer> m_dovecot;
    QString m_orderFile;
    QString m_deliveryFile;
    int m_attachments = 0;

    std::unique_ptr<ImapSource> source(const QString &folder = u"INBOX"_s, const QString &host = u"localhost"_s,
                                       int port = 0, const QString &password = u"secret"_s)
    {
        return createImap(host, port ? port : m_dovecot->imapsPort(), u"alice"_s, password, folder,
                          [this] { return std::make_unique<CountingAttachments>(&m_attachments); });
    }

    std::unique_ptr<ImapSource> standIn(const ScriptedServer &server)
    {
        return source(u"INBOX"_s, u"localhost"_s, server.port());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pki = std::make_unique<test_support::TestPki>(m_folder.path());
        m_tls = m_pki->issue(u"localhost"_s, {u"DNS:localhost"_s});
        m_pki->trustForProcess();
        m_dovecot = std::make_unique<test_support::DovecotServer>(m_folder.path(), m_tls);
        m_dovecot->addUser(u"alice"_s, u"secret"_s);
        const QDateTime now = QDateTime::currentDateTime();
        m_orderFile = m_dovecot->addMessage(u"alice"_s, {}, orderMessage, now.addDays(-1));
        m_dovecot->addMessage(u"alice"_s, {}, messageWithoutFrom, now.addDays(-10));
        m_deliveryFile = m_dovecot->addMessage(u"alice"_s, {}, deliveryMessage, now.addDays(-2));
        const QString greek = u"&A6ADsQPBA7EDswOzA7UDuwOvA7UDwg-"_s; // Παραγγελίες
        m_dovecot->addFolder(u"alice"_s, greek);
        m_dovecot->addMessage(u"alice"_s, greek, orderMessage, now);
        m_dovecot->addFolder(u"alice"_s, u"Parent.Child"_s);
        m_dovecot->addFolder(u"alice"_s, u"Archive"_s);
        m_dovecot->start();
    }

    void smtpServerOfTheProvider_data()
    {
        QTest::addColumn<QString>("imapHost");
        QTest::addColumn<QString>("smtpHost");
        QTest::addColumn<int>("smtpPort");
        QTest::newRow("gmail") << u"imap.gmail.com"_s << u"smtp.gmail.com"_s << 465;
        QTest::newRow("yahoo") << u"imap.mail.yahoo.com"_s << u"smtp.mail.yahoo.com"_s << 465;
        QTest::newRow("icloud") << u"imap.mail.me.com"_s << u"smtp.mail.me.com"_s << 587;
        QTest::newRow("zoho europe") << u"imap.zoho.eu"_s << u"smtp.zoho.eu"_s << 465;
        QTest::newRow("gmx") << u"imap.gmx.com"_s << u"mail.gmx.com"_s << 587;
        QTest::newRow("imap. prefix") << u"imap.example.gr"_s << u"smtp.example.gr"_s << 465;
        QTest::newRow("comparison is case-sensitive") << u"IMAP.GMX.COM"_s << u"IMAP.GMX.COM"_s << 465;
        QTest::newRow("any other host") << u"mail.example.gr"_s << u"mail.example.gr"_s << 465;
    }

    void smtpServerOfTheProvider()
    {
        QFETCH(QString, imapHost);
        QFETCH(QString, smtpHost);
        QFETCH(int, smtpPort);
        QCOMPARE(smtpFor(imapHost), std::make_pair(smtpHost, smtpPort));
    }

    void portsChooseTheSecurity()
    {
        using platform::MailSecurity;
        QCOMPARE(imapServer(u"h"_s, 143).security, MailSecurity::StartTls);
        QCOMPARE(imapServer(u"h"_s, 993).security, MailSecurity::ImplicitTls);
        QCOMPARE(imapServer(u"h"_s, 1143).security, MailSecurity::ImplicitTls);
        QCOMPARE(smtpServer(u"h"_s, 465).security, MailSecurity::ImplicitTls);
        QCOMPARE(smtpServer(u"h"_s, 587).security, MailSecurity::StartTls);
        QCOMPARE(smtpServer(u"h"_s, 25).security, MailSecurity::StartTls);
        QVERIFY_THROWS_EXCEPTION(platform::MailConnectionError, imapServer(u"h"_s, 70000));
    }

    void listsByDateNewestFirst()
    {
        const auto inbox = source();
        const QList<MailHeader> recent = syncAwait(inbox->list(3));
        QCOMPARE(recent.size(), 2);
        QCOMPARE(recent[0].id, u"1"_s);
        QCOMPARE(recent[0].from, u"giorgos@example.gr"_s);
        QCOMPARE(recent[0].name, u"Γιώργος Παπαδόπουλος"_s);
        QCOMPARE(recent[0].subject, u"Παραγγελία Ιουνίου"_s);
        QCOMPARE(recent[0].date, minute(QDateTime(QDate(2025, 6, 2), QTime(6, 15, 59), Qt::UTC)));
        QCOMPARE(recent[0].date.time().second(), 0);
        QVERIFY(recent[0].hasAttachments);
        QCOMPARE(recent[1].id, u"3"_s);
        QCOMPARE(recent[1].from, u"orders@shop.gr"_s);
        QCOMPARE(recent[1].name, QString());
        QCOMPARE(recent[1].subject, u"Παράδοση"_s);
        QVERIFY(!recent[1].hasAttachments);

        // Without a Date header the message lists as received now.
        const QList<MailHeader> all = syncAwait(inbox->list(30));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].id, u"2"_s);
        QCOMPARE(all[0].from, QString());
        QCOMPARE(all[0].name, QString());
        QVERIFY(qAbs(all[0].date.secsTo(QDateTime::currentDateTime())) < 120);
        syncAwait(inbox->close());
    }

    void readingLeavesUnseenUntilMarkedOpened()
    {
        const auto openings = [&] {
            const QList<QByteArray> commands = m_dovecot->commands(u"alice"_s);
            return std::count_if(commands.begin(), commands.end(), [](const QByteArray &line) {
                return line.contains(" EXAMINE ") || line.contains(" SELECT ");
            });
        };
        const auto before = openings();
        const auto inbox = source();
        m_attachments = 0;
        const MailRead read = syncAwait(inbox->read(u"3"_s));
        QCOMPARE(read.subject, u"Παράδοση"_s);
        QCOMPARE(read.from, u"orders@shop.gr"_s);
        QCOMPARE(syncAwait(inbox->read(u"2"_s)).subject, u"Old"_s);
        QCOMPARE(m_dovecot->maildirFlags(u"alice"_s, {}, m_deliveryFile), QString());
        syncAwait(inbox->markOpened(u"3"_s));
        QCOMPARE(m_dovecot->maildirFlags(u"alice"_s, {}, m_deliveryFile), u"S"_s);
        // Reading where markOpened selected the mailbox read-write leaves \Seen alone too.
        QCOMPARE(syncAwait(inbox->read(u"1"_s)).subject, u"Παραγγελία Ιουνίου"_s);
        QCOMPARE(m_dovecot->maildirFlags(u"alice"_s, {}, m_orderFile), QString());
        QCOMPARE(m_attachments, 1);
        // One EXAMINE for the reads, one SELECT for markOpened.
        QCOMPARE(openings() - before, 2);
        syncAwait(inbox->close());
    }

    void foldersListSelectableInboxFirst()
    {
        const auto account = source();
        const QList<std::pair<QString, QString>> folders = syncAwait(account->folders());
        QStringList paths;
        for (const auto &[id, text] : folders) {
            QCOMPARE(id, text);
            paths.append(id);
        }
        QCOMPARE(paths, (QStringList{u"INBOX"_s, u"Archive"_s, u"Parent.Child"_s, u"Παραγγελίες"_s}));
        syncAwait(account->close());
    }

    void folderIsFoundByItsDecodedName()
    {
        const auto greek = source(u"Παραγγελίες"_s);
        QCOMPARE(syncAwait(greek->list(1)).size(), 1);
        QCOMPARE(greek->label(), u"alice · Παραγγελίες"_s);
        syncAwait(greek->close());

        const auto missing = source(u"παραγγελίες"_s);
        try {
            syncAwait(missing->list(1));
            QFAIL("a folder in another case was taken");
        } catch (const platform::AppError &error) {
            QCOMPARE(error.message(), u"Δεν βρέθηκε ο φάκελος «παραγγελίες»."_s);
        }
    }

    void missingAccountDetails_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::newRow("no host") << QString() << u"alice"_s;
        QTest::newRow("no user") << u"localhost"_s << QString();
    }

    void missingAccountDetails()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        const auto account = createImap(host, 993, user, u"secret"_s, u"INBOX"_s, {});
        try {
            syncAwait(account->list(1));
            QFAIL("listed without account details");
        } catch (const platform::AppError &error) {
            QCOMPARE(error.message(), u"Λείπουν τα στοιχεία email (διακομιστής, email)."_s);
        }
    }

    void cutConnectionIsReplacedAtTheNextOperation()
    {
        test_support::TcpRelay relay(QHostAddress::LocalHost, m_dovecot->imapsPort());
        const auto inbox = source(u"INBOX"_s, u"localhost"_s, relay.port());
        QCOMPARE(syncAwait(inbox->list(3)).size(), 2);
        relay.dropConnections();
        QCOMPARE(syncAwait(inbox->list(3)).size(), 2);
        // Reading on the next connection opens the mailbox first.
        relay.dropConnections();
        QCOMPARE(syncAwait(inbox->read(u"2"_s)).subject, u"Old"_s);
        syncAwait(inbox->close());
    }

    void rejectedLoginIsTriedTwice()
    {
        ScriptedServer server({ScriptedServer::send("* OK ready\r\n"), ScriptedServer::expect(R"(LOGIN "alice")"),
                               ScriptedServer::send("{tag} NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")},
                              m_tls, true);
        const auto account = standIn(server);
        try {
            syncAwait(account->list(3));
            QFAIL("a refused login listed");
        } catch (const platform::AppError &error) {
            QCOMPARE(error.message(), loginRejected);
        }
        QCOMPARE(server.connections(), 2);
        QCOMPARE(server.received().size(), 2);
    }

    void noMatchesMeansNoFetch()
    {
        ScriptedServer server({ScriptedServer::send("* OK ready\r\n"), ScriptedServer::expect("LOGIN"),
                               ScriptedServer::send("{tag} OK\r\n"), ScriptedServer::expect(R"(LIST "" "INBOX"$)"),
                               ScriptedServer::send("* LIST (\\HasNoChildren) \"/\" INBOX\r\n{tag} OK\r\n"),
                               ScriptedServer::expect("EXAMINE \"INBOX\""),
                               ScriptedServer::send("{tag} OK [READ-ONLY] Examined\r\n"),
                               ScriptedServer::expect("UID SEARCH SINCE \\d\\d-[A-Z][a-z][a-z]-\\d{4}$"),
                               ScriptedServer::send("* SEARCH\r\n{tag} OK\r\n"), ScriptedServer::expect("LOGOUT$"),
                               ScriptedServer::send("* BYE\r\n{tag} OK\r\n")},
                              m_tls, true);
        const auto account = standIn(server);
        QVERIFY(syncAwait(account->list(7)).isEmpty());
        syncAwait(account->close());
        QVERIFY2(server.mismatches().isEmpty(), server.mismatches().value(0).constData());
        QCOMPARE(server.received().size(), 5);
    }

    void serverErrorIsRaisedAtOnce()
    {
        ScriptedServer server({ScriptedServer::send("* OK ready\r\n"), ScriptedServer::expect("LOGIN"),
                               ScriptedServer::send("{tag} OK\r\n"), ScriptedServer::expect("LIST"),
                               ScriptedServer::send("* LIST () \"/\" INBOX\r\n{tag} OK\r\n"),
                               ScriptedServer::expect("EXAMINE"),
                               ScriptedServer::send("{tag} NO [UNAVAILABLE] Mailbox is locked\r\n")},
                              m_tls, true);
        const auto account = standIn(server);
        QVERIFY_THROWS_EXCEPTION(platform::ImapCommandError, syncAwait(account->list(7)));
        QCOMPARE(server.connections(), 1);
    }

    void orderMailGoesOutThroughSmtp()
    {
        const QString folder = m_folder.filePath(u"smtp"_s);
        QDir().mkpath(folder);
        test_support::SmtpServer::Options options;
        options.user = u"alice@example.test"_s;
        test_support::SmtpServer smtp(folder, m_tls, options);
        smtp.start();
        const QByteArray workbook = QByteArray("PK\x03\x04\x00\xff\r\n.\r\n", 12);
        syncAwait(sendOrderMail(smtpServer(u"localhost"_s, smtp.port()), u"alice@example.test"_s, u"secret"_s,
                                u"office@example.gr"_s, u"Παραγγελία 12"_s, u"Νέα παραγγελία"_s,
                                u"Παραγγελία 12.xlsx"_s, workbook));
        QCOMPARE(smtp.events(), (QStringList{u"EHLO tallibo.local"_s, u"STARTTLS"_s, u"EHLO tallibo.local"_s,
                                             u"AUTH LOGIN ok"_s, u"MAIL alice@example.test BODY=8BITMIME"_s,
                                             u"RCPT office@example.gr"_s, u"DATA"_s, u"QUIT"_s}));
        const QJsonObject mail = test_support::decodeMail(smtp.messages().value(0));
        QCOMPARE(mail[u"from"_s].toString(), u"alice@example.test"_s);
        QCOMPARE(mail[u"to"_s].toString(), u"office@example.gr"_s);
        QCOMPARE(mail[u"subject"_s].toString(), u"Παραγγελία 12"_s);
        const QJsonObject attachment = mail[u"parts"_s].toArray().at(1).toObject();
        QCOMPARE(attachment[u"contentType"_s].toString(),
                 u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s);
        QCOMPARE(attachment[u"fileName"_s].toString(), u"Παραγγελία 12.xlsx"_s);
        QCOMPARE(QByteArray::fromBase64(attachment[u"content"_s].toString().toLatin1()), workbook);
    }

    void cleanupTestCase()
    {
        if (m_dovecot)
            m_dovecot->stop();
    }
};

TESSARO_TEST_GUILESS_MAIN(TestImapSource)
#include "test_imap_source.moc"
