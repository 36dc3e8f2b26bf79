// The IMAP response grammar: framing of literals, status and data responses,
// and the ENVELOPE, BODYSTRUCTURE, LIST and (E)SEARCH data the client hands on.
#include "platform/mail/imap_data.h"
#include "platform/mail/imap_response.h"
#include "platform/mail/mail_error.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

ImapMessage fetched(const QByteArray &response)
{
    const ImapResponse parsed = parseImapResponse(response);
    ImapMessage message;
    mergeFetchItems(parsed.values.value(0), message);
    return message;
}

// Bytes that end where a page without access begins: reading past their end
// stops the test at once, in a plain build as under the sanitizers.
class GuardedBytes
{
public:
    explicit GuardedBytes(const QByteArray &bytes)
        : m_page(std::size_t(sysconf(_SC_PAGESIZE)))
        , m_size(((std::size_t(bytes.size()) + m_page - 1) / m_page + 1) * m_page)
    {
        void *mapped = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("no memory for the guarded bytes");
        m_base = static_cast<char *>(mapped);
        if (mprotect(m_base + m_size - m_page, m_page, PROT_NONE) != 0)
            throw std::runtime_error("the guard page cannot be set");
        char *start = m_base + m_size - m_page - bytes.size();
        std::memcpy(start, bytes.constData(), std::size_t(bytes.size()));
        m_view = QByteArrayView(start, bytes.size());
    }
    ~GuardedBytes() { munmap(m_base, m_size); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    QByteArrayView view() const { return m_view; }

private:
    std::size_t m_page;
    std::size_t m_size;
    char *m_base = nullptr;
    QByteArrayView m_view;
};

} // namespace

