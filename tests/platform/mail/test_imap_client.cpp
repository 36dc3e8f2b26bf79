// The IMAP client against a real Dovecot started by the test: TLS and
// STARTTLS, LOGIN quoting, folders in modified UTF-7, searching by date,
// fetching without setting \Seen, reading without opening the selected
// mailbox again, storing flags, refused logins and certificates, a
// connection cut in the middle of a session.
#include "platform/mail/imap_client.h"
#include "platform/mail/mail_date.h"
#include "platform/mail/mail_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_main.h"
#include "tests/support/test_pki.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

const QString greekFolder = u"Παραγγελίες"_s;
const QString greekFolderOnDisk = u"&A6ADsQPBA7EDswOzA7UDuwOvA7UDwg-"_s;

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// A message with a Greek sender and subject, a text and an attached workbook.
const QByteArray orderMessage = crlf(
    "From: =?UTF-8?B?zpPOuc+Oz4HOs86/z4IgzqDOsc+AzrHOtM+Mz4DOv8+FzrvOv8+C?= <giorgos@example.gr>\n"
    "To: alice@example.test\n"
    "Subject: =?UTF-8?B?zqDOsc+BzrHOs86zzrXOu86vzrEgzpnOv8+Fzr3Or86/z4U=?=\n"
    "Date: Mon, 2 Jun 2025 09:15:00 +0300\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\n"
    "\n"
    "--b1\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "\n"
    "10 \xce\x9a\xce\x99\xce\x92 \xce\xa6\xce\xad\xcf\x84\xce\xb1\n"
    "--b1\n"
    "Content-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; name=\"order.xlsx\"\n"
    "Content-Disposition: attachment; filename=\"order.xlsx\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "UEsDBA==\n"
    "--b1--\n");

const QByteArray messageWithoutFrom = crlf("To: alice@example.test\nSubject: Old\n\nold text\n");

const QByteArray greekCodePageMessage = crlf(
    "From: orders@shop.gr\nSubject: =?ISO-8859-7?Q?=D0=E1=F1=DC=E4=EF=F3=E7?=\n"
    "Date: Sat, 31 May 2025 18:00:00 +0000\n\ndelivery\n");

} // namespace

