// The IMAP client against a scripted stand-in server, for what a real server
// will not do on demand: exact NO and BAD answers, a selection lost, the
// search form each capability calls for, silence, refused or tampered
// STARTTLS, literals in both directions, answers that break the grammar,
// answers without end, answers dripped.
#include "platform/mail/imap_client.h"
#include "platform/mail/mail_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_main.h"
#include "tests/support/test_pki.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::ScriptedServer;
using test_support::syncAwait;

using Script = QList<ScriptedServer::Step>;
Q_DECLARE_METATYPE(Script)

using namespace std::chrono_literals;

namespace {

const QByteArray greeting = "* OK [CAPABILITY IMAP4rev1 STARTTLS] stand-in ready\r\n";

ImapMailbox mailboxNamed(const QByteArray &encodedName)
{
    ImapMailbox mailbox;
    mailbox.encodedName = encodedName;
    return mailbox;
}

bool anyLineContains(const QList<QByteArray> &lines, const QByteArray &text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &line) { return line.contains(text); });
}

} // namespace

class TestImapProtocol : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<test_support::TestPki> m_pki;
    test_support::TlsFiles m_tls;

    MailServer at(const ScriptedServer &server, MailSecurity security = MailSecurity::ImplicitTls) const
    {
        return {u"localhost"_s, server.port(), security};
    }

    // Connects with implicit TLS and logs in as alice.
    void logIn(ImapClient &client, const ScriptedServer &server) const
    {
        syncAwait(client.connectToServer(at(server)));
        syncAwait(client.login(u"alice"_s, u"secret"_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pki = std::make_unique<test_support::TestPki>(m_folder.path());
        m_tls = m_pki->issue(u"localhost"_s, {u"DNS:localhost"_s});
        m_pki->trustForProcess();
    }

    void commandErrorsKeepTheConnection()
    {
        ScriptedServer server({ScriptedServer::send(greeting),
                               ScriptedServer::expect(R"(^\S+ LOGIN "alice" "secret"$)"),
                               ScriptedServer::send("{tag} OK Logged in\r\n"),
                               ScriptedServer::expect(R"(^\S+ EXAMINE "Orders"$)"),
                               ScriptedServer::send("{tag} NO [NONEXISTENT] Unknown Mailbox: Παραγγελίες\r\n"),
                               ScriptedServer::expect(R"(^\S+ UID SEARCH SINCE 05-Jan-2025$)"),
                               ScriptedServer::send("{tag} BAD Error in IMAP command: Invalid arguments\r\n"),
                               ScriptedServer::expect(R"(^\S+ UID SEARCH ALL$)"),
                               ScriptedServer::send("* SEARCH 4 9\r\n{tag} OK Search completed\r\n")},
                              m_tls, true);
        ImapClient client;
        logIn(client, server);
        try {
            syncAwait(client.examine(mailboxNamed("Orders")));
            QFAIL("NO was taken for OK");
        } catch (const ImapCommandError &error) {
            QCOMPARE(error.status(), "NO");
            QCOMPARE(error.code(), "NONEXISTENT");
            QCOMPARE(error.message(), u"Ο διακομιστής email απέρριψε την εντολή EXAMINE: Unknown Mailbox: Παραγγελίες"_s);
        }
        QVERIFY(client.isLoggedIn());
        try {
            syncAwait(client.uidSearch("SINCE 05-Jan-2025"));
            QFAIL("BAD was taken for OK");
        } catch (const ImapCommandError &error) {
            QCOMPARE(error.status(), "BAD");
        }
        QCOMPARE(syncAwait(client.uidSearch("ALL")), (QList<qint64>{4, 9}));
        QVERIFY(server.mismatches().isEmpty());
    }

    void readsOpenTheMailboxOnlyWhenItIsNotSelected()
    {
        const auto fetched = [](QByteArray uid) {
            return ScriptedServer::send("* 1 FETCH (UID " + uid + " BODY[] {2}\r\nm" + uid + ")\r\n{tag} OK Fetch completed\r\n");
        };
        const ScriptedServer::Step examined = ScriptedServer::send("* 2 EXISTS\r\n{tag} OK [READ-ONLY] Examined\r\n");
        ScriptedServer server({ScriptedServer::send(greeting), ScriptedServer::expect("LOGIN"),
                               ScriptedServer::send("{tag} OK\r\n"),
                               ScriptedServer::expect(R"(^\S+ EXAMINE "INBOX"$)"), examined,
                               ScriptedServer::expect(R"(^\S+ UID FETCH 1 BODY\.PEEK\[\]$)"), fetched("1"),
                               ScriptedServer::expect(R"(^\S+ UID FETCH 2 BODY\.PEEK\[\]$)"), fetched("2"),
                               ScriptedServer::expect(R"(^\S+ EXAMINE "Archive"$)"), examined,
                               ScriptedServer::expect(R"(^\S+ UID FETCH 5 BODY\.PEEK\[\]$)"), fetched("5"),
                               // The server lost the selection: open it again, fetch once more.
                               ScriptedServer::expect(R"(^\S+ UID FETCH 6 BODY\.PEEK\[\]$)"),
                               ScriptedServer::send("{tag} BAD No mailbox selected\r\n"),
                               ScriptedServer::expect(R"(^\S+ EXAMINE "Archive"$)"), examined,
                               ScriptedServer::expect(R"(^\S+ UID FETCH 6 BODY\.PEEK\[\]$)"), fetched("6"),
                               // Refused again after opening: that answer stands.
                               ScriptedServer::expect(R"(^\S+ UID FETCH 7 BODY\.PEEK\[\]$)"),
                               ScriptedServer::send("{tag} NO [SERVERBUG] Internal error\r\n"),
                               ScriptedServer::expect(R"(^\S+ EXAMINE "Archive"$)"), examined,
                               ScriptedServer::expect(R"(^\S+ UID FETCH 7 BODY\.PEEK\[\]$)"),
                               ScriptedServer::send("{tag} NO [SERVERBUG] Internal error\r\n")},
                              m_tls, true);
        ImapClient client;
        logIn(client, server);
        const auto read = [&](const QByteArray &mailbox, qint64 uid) {
            return syncAwait(client.uidFetchIn(mailboxNamed(mailbox), {uid}, "BODY.PEEK[]")).value(0).body;
        };
        QCOMPARE(read("INBOX", 1), "m1");
        QCOMPARE(read("INBOX", 2), "m2");
        QCOMPARE(read("Archive", 5), "m5");
        QCOMPARE(read("Archive", 6), "m6");
        try {
            read("Archive", 7);
            QFAIL("a refused fetch was taken for an answer");
        } catch (const ImapCommandError &error) {
            QCOMPARE(error.code(), "SERVERBUG");
        }
        QVERIFY(client.isLoggedIn());
        QVERIFY2(server.mismatches().isEmpty(), server.mismatches().value(0).constData());
        QCOMPARE(server.received().size(), 12);
    }

    void searchAsksForRangesWhenTheServerOffersThem_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("loggedIn");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray esearch = "* CAPABILITY IMAP4rev1 ESEARCH\r\n";
        QTest::newRow("offered at login, any case") << greeting << QByteArray("{tag} OK [Capability IMAP4rev1 esearch] in\r\n")
                                          << QByteArray(R"(^\S+ UID SEARCH RETURN \(ALL\) ALL$)")
                                          << QByteArray("* ESEARCH (TAG \"{tag}\") UID ALL 4,9\r\n");
        QTest::newRow("offered after login, in a response")
            << greeting << esearch + "{tag} OK in\r\n" << QByteArray(R"(^\S+ UID SEARCH RETURN \(ALL\) ALL$)")
            << QByteArray("* ESEARCH (TAG \"{tag}\") UID ALL 4,9\r\n");
        QTest::newRow("offered before login only")
            << QByteArray("* OK [CAPABILITY IMAP4rev1 ESEARCH] ready\r\n") << QByteArray("{tag} OK in\r\n")
            << QByteArray(R"(^\S+ UID SEARCH ALL$)") << QByteArray("* SEARCH 4 9\r\n");
        QTest::newRow("not offered") << greeting << QByteArray("{tag} OK [CAPABILITY IMAP4rev1 SORT] in\r\n")
                                     << QByteArray(R"(^\S+ UID SEARCH ALL$)") << QByteArray("* SEARCH 4 9\r\n");
    }

    void searchAsksForRangesWhenTheServerOffersThem()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, loggedIn);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        ScriptedServer server({ScriptedServer::send(greeting), ScriptedServer::expect("LOGIN"),
                               ScriptedServer::send(loggedIn), ScriptedServer::expect(command),
                               ScriptedServer::send(answer + "{tag} OK Search completed\r\n")},
                              m_tls, true);
        ImapClient client;
        logIn(client, server);
        QCOMPARE(syncAwait(client.uidSearch("ALL")), (QList<qint64>{4, 9}));
        QVERIFY2(server.mismatches().isEmpty(), server.mismatches().value(0).constData());
    }

    void silenceEndsInATimeOut_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("password");
        QTest::newRow("no greeting") << Script{} << u"secret"_s;
        QTest::newRow("no answer to LOGIN")
            << Script{ScriptedServer::send(greeting), ScriptedServer::expect("LOGIN")} << u"secret"_s;
        QTest::newRow("literal never invited")
            << Script{ScriptedServer::send(greeting), ScriptedServer::expect(R"(LOGIN "alice" \{14\}$)")}
            << u"κωδικός"_s;
        QTest::newRow("answer cut inside a literal")
            << Script{ScriptedServer::send(greeting), ScriptedServer::expect("LOGIN"),
                      ScriptedServer::send("* OK [ALERT] {100}\r\nonly a part")}
            << u"secret"_s;
    }

    void silenceEndsInATimeOut()
    {
        QFETCH(Script, script);
        QFETCH(QString, password);
        ScriptedServer server(script, m_tls, true);
        ImapClient client(std::chrono::milliseconds(300));
        try {
            syncAwait(client.connectToServer(at(server)));
            syncAwait(client.login(u"alice"_s, password));
            QFAIL("a silent server was taken for an answer");
        } catch (const MailConnectionError &error) {
            QCOMPARE(error.message(), u"Ο διακομιστής email localhost δεν απάντησε εγκαίρως."_s);
        }
        QVERIFY(!client.isLoggedIn());
    }

    void insecureStartsAreRefused_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("message");
        const QString noStartTls = u"Ο διακομιστής email localhost δεν υποστηρίζει ασφαλή σύνδεση (STARTTLS)."_s;
        QTest::newRow("STARTTLS refused")
            << Script{ScriptedServer::send(greeting), ScriptedServer::expect("STARTTLS"),
                      ScriptedServer::send("{tag} BAD Unknown command\r\n"), ScriptedServer::expect(".")}
            << noStartTls;
        QTest::newRow("PREAUTH in the clear")
            << Script{ScriptedServer::send("* PREAUTH welcome back\r\n"), ScriptedServer::expect(".")} << noStartTls;
        QTest::newRow("clear text injected after STARTTLS")
            << Script{ScriptedServer::send(greeting), ScriptedServer::expect("STARTTLS"),
                      ScriptedServer::send("{tag} OK Begin TLS\r\n* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] injected\r\n"),
                      ScriptedServer::startTls(), ScriptedServer::expect(".")}
            << u"Ο διακομιστής email localhost έστειλε μη κρυπτογραφημένα δεδομένα κατά την έναρξη της ασφαλούς σύνδεσης."_s;
        QTest::newRow("greeting is BYE")
            << Script{ScriptedServer::send("* BYE too many connections\r\n"), ScriptedServer::expect(".")}
            << u"Ο διακομιστής email localhost δεν δέχεται σύνδεση: too many connections"_s;
    }

    void insecureStartsAreRefused()
    {
        QFETCH(Script, script);
        QFETCH(QString, message);
        ScriptedServer server(script, m_tls, false);
        ImapClient client;
        try {
            syncAwait(client.connectToServer(at(server, MailSecurity::StartTls)));
            QFAIL("an insecure start was accepted");
        } catch (const MailConnectionError &error) {
            QCOMPARE(error.message(), message);
        }
        QVERIFY_THROWS_EXCEPTION(MailConnectionError, syncAwait(client.login(u"alice"_s, u"secret"_s)));
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!anyLineContains(server.received(), "LOGIN"));
        QVERIFY(!anyLineContains(server.received(), "secret"));
    }

    void literalsTravelBothWays()
    {
        const QByteArray body = "Subject: =?UTF-8?B?zqM=?=\r\n\r\n10 \xce\x9a\xce\x99\xce\x92 (\"x\")\r\n.\r\n";
        ScriptedServer server(
            {ScriptedServer::send(greeting), ScriptedServer::expect(R"(^\S+ STARTTLS$)"),
             ScriptedServer::send("{tag} OK Begin TLS negotiation now\r\n"), ScriptedServer::startTls(),
             ScriptedServer::expect(R"(^\S+ LOGIN "alice" \{14\}$)"), ScriptedServer::send("+ OK\r\n"),
             ScriptedServer::expect("^κωδικός$"), ScriptedServer::send("{tag} OK Logged in\r\n"),
             ScriptedServer::expect(R"(^\S+ LIST "" "\*"$)"),
             ScriptedServer::send("* LIST (\\HasNoChildren) \"/\" {5}\r\nA B\"C\r\n"
                                  "* LIST (\\Noselect) \"/\" \"&A5EDwQPHA7UDrwO,-\"\r\n{tag} OK\r\n"),
             ScriptedServer::expect(R"(^\S+ UID FETCH 7 BODY\.PEEK\[\]$)"),
             ScriptedServer::send("* 1 FETCH (UID 7 BODY[] {" + QByteArray::number(body.size()) + "}\r\n" + body
                                  + ")\r\n* 1 FETCH (FLAGS (\\Recent))\r\n* 2 EXISTS\r\n"
                                    "* 2 FETCH (UID 9 FLAGS (\\Seen))\r\n{tag} OK Fetch completed\r\n")},
            m_tls, false);
        ImapClient client;
        syncAwait(client.connectToServer(at(server, MailSecurity::StartTls)));
        syncAwait(client.login(u"alice"_s, u"κωδικός"_s));
        const QList<ImapMailbox> mailboxes = syncAwait(client.list(QString(), u"*"_s));
        QCOMPARE(mailboxes.size(), 2);
        QCOMPARE(mailboxes[0].path, u"A B\"C"_s);
        QCOMPARE(mailboxes[1].path, u"Αρχείο"_s);
        QVERIFY(!mailboxes[1].isSelectable());
        const QList<ImapMessage> messages = syncAwait(client.uidFetch({7}, "BODY.PEEK[]"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].uid, 7);
        QCOMPARE(messages[0].body, body);
        QCOMPARE(messages[0].flags, QList<QByteArray>{"\\Recent"});
        QVERIFY(server.mismatches().isEmpty());
    }

    // A server answering one command without end: the command ends once its
    // untagged data passes the limit, and little more than that is read.
    void answersWithoutEndEndTheCommand_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("each"); // a FETCH handing each response over
        QTest::addColumn<QByteArray>("flood");
        QTest::newRow("short junk") << QByteArray("LIST") << false << QByteArray("* 3 RECENT\r\n");
        QTest::newRow("long junk") << QByteArray("UID FETCH") << true
                                   << "* OK [ALERT] " + QByteArray(3000, 'x') + "\r\n";
        QTest::newRow("mailboxes") << QByteArray("LIST") << false << QByteArray("* LIST () \"/\" INBOX\r\n");
        QTest::newRow("search results") << QByteArray("UID SEARCH") << false << QByteArray("* SEARCH 4 9 16\r\n");
        const QByteArray again = "* 1 FETCH (UID 7 FLAGS (\\Seen))\r\n";
        QTest::newRow("the message asked for, again") << QByteArray("UID FETCH") << true << again;
        QTest::newRow("the message asked for, again, kept") << QByteArray("UID FETCH") << false << again;
        QTest::newRow("other messages") << QByteArray("UID FETCH") << false
                                        << QByteArray("* 2 FETCH (UID 8 FLAGS ())\r\n");
    }

    void answersWithoutEndEndTheCommand()
    {
        QFETCH(QByteArray, verb);
        QFETCH(bool, each);
        QFETCH(QByteArray, flood);
        ScriptedServer server({ScriptedServer::send(greeting), ScriptedServer::expect("LOGIN"),
                               ScriptedServer::send("{tag} OK\r\n"), ScriptedServer::expect("^\\S+ " + verb + ' '),
                               ScriptedServer::flood(flood)},
                              m_tls, true);
        ImapClient client;
        logIn(client, server);
        const QList<qint64> uids{7};
        int handed = 0;
        try {
            if (verb == "LIST")
                syncAwait(client.list(QString(), u"*"_s));
            else if (verb == "UID SEARCH")
                syncAwait(client.uidSearch("ALL"));
            else if (each)
                syncAwait(client.uidFetch(uids, "(UID FLAGS)", [&](const ImapMessage &) { ++handed; }));
            else
                syncAwait(client.uidFetch(uids, "(UID FLAGS)"));
            QFAIL("an answer without end ended");
        } catch (const ImapSyntaxError &error) {
            QCOMPARE(error.message(), u"Ο διακομιστής email έστειλε υπερβολικά πολλά δεδομένα στην εντολή "_s
                                          + QString::fromLatin1(verb) + u"."_s);
        }
        QVERIFY(!client.isLoggedIn());
        QVERIFY(server.mismatches().isEmpty());
        QCOMPARE_LT(server.sent(), 2 * ImapClient::maxCommandData);
        if (each && flood.contains("UID 7"))
            QVERIFY(handed > 1000); // every response about the message asked for is handed over
    }

    // A server that drips its answer ends the exchange once it falls behind
    // the pace; a slow but steady one is waited for.
    void slowAnswers_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("failure");
        const QString slow = u"Ο διακομιστής email localhost απαντά πολύ αργά."_s;
        const auto loggedIn = [](const ScriptedServer::Step &answer) {
            return Script{ScriptedServer::send(greeting), ScriptedServer::expect("LOGIN"),
                          ScriptedServer::send("{tag} OK\r\n"), ScriptedServer::expect("UID FETCH"), answer};
        };
        QTest::newRow("greeting dripped") << Script{ScriptedServer::drip(greeting, 50ms)} << slow;
        QTest::newRow("answer dripped") << loggedIn(ScriptedServer::drip("* 1 FETCH (UID 7 FLAGS ())\r\n", 50ms))
                                        << slow;
        QTest::newRow("slow but steady")
            << loggedIn(ScriptedServer::drip("* 1 FETCH (UID 7 ENVELOPE (NIL \"" + QByteArray(400, 's')
                                                 + "\" NIL NIL NIL NIL NIL NIL NIL NIL))\r\n{tag} OK done\r\n",
                                             2ms))
            << QString();
    }

    void slowAnswers()
    {
        QFETCH(Script, script);
        QFETCH(QString, failure);
        ScriptedServer server(script, m_tls, true);
        // 20 bytes a second fall behind, 500 keep up.
        ImapClient client(5s, MailPace{300ms, 64});
        qint64 sentBefore = 0; // what came before the drip
        try {
            logIn(client, server);
            sentBefore = server.sent();
            const QList<ImapMessage> messages = syncAwait(client.uidFetch({7}, "(UID ENVELOPE)"));
            QVERIFY(failure.isEmpty());
            QCOMPARE(messages.value(0).envelope.value_or(ImapEnvelope{}).subject, QString(400, u's'));
        } catch (const MailConnectionError &error) {
            QCOMPARE(error.message(), failure);
            QVERIFY(!client.isLoggedIn());
            QCOMPARE_LT(server.sent() - sentBefore, 40); // two seconds of dripping
        }
    }

    void brokenAnswersCloseTheConnection_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("syntax");
        QTest::newRow("not IMAP") << QByteArray("{tag} MAYBE later\r\n") << true;
        QTest::newRow("another tag") << QByteArray("Z999 OK done\r\n") << true;
        QTest::newRow("unclosed list") << QByteArray("* 1 FETCH (UID 3\r\n{tag} OK\r\n") << true;
        QTest::newRow("literal too large") << QByteArray("* 1 FETCH (BODY[] {99999999999}\r\n") << true;
        QTest::newRow("unreadable search set") << QByteArray("* ESEARCH (TAG \"{tag}\") UID ALL 1:x\r\n{tag} OK\r\n")
                                               << true;
        QTest::newRow("BYE and close") << QByteArray("* BYE server shutting down\r\n") << false;
    }

    void brokenAnswersCloseTheConnection()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, syntax);
        ScriptedServer server({ScriptedServer::send(greeting), ScriptedServer::expect("LOGIN"),
                               ScriptedServer::send("{tag} OK\r\n"), ScriptedServer::expect("UID SEARCH"),
                               ScriptedServer::send(answer), ScriptedServer::close()},
                              m_tls, true);
        ImapClient client;
        logIn(client, server);
        try {
            syncAwait(client.uidSearch("ALL"));
            QFAIL("a broken answer was accepted");
        } catch (const ImapSyntaxError &) {
            QVERIFY(syntax);
        } catch (const MailConnectionError &error) {
            QVERIFY(!syntax);
            QCOMPARE(error.message(), u"Ο διακομιστής email έκλεισε τη σύνδεση: server shutting down"_s);
        }
        QVERIFY(!client.isLoggedIn());
    }
};

TESSARO_TEST_GUILESS_MAIN(TestImapProtocol)
#include "test_imap_protocol.moc"