class TestImapResponse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusResponses_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("text");

        const int tagged = int(ImapResponse::Kind::Tagged);
        const int untagged = int(ImapResponse::Kind::Untagged);
        const int continuation = int(ImapResponse::Kind::Continuation);
        QTest::newRow("tagged OK with code") << QByteArray("A0001 OK [READ-ONLY] Examine completed\r\n") << tagged
                                             << QByteArray("A0001") << QByteArray("OK") << QByteArray("READ-ONLY")
                                             << QByteArray("Examine completed");
        QTest::newRow("tagged NO, lower case") << QByteArray("a2 no [AUTHENTICATIONFAILED] Authentication failed.\r\n")
                                               << tagged << QByteArray("a2") << QByteArray("NO")
                                               << QByteArray("AUTHENTICATIONFAILED")
                                               << QByteArray("Authentication failed.");
        QTest::newRow("nested brackets in code")
            << QByteArray("* OK [PERMANENTFLAGS (\\Seen \\*)] Limited\r\n") << untagged << QByteArray()
            << QByteArray("OK") << QByteArray("PERMANENTFLAGS (\\Seen \\*)") << QByteArray("Limited");
        QTest::newRow("greeting without code") << QByteArray("* OK Dovecot ready.\r\n") << untagged << QByteArray()
                                               << QByteArray("OK") << QByteArray() << QByteArray("Dovecot ready.");
        QTest::newRow("bye") << QByteArray("* BYE Logging out\r\n") << untagged << QByteArray() << QByteArray("BYE")
                             << QByteArray() << QByteArray("Logging out");
        QTest::newRow("tagged OK without text") << QByteArray("A3 OK\r\n") << tagged << QByteArray("A3")
                                                << QByteArray("OK") << QByteArray() << QByteArray();
        QTest::newRow("continuation") << QByteArray("+ Ready for literal data\r\n") << continuation << QByteArray()
                                      << QByteArray() << QByteArray() << QByteArray("Ready for literal data");
        QTest::newRow("bare continuation, bare LF") << QByteArray("+\n") << continuation << QByteArray()
                                                    << QByteArray() << QByteArray() << QByteArray();
    }

    void statusResponses()
    {
        QFETCH(QByteArray, wire);
        QFETCH(int, kind);
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, text);
        const ImapResponse response = parseImapResponse(wire);
        QCOMPARE(int(response.kind), kind);
        QCOMPARE(response.tag, tag);
        QCOMPARE(response.name, name);
        QCOMPARE(response.code, code);
        QCOMPARE(response.text, text);
    }

    void dataResponses()
    {
        const ImapResponse exists = parseImapResponse("* 23 EXISTS\r\n");
        QCOMPARE(exists.name, "EXISTS");
        QCOMPARE(exists.number, 23);

        const ImapResponse search = parseImapResponse("* SEARCH 2 84 882\r\n");
        QCOMPARE(search.values.size(), 3);
        QCOMPARE(search.values[2].number(), 882);
        QCOMPARE(parseImapResponse("* SEARCH\r\n").values.size(), 0);

        // Unknown responses never fail, even when their data is not IMAP grammar.
        const ImapResponse odd = parseImapResponse("* XUNKNOWN \"unterminated\r\n");
        QCOMPARE(odd.name, "XUNKNOWN");
        QVERIFY(odd.values.isEmpty());
    }

    void literalsAreFramedAndRead()
    {
        QCOMPARE(trailingLiteralSize("* 1 FETCH (BODY[] {12}\r\n"), 12);
        QCOMPARE(trailingLiteralSize("A1 LOGIN x {3+}\r\n"), 3);
        QCOMPARE(trailingLiteralSize("* LIST () \".\" \"{3}\"\r\n"), std::nullopt);
        QCOMPARE(trailingLiteralSize("* OK done}\r\n"), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(ImapSyntaxError, trailingLiteralSize("* 1 FETCH (BODY[] {999999999999}\r\n"));

        // A literal holds CRLF, parentheses and quotes as plain bytes.
        const QByteArray body = "Subject: x\r\n\r\n(\"{5}\r\n)";
        const ImapMessage message = fetched("* 7 FETCH (UID 42 BODY[] {" + QByteArray::number(body.size())
                                            + "}\r\n" + body + " FLAGS (\\Seen))\r\n");
        QCOMPARE(message.uid, 42);
        QCOMPARE(message.body, body);
        QCOMPARE(message.flags, QList<QByteArray>{"\\Seen"});

        const ImapResponse list = parseImapResponse("* LIST (\\HasNoChildren) \"/\" {6}\r\nA\"B)C\r\n");
        const auto mailbox = parseListResponse(list);
        QVERIFY(mailbox);
        QCOMPARE(mailbox->encodedName, "A\"B)C\r"); // six bytes: the literal counts, not the line
    }

    void quotedStringsAreUnescaped_data()
    {
        QTest::addColumn<QByteArray>("quoted");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("escaped quotes") << QByteArray("\"say \\\"hi\\\" (now)\"") << QByteArray("say \"hi\" (now)");
        QTest::newRow("escaped backslashes") << QByteArray("\"C:\\\\orders\\\\2024\"")
                                             << QByteArray("C:\\orders\\2024");
        QTest::newRow("backslash before the closing quote") << QByteArray("\"end\\\\\"") << QByteArray("end\\");
        QTest::newRow("empty") << QByteArray("\"\"") << QByteArray();
    }

    void quotedStringsAreUnescaped()
    {
        QFETCH(QByteArray, quoted);
        QFETCH(QByteArray, text);
        const ImapResponse response = parseImapResponse("* 1 FETCH (X " + quoted + " Y)\r\n");
        const QList<ImapValue> items = response.values.value(0).items;
        QCOMPARE(items.size(), 3);
        QVERIFY(items[1].isString());
        QCOMPARE(items[1].text, text);
        QVERIFY(items[2].isAtom("Y"));

        const auto mailbox = parseListResponse(parseImapResponse("* LIST () \"/\" " + quoted + "\r\n"));
        QVERIFY(mailbox);
        QCOMPARE(mailbox->encodedName, text);
    }

    void malformedResponsesAreRejected_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no line end") << QByteArray("* OK ready");
        QTest::newRow("untagged without space") << QByteArray("*OK\r\n");
        QTest::newRow("unknown tagged status") << QByteArray("A1 MAYBE fine\r\n");
        QTest::newRow("unclosed code") << QByteArray("* OK [ALERT text\r\n");
        QTest::newRow("unclosed list") << QByteArray("* 1 FETCH (UID 3\r\n");
        QTest::newRow("literal longer than data") << QByteArray("* 1 FETCH (BODY[] {20}\r\nshort)\r\n");
        QTest::newRow("unterminated quote") << QByteArray("* 1 FETCH (ENVELOPE (\"abc))\r\n");
        QTest::newRow("escaped closing quote") << QByteArray("* 1 FETCH (X \"abc\\\")\r\n");
        QTest::newRow("fetch without list") << QByteArray("* 1 FETCH UID 3\r\n");
        QTest::newRow("trailing bytes") << QByteArray("A1 OK done\r\nA2 OK\r\n");
        QTest::newRow("deep nesting") << QByteArray("* 1 FETCH " + QByteArray(200, '(') + QByteArray(200, ')') + "\r\n");
    }

    void malformedResponsesAreRejected()
    {
        QFETCH(QByteArray, wire);
        QVERIFY_THROWS_EXCEPTION(ImapSyntaxError, parseImapResponse(wire));
    }

    void literalsEndWithinTheResponse_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("fits");
        QTest::newRow("exactly what is left") << QByteArray("* 1 FETCH (BODY[] {5}\r\nshort)\r\n") << true;
        // Fewer bytes than the whole response, more than are left after the announcement.
        QTest::newRow("more than is left") << QByteArray("* 1 FETCH (BODY[] {20}\r\nshort)\r\n") << false;
        QTest::newRow("two bytes more than is left") << QByteArray("* 1 FETCH (BODY[] {10}\r\nshort)\r\n") << false;
        QTest::newRow("the whole response") << QByteArray("* 1 FETCH (BODY[] {31}\r\nshort)\r\n") << false;
        QTest::newRow("a second literal counts the first")
            << QByteArray("* 1 FETCH (BODY[1] {2}\r\nab BODY[2] {40}\r\ncd)\r\n") << false;
    }

    // A literal's size is bounded by the bytes after its announcement, not by
    // the response's size: it never reads past the response's end.
    void literalsEndWithinTheResponse()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, fits);
        const GuardedBytes guarded(wire);
        if (fits)
            QCOMPARE(parseImapResponse(guarded.view()).values.value(0).items.value(1).text, QByteArray("short"));
        else
            QVERIFY_THROWS_EXCEPTION(ImapSyntaxError, parseImapResponse(guarded.view()));
    }

    // Each value costs far more parsed than on the wire: a response holds a
    // million at most, at the top or nested, then it is refused as too large.
    void valuesAreCounted_data()
    {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("closing");
        QTest::addColumn<qint64>("framing"); // the values around the words
        QTest::newRow("search results") << QByteArray("* SEARCH") << QByteArray() << qint64(0);
        QTest::newRow("flags") << QByteArray("* 1 FETCH (FLAGS (") << QByteArray("))") << qint64(3);
    }

    void valuesAreCounted()
    {
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, closing);
        QFETCH(qint64, framing);
        const auto words = [&](qint64 count) {
            QByteArray wire = opening;
            wire.reserve(wire.size() + 2 * count + 8);
            for (qint64 i = 0; i < count; ++i)
                wire += " 7";
            return wire + closing + "\r\n";
        };
        QCOMPARE(parseImapResponse(words(maxImapValues - framing)).values.size(), framing == 0 ? maxImapValues : 1);
        try {
            parseImapResponse(words(maxImapValues - framing + 1));
            QFAIL("a response of too many values was read");
        } catch (const ImapSyntaxError &error) {
            QCOMPARE(error.message(), u"Ο διακομιστής email έστειλε υπερβολικά μεγάλη απάντηση."_s);
        }
    }

    void envelopeIsDecoded()
    {
        const ImapMessage message = fetched(
            "* 3 FETCH (UID 9 INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" ENVELOPE ("
            "\"Wed, 17 Jul 1996 02:23:25 -0700 (PDT)\" "
            "\"=?UTF-8?B?zqDOsc+BzrHOs86zzrXOu86vzrE=?= =?UTF-8?Q?_=CE=BD=CE=BF_5?=\" "
            "((\"=?ISO-8859-7?Q?=C3=E9=FE=F1=E3=EF=F2?=\" NIL \"giorgos\" \"example.gr\")) "
            "((NIL NIL \"sender\" \"example.gr\")) NIL "
            "((NIL NIL \"team\" NIL)(\"Ann\" NIL \"ann\" \"example.org\")(NIL NIL NIL NIL)) "
            "NIL NIL NIL \"<B27397-0100000@example.gr>\"))\r\n");
        QVERIFY(message.envelope);
        const ImapEnvelope &envelope = *message.envelope;
        QCOMPARE(envelope.date, QDateTime(QDate(1996, 7, 17), QTime(9, 23, 25), Qt::UTC));
        QCOMPARE(message.internalDate, QDateTime(QDate(1996, 7, 17), QTime(9, 44, 25), Qt::UTC));
        QCOMPARE(envelope.subject, u"Παραγγελία νο 5"_s);
        QCOMPARE(envelope.from.size(), 1);
        QCOMPARE(envelope.from[0].name, u"Γιώργος"_s);
        QCOMPARE(envelope.from[0].address(), u"giorgos@example.gr"_s);
        QCOMPARE(envelope.replyTo.size(), 0);
        // The group markers of "team: Ann <ann@example.org>;" are not addresses.
        QCOMPARE(envelope.to.size(), 1);
        QCOMPARE(envelope.to[0].address(), u"ann@example.org"_s);
        QCOMPARE(envelope.messageId, "<B27397-0100000@example.gr>");

        const ImapMessage bare = fetched("* 4 FETCH (UID 10 ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL))\r\n");
        QVERIFY(bare.envelope);
        QVERIFY(!bare.envelope->date.isValid());
        QVERIFY(bare.envelope->subject.isEmpty());
        QVERIFY(bare.envelope->from.isEmpty());
    }

    void bodyStructureShowsAttachments_data()
    {
        QTest::addColumn<QByteArray>("structure");
        QTest::addColumn<bool>("attachment");
        QTest::addColumn<QByteArray>("topType");

        QTest::newRow("plain text") << QByteArray("(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\") NIL NIL \"8BIT\" 12 1 NIL NIL NIL NIL)")
                                    << false << QByteArray("text/plain");
        QTest::newRow("mixed with attachment")
            << QByteArray("((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 5 1 NIL NIL NIL NIL)"
                          "(\"application\" \"vnd.openxmlformats-officedocument.spreadsheetml.sheet\" (\"name\" \"a.xlsx\") NIL NIL \"base64\" 1000 NIL "
                          "(\"ATTACHMENT\" (\"filename\" \"a.xlsx\")) NIL NIL) \"mixed\" (\"boundary\" \"b\") NIL NIL NIL)")
            << true << QByteArray("multipart/mixed");
        QTest::newRow("inline image only")
            << QByteArray("((\"text\" \"html\" NIL NIL NIL \"7bit\" 5 1 NIL NIL NIL NIL)"
                          "(\"image\" \"png\" NIL \"<c1>\" NIL \"base64\" 10 NIL (\"inline\" NIL) NIL NIL) \"related\")")
            << false << QByteArray("multipart/related");
        QTest::newRow("attachment inside a forwarded message")
            << QByteArray("((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 300 "
                          "(NIL \"Fwd\" NIL NIL NIL NIL NIL NIL NIL NIL) "
                          "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"application\" \"pdf\" NIL NIL NIL \"base64\" 9 NIL (\"attachment\" NIL) NIL) \"mixed\") "
                          "12) \"mixed\")")
            << true << QByteArray("multipart/mixed");
        QTest::newRow("non-extensible BODY form") << QByteArray("(\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)") << false
                                                 << QByteArray("text/plain");
    }

    void bodyStructureShowsAttachments()
    {
        QFETCH(QByteArray, structure);
        QFETCH(bool, attachment);
        QFETCH(QByteArray, topType);
        const ImapMessage message = fetched("* 1 FETCH (UID 1 BODYSTRUCTURE " + structure + ")\r\n");
        QVERIFY(message.bodyStructure);
        QCOMPARE(message.bodyStructure->containsDisposition("attachment"), attachment);
        QCOMPARE(QByteArray(message.bodyStructure->type + '/' + message.bodyStructure->subtype), topType);
    }

    void searchResults_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::newRow("SEARCH") << QByteArray("* SEARCH 2 84 882\r\n") << QList<qint64>{2, 84, 882};
        QTest::newRow("SEARCH without matches") << QByteArray("* SEARCH\r\n") << QList<qint64>{};
        QTest::newRow("ESEARCH ranges and single numbers")
            << QByteArray("* ESEARCH (TAG \"A0004\") UID ALL 3:5,9,12:11\r\n") << QList<qint64>{3, 4, 5, 9, 11, 12};
        QTest::newRow("ESEARCH with other results, lower case")
            << QByteArray("* ESEARCH (TAG \"A5\") UID min 3 all 3,7 COUNT 2\r\n") << QList<qint64>{3, 7};
        QTest::newRow("ESEARCH without matches") << QByteArray("* ESEARCH (TAG \"A0004\") UID\r\n") << QList<qint64>{};
        QTest::newRow("another response") << QByteArray("* 3 EXISTS\r\n") << QList<qint64>{};
    }

    void searchResults()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QList<qint64>, numbers);
        QList<qint64> found{1};
        appendSearchResults(parseImapResponse(wire), found);
        QCOMPARE(found, QList<qint64>{1} + numbers);
    }

    void unreadableSearchSetsAreRejected_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("open range") << QByteArray("4:");
        QTest::newRow("star") << QByteArray("1:*");
        QTest::newRow("empty member") << QByteArray("1,,2");
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296");
        QTest::newRow("more numbers than any mailbox") << QByteArray("1:4294967295");
    }

    void unreadableSearchSetsAreRejected()
    {
        QFETCH(QByteArray, set);
        QList<qint64> found;
        QVERIFY_THROWS_EXCEPTION(ImapSyntaxError,
                                 appendSearchResults(parseImapResponse("* ESEARCH UID ALL " + set + "\r\n"), found));
    }

    void listResponses()
    {
        const auto greek = parseListResponse(parseImapResponse(
            "* LIST (\\HasNoChildren) \".\" \"&A6ADsQPBA7EDswOzA7UDuwOvA7UDwg-\"\r\n"));
        QVERIFY(greek);
        QCOMPARE(greek->path, u"Παραγγελίες"_s);
        QCOMPARE(greek->delimiter, '.');
        QVERIFY(greek->isSelectable());

        const auto parent = parseListResponse(parseImapResponse("* LIST (\\NoSelect \\HasChildren) NIL Parent\r\n"));
        QVERIFY(parent);
        QCOMPARE(parent->delimiter, '\0');
        QVERIFY(!parent->isSelectable());
        QVERIFY(!parseListResponse(parseImapResponse("* LIST (\\HasNoChildren) \".\"\r\n")));
    }
};

TESSARO_TEST_GUILESS_MAIN(TestImapResponse)
#include "test_imap_response.moc"