class TestImapClient : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<test_support::TestPki> m_pki;
    std::unique_ptr<test_support::DovecotServer> m_dovecot;
    QDateTime m_now;
    QString m_readMessage; // Maildir name of the message the \Seen test reads

    MailServer implicitTls(const QString &host = u"localhost"_s) const
    {
        return {host, m_dovecot->imapsPort(), MailSecurity::ImplicitTls};
    }

    std::unique_ptr<ImapClient> loggedIn(const MailServer &server, const QString &user = u"alice"_s,
                                         const QString &password = u"secret"_s)
    {
        auto client = std::make_unique<ImapClient>();
        syncAwait(client->connectToServer(server));
        syncAwait(client->login(user, password));
        return client;
    }

    static ImapMailbox mailbox(ImapClient &client, const QString &path)
    {
        for (const ImapMailbox &mailbox : syncAwait(client.list(QString(), u"*"_s))) {
            if (mailbox.path == path)
                return mailbox;
        }
        throw std::runtime_error("mailbox not listed");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pki = std::make_unique<test_support::TestPki>(m_folder.path());
        const auto tls = m_pki->issue(u"localhost"_s, {u"DNS:localhost"_s});
        m_pki->trustForProcess();
        m_dovecot = std::make_unique<test_support::DovecotServer>(m_folder.path(), tls);
        m_dovecot->addUser(u"alice"_s, u"secret"_s);
        m_dovecot->addUser(u"bob"_s, u"pa\"ss\\wo rd"_s);
        m_dovecot->addUser(u"chris"_s, u"κωδικός-1"_s);
        m_now = QDateTime::currentDateTime();
        m_dovecot->addMessage(u"alice"_s, {}, orderMessage, m_now.addDays(-1));
        m_dovecot->addMessage(u"alice"_s, {}, messageWithoutFrom, m_now.addDays(-10));
        m_readMessage = m_dovecot->addMessage(u"alice"_s, {}, greekCodePageMessage, m_now.addDays(-2));
        m_dovecot->addFolder(u"alice"_s, greekFolderOnDisk);
        m_dovecot->addMessage(u"alice"_s, greekFolderOnDisk, messageWithoutFrom, m_now);
        m_dovecot->addFolder(u"alice"_s, u"Parent.Child"_s);
        m_dovecot->addFolder(u"alice"_s, u"Archive"_s);
        m_dovecot->start();
    }

    void connectsAndLogsIn_data()
    {
        QTest::addColumn<bool>("startTls");
        QTest::newRow("implicit TLS") << false;
        QTest::newRow("STARTTLS") << true;
    }

    void connectsAndLogsIn()
    {
        QFETCH(bool, startTls);
        const MailServer server = startTls ? MailServer{u"localhost"_s, m_dovecot->imapPort(), MailSecurity::StartTls}
                                           : implicitTls();
        ImapClient client;
        syncAwait(client.connectToServer(server));
        QVERIFY(!client.isLoggedIn());
        syncAwait(client.login(u"alice"_s, u"secret"_s));
        QVERIFY(client.isLoggedIn());
        QCOMPARE(mailbox(client, u"INBOX"_s).path, u"INBOX"_s);
        syncAwait(client.logout());
        QVERIFY(!client.isLoggedIn());
    }

    void passwordsAreQuotedOrSentAsLiterals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("quote, backslash and space") << u"bob"_s << u"pa\"ss\\wo rd"_s;
        QTest::newRow("greek, as a literal") << u"chris"_s << u"κωδικός-1"_s;
    }

    void passwordsAreQuotedOrSentAsLiterals()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QVERIFY(loggedIn(implicitTls(), user, password)->isLoggedIn());
    }

    void listsFoldersDecoded()
    {
        const auto client = loggedIn(implicitTls());
        const QList<ImapMailbox> mailboxes = syncAwait(client->list(QString(), u"*"_s));
        QStringList selectable;
        QStringList notSelectable;
        for (const ImapMailbox &mailbox : mailboxes)
            (mailbox.isSelectable() ? selectable : notSelectable).append(mailbox.path);
        selectable.sort();
        QCOMPARE(selectable, (QStringList{u"Archive"_s, u"INBOX"_s, u"Parent.Child"_s, greekFolder}));
        QCOMPARE(notSelectable, QStringList{u"Parent"_s});

        const ImapMailboxState greek = syncAwait(client->examine(mailbox(*client, greekFolder)));
        QCOMPARE(greek.exists, 1);
        QVERIFY(greek.readOnly);
        QVERIFY(greek.uidValidity > 0);
    }

    void searchesSinceADate()
    {
        const auto client = loggedIn(implicitTls());
        syncAwait(client->examine(mailbox(*client, u"INBOX"_s)));
        const QByteArray threeDaysAgo = "SINCE " + imapSearchDate(m_now.addDays(-3).date());
        QCOMPARE(syncAwait(client->uidSearch(threeDaysAgo)), (QList<qint64>{1, 3}));
        QCOMPARE(syncAwait(client->uidSearch("ALL")), (QList<qint64>{1, 2, 3}));
        const QByteArray tomorrow = "SINCE " + imapSearchDate(m_now.addDays(1).date());
        QVERIFY(syncAwait(client->uidSearch(tomorrow)).isEmpty());
        // Dovecot offers ESEARCH: the matches come back as ranges.
        QVERIFY(m_dovecot->commands(u"alice"_s).last().endsWith(" UID SEARCH RETURN (ALL) " + tomorrow));
    }

    void fetchesEnvelopesAndStructures()
    {
        const auto client = loggedIn(implicitTls());
        syncAwait(client->examine(mailbox(*client, u"INBOX"_s)));
        const QList<ImapMessage> messages =
            syncAwait(client->uidFetch({3, 1, 2}, "(UID INTERNALDATE ENVELOPE BODYSTRUCTURE)"));
        QCOMPARE(messages.size(), 3);
        QHash<qint64, ImapMessage> byUid;
        for (const ImapMessage &message : messages) {
            QVERIFY(message.envelope && message.bodyStructure);
            byUid.insert(message.uid, message);
        }

        const ImapEnvelope &order = *byUid[1].envelope;
        QCOMPARE(order.subject, u"Παραγγελία Ιουνίου"_s);
        QCOMPARE(order.from.size(), 1);
        QCOMPARE(order.from[0].name, u"Γιώργος Παπαδόπουλος"_s);
        QCOMPARE(order.from[0].address(), u"giorgos@example.gr"_s);
        QCOMPARE(order.date, QDateTime(QDate(2025, 6, 2), QTime(6, 15), Qt::UTC));
        QVERIFY(byUid[1].bodyStructure->containsDisposition("attachment"));
        QCOMPARE(byUid[1].internalDate.toSecsSinceEpoch(), m_now.addDays(-1).toSecsSinceEpoch());

        QVERIFY(byUid[2].envelope->from.isEmpty());
        QVERIFY(!byUid[2].envelope->date.isValid());
        QVERIFY(!byUid[2].bodyStructure->containsDisposition("attachment"));

        QCOMPARE(byUid[3].envelope->subject, u"Παράδοση"_s);
        QCOMPARE(byUid[3].envelope->from[0].name, QString());
        QCOMPARE(byUid[3].envelope->from[0].address(), u"orders@shop.gr"_s);
    }

    void readsInTheSelectedMailboxWithoutOpeningItAgain()
    {
        const auto client = loggedIn(implicitTls());
        const auto opened = [&] {
            const QList<QByteArray> commands = m_dovecot->commands(u"alice"_s);
            return std::count_if(commands.begin(), commands.end(), [](const QByteArray &line) {
                return line.contains(" EXAMINE ") || line.contains(" SELECT ");
            });
        };
        const auto read = [&](const ImapMailbox &mailbox, qint64 uid) {
            return syncAwait(client->uidFetchIn(mailbox, {uid}, "BODY.PEEK[]")).value(0);
        };
        const ImapMailbox inbox = mailbox(*client, u"INBOX"_s);
        const ImapMailbox greek = mailbox(*client, greekFolder);
        const auto start = opened();

        QCOMPARE(read(inbox, 3).body, greekCodePageMessage);
        QCOMPARE(read(inbox, 1).uid, 1);
        QCOMPARE(read(inbox, 2).uid, 2);
        QCOMPARE(opened(), start + 1);
        // Selected read-write, the mailbox serves reads as it is, and they still leave \Seen alone.
        syncAwait(client->select(inbox));
        QCOMPARE(read(inbox, 3).body, greekCodePageMessage);
        QCOMPARE(opened(), start + 2);
        QCOMPARE(m_dovecot->maildirFlags(u"alice"_s, {}, m_readMessage), QString());
        // Another mailbox, and a new connection, open it first.
        QCOMPARE(read(greek, 1).body, messageWithoutFrom);
        QCOMPARE(opened(), start + 3);
        syncAwait(client->connectToServer(implicitTls()));
        syncAwait(client->login(u"alice"_s, u"secret"_s));
        QCOMPARE(read(greek, 1).body, messageWithoutFrom);
        QCOMPARE(opened(), start + 4);
    }

    void readsWithoutSettingSeenThenStoresIt()
    {
        const auto client = loggedIn(implicitTls());
        const ImapMailbox inbox = mailbox(*client, u"INBOX"_s);
        QVERIFY(syncAwait(client->examine(inbox)).readOnly);
        const QList<ImapMessage> read = syncAwait(client->uidFetch({3}, "BODY.PEEK[]"));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].uid, 3);
        QCOMPARE(read[0].body, greekCodePageMessage);
        QCOMPARE(m_dovecot->maildirFlags(u"alice"_s, {}, m_readMessage), QString());

        QVERIFY(!syncAwait(client->select(inbox)).readOnly);
        syncAwait(client->uidStore({3}, "+FLAGS", {"\\Seen"}));
        QCOMPARE(m_dovecot->maildirFlags(u"alice"_s, {}, m_readMessage), u"S"_s);
        const QList<ImapMessage> flags = syncAwait(client->uidFetch({3}, "(FLAGS)"));
        QVERIFY(flags.value(0).flags.contains("\\Seen"));
    }

    void commandsStartedTogetherTakeTurns()
    {
        const auto client = loggedIn(implicitTls());
        syncAwait(client->examine(mailbox(*client, u"INBOX"_s)));
        // Neither is awaited before both are sent on their way.
        QCoro::Task<QList<qint64>> search = client->uidSearch("ALL");
        QCoro::Task<QList<ImapMailbox>> folders = client->list(QString(), u"*"_s);
        QCoro::Task<QList<ImapMessage>> fetch = client->uidFetch({1}, "(UID FLAGS)");
        QCOMPARE(syncAwait(std::move(search)), (QList<qint64>{1, 2, 3}));
        QCOMPARE(syncAwait(std::move(folders)).size(), 5);
        QCOMPARE(syncAwait(std::move(fetch)).value(0).uid, 1);
    }

    void droppedConnectionIsNoticed()
    {
        test_support::TcpRelay relay(QHostAddress::LocalHost, m_dovecot->imapsPort());
        const auto client = loggedIn(MailServer{u"localhost"_s, relay.port(), MailSecurity::ImplicitTls});
        syncAwait(client->examine(mailbox(*client, u"INBOX"_s)));
        relay.dropConnections();
        QVERIFY_THROWS_EXCEPTION(MailConnectionError, syncAwait(client->uidSearch("ALL")));
        QVERIFY(!client->isLoggedIn());
        QVERIFY_THROWS_EXCEPTION(MailConnectionError, syncAwait(client->uidSearch("ALL")));
        // A new connection on the same client works again.
        syncAwait(client->connectToServer(implicitTls()));
        syncAwait(client->login(u"alice"_s, u"secret"_s));
        QVERIFY(client->isLoggedIn());
    }

    void wrongPasswordIsRefused()
    {
        // From 127.0.0.2: Dovecot delays further logins from an address that failed.
        test_support::TcpRelay relay(QHostAddress(u"127.0.0.2"_s), m_dovecot->imapsPort());
        ImapClient client;
        syncAwait(client.connectToServer(MailServer{u"localhost"_s, relay.port(), MailSecurity::ImplicitTls}));
        try {
            syncAwait(client.login(u"alice"_s, u"wrong-secret"_s));
            QFAIL("a wrong password was accepted");
        } catch (const ImapCommandError &error) {
            QCOMPARE(error.status(), "NO");
            QCOMPARE(error.code(), "AUTHENTICATIONFAILED");
            QVERIFY(!error.message().contains(u"wrong-secret"_s));
        }
        QVERIFY(!client.isLoggedIn());
    }

    void certificateForAnotherHostIsRefused_data()
    {
        QTest::addColumn<bool>("startTls");
        QTest::newRow("implicit TLS") << false;
        QTest::newRow("STARTTLS") << true;
    }

    void certificateForAnotherHostIsRefused()
    {
        QFETCH(bool, startTls);
        // The certificate names localhost only.
        const MailServer server = startTls ? MailServer{u"127.0.0.1"_s, m_dovecot->imapPort(), MailSecurity::StartTls}
                                           : implicitTls(u"127.0.0.1"_s);
        ImapClient client;
        try {
            syncAwait(client.connectToServer(server));
            QFAIL("a certificate for another host was accepted");
        } catch (const MailConnectionError &error) {
            QVERIFY2(error.message().contains(u"πιστοποιητικό"_s), qPrintable(error.message()));
        }
        QVERIFY(!client.isLoggedIn());
        QVERIFY_THROWS_EXCEPTION(MailConnectionError, syncAwait(client.login(u"alice"_s, u"secret"_s)));
    }

    void cleanupTestCase()
    {
        if (m_dovecot)
            m_dovecot->stop();
    }
};

TESSARO_TEST_GUILESS_MAIN(TestImapClient)
#include "test_imap_client.moc"
