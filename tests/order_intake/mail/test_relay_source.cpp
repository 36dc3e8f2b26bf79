// The messaging relay source against a stand-in relay: the poll and media
// requests, the headers made of relay messages, reading from the cache, and
// the relay's failures.
#include "order_intake/mail/relay_source.h"
#include "tests/order_intake/mail/recording_attachments.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

const QString wrongKey = u"Λάθος κλειδί για την υπηρεσία Viber/WhatsApp (Ρυθμίσεις)."_s;
const QString noAnswer = u"Η υπηρεσία Viber/WhatsApp δεν απαντά (internet;)."_s;
const QString unreadable = u"Η υπηρεσία Viber/WhatsApp έδωσε απάντηση που δεν διαβάζεται."_s;

// Long enough for any answer on a loaded machine; the time-out cases use their own.
constexpr std::chrono::milliseconds answerDeadline = std::chrono::seconds(20);
constexpr std::chrono::milliseconds shortDeadline = std::chrono::milliseconds(300);

// 2025-06-02 09:15:59.500 UTC and later moments.
constexpr qint64 baseTime = 1748855759500;

HttpStandIn::Reply pollAnswer(const QJsonArray &messages)
{
    return HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"messages"_s, messages}}));
}


} // namespace

Q_DECLARE_METATYPE(HttpStandIn::Reply)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class RelaySourceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HttpStandIn> m_relay;
    RecordingAttachments::Added m_added;

    std::unique_ptr<MessagesSource> source(const QString &suffix = {})
    {
        return std::make_unique<MessagesSource>(m_relay->url().toString() + suffix, u"s3cret&key"_s,
                                                RecordingAttachments::factory(&m_added), answerDeadline);
    }

    const MailHeader &headerWithId(const QList<MailHeader> &headers, const QString &id)
    {
        const auto found = std::find_if(headers.begin(), headers.end(), [&](const MailHeader &h) { return h.id == id; });
        if (found == headers.end())
            qFatal("no header with that id");
        return *found;
    }

private Q_SLOTS:
    void init()
    {
        m_added.clear();
        m_relay = std::make_unique<HttpStandIn>();
    }

    void listsRelayMessagesNewestFirst()
    {
        const QString longLine = QString(120, u'Α');
        m_relay->on("GET", "/poll",
                   pollAnswer(QJsonArray{
                       QJsonObject{{u"id"_s, u"t1"_s}, {u"text"_s, u"\n  \n  2 κιβ. φέτα  \nκαι λάδι"_s},
                                   {u"date"_s, double(baseTime)}, {u"from"_s, u"+306900000001"_s},
                                   {u"name"_s, u"Γιώργος"_s}, {u"source"_s, u"viber"_s}},
                       QJsonObject{{u"id"_s, 4711}, {u"date"_s, double(baseTime + 3600'000)},
                                   {u"from"_s, u"+306900000002"_s}, {u"name"_s, u""_s}, {u"source"_s, u"whatsapp"_s},
                                   {u"media"_s, true}, {u"file"_s, u"order.pdf"_s}},
                       QJsonObject{{u"id"_s, u"p1"_s}, {u"date"_s, double(baseTime + 60'000)},
                                   {u"source"_s, u"telegram"_s}, {u"media"_s, true}},
                       QJsonObject{{u"id"_s, u"long"_s}, {u"text"_s, longLine}, {u"date"_s, double(baseTime - 60'000)},
                                   {u"source"_s, u"viber"_s}, {u"from"_s, u"anna"_s}},
                   }));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QList<MailHeader> headers = syncAwait(source(u"///"_s)->list(2));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const QList<HttpStandIn::Request> polls = m_relay->requestsTo("GET", "/poll");
        QCOMPARE(polls.size(), 1);
        QCOMPARE(polls[0].target.left(polls[0].target.indexOf('&', 11)), QByteArray("/poll?key=s3cret%26key"));
        const qint64 since = polls[0].query.queryItemValue(u"since"_s).toLongLong();
        QVERIFY(since >= before - 2 * 86'400'000 && since <= after - 2 * 86'400'000);

        QCOMPARE(headers.size(), 4);
        QStringList order;
        for (const MailHeader &header : headers)
            order.append(header.id);
        QCOMPARE(order, (QStringList{u"4711"_s, u"p1"_s, u"t1"_s, u"long"_s}));

        const MailHeader &text = headerWithId(headers, u"t1"_s);
        QCOMPARE(text.subject, u"2 κιβ. φέτα"_s);
        QCOMPARE(text.name, u"Viber: Γιώργος"_s);
        QCOMPARE(text.from, u"+306900000001"_s);
        QCOMPARE(text.date, QDateTime::fromMSecsSinceEpoch(baseTime - 59'500));
        QCOMPARE(text.date.timeSpec(), Qt::LocalTime);
        QVERIFY(!text.hasAttachments);

        const MailHeader &photo = headerWithId(headers, u"4711"_s);
        QCOMPARE(photo.subject, u"order.pdf"_s);
        QCOMPARE(photo.name, u"WhatsApp: +306900000002"_s);
        QVERIFY(photo.hasAttachments);

        const MailHeader &unnamed = headerWithId(headers, u"p1"_s);
        QCOMPARE(unnamed.subject, u"(φωτογραφία)"_s);
        QCOMPARE(unnamed.name, u": "_s);
        QCOMPARE(unnamed.from, QString());

        QCOMPARE(headerWithId(headers, u"long"_s).subject, longLine.left(80));
    }

    void readsListedMessagesFromTheCache()
    {
        m_relay->on("GET", "/poll",
                   pollAnswer(QJsonArray{
                       QJsonObject{{u"id"_s, u"t1"_s}, {u"text"_s, u"Καλημέρα\n2 κιβ. φέτα\n"_s},
                                   {u"date"_s, double(baseTime)}, {u"from"_s, u"+306900000001"_s},
                                   {u"name"_s, u"Γιώργος"_s}, {u"source"_s, u"viber"_s}},
                       QJsonObject{{u"id"_s, 4711}, {u"date"_s, double(baseTime)}, {u"from"_s, u"+30690"_s},
                                   {u"source"_s, u"whatsapp"_s}, {u"media"_s, true}, {u"file"_s, u"order.pdf"_s}},
                       QJsonObject{{u"id"_s, u"a/b?c"_s}, {u"text"_s, u"φωτό"_s}, {u"date"_s, double(baseTime)},
                                   {u"source"_s, u"viber"_s}, {u"media"_s, true}},
                   }));
        m_relay->on("GET", "/media/4711", HttpStandIn::Reply::text(200, "PDF-BYTES"));
        m_relay->on("GET", "/media/a%2Fb%3Fc", HttpStandIn::Reply::text(200, "JPEG"));
        const auto relay = source();
        syncAwait(relay->list(1));

        const MailRead text = syncAwait(relay->read(u"t1"_s));
        QCOMPARE(text.from, u"+306900000001"_s);
        QCOMPARE(text.name, u"Γιώργος"_s);
        QCOMPARE(text.subject, u"Viber: Γιώργος"_s);
        QCOMPARE(text.content, u"Καλημέρα\n2 κιβ. φέτα\n"_s);
        QCOMPARE(text.lines, (QStringList{u"Καλημέρα"_s, u"2 κιβ. φέτα"_s}));
        QVERIFY(m_added.isEmpty());

        const MailRead photo = syncAwait(relay->read(u"4711"_s));
        QCOMPARE(photo.name, QString());
        QCOMPARE(photo.subject, u"WhatsApp: +30690"_s);
        QCOMPARE(photo.lines, QStringList{u"order.pdf: PDF-BYTES"_s});
        const QList<HttpStandIn::Request> media = m_relay->requestsTo("GET", "/media/4711");
        QCOMPARE(media.size(), 1);
        QCOMPARE(media[0].target, QByteArray("/media/4711?key=s3cret%26key"));

        const MailRead odd = syncAwait(relay->read(u"a/b?c"_s));
        QCOMPARE(odd.lines, (QStringList{u"φωτό"_s, u"file: JPEG"_s}));
        QCOMPARE(m_added.size(), 2);
        QCOMPARE(m_added[1].first, std::optional<QString>(u"file"_s));
    }

    void collectorNotesAreKept()
    {
        m_relay->on("GET", "/poll",
                   pollAnswer(QJsonArray{QJsonObject{{u"id"_s, u"r"_s}, {u"date"_s, double(baseTime)},
                                                     {u"source"_s, u"viber"_s}, {u"media"_s, true},
                                                     {u"file"_s, u"refused.pdf"_s}}}));
        m_relay->on("GET", "/media/r", HttpStandIn::Reply::text(200, "x"));
        const auto relay = source();
        syncAwait(relay->list(1));
        const MailRead read = syncAwait(relay->read(u"r"_s));
        QVERIFY(read.lines.isEmpty());
        QCOMPARE(read.notes, QStringList{u"refused.pdf: not read"_s});
    }

    void readingAnUnlistedIdFails()
    {
        const auto relay = source();
        const QString failure = failureOf(relay->read(u"nope"_s));
        QCOMPARE(failure, u"Το μήνυμα Viber/WhatsApp δεν βρέθηκε. Ανανεώστε τη λίστα μηνυμάτων."_s);
        QVERIFY(m_relay->requests().isEmpty());
    }

    void mediaFailureFailsTheRead()
    {
        m_relay->on("GET", "/poll",
                   pollAnswer(QJsonArray{QJsonObject{{u"id"_s, u"m"_s}, {u"date"_s, double(baseTime)},
                                                     {u"source"_s, u"viber"_s}, {u"media"_s, true}}}));
        m_relay->on("GET", "/media/m", HttpStandIn::Reply::text(404, "gone"));
        const auto relay = source();
        syncAwait(relay->list(1));
        QCOMPARE(failureOf(relay->read(u"m"_s)),
                 u"Viber/WhatsApp: σφάλμα 404"_s);
    }

    void listFailures_data()
    {
        QTest::addColumn<HttpStandIn::Reply>("reply");
        QTest::addColumn<std::chrono::milliseconds>("deadline");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong key") << HttpStandIn::Reply::text(403, "forbidden") << answerDeadline << wrongKey;
        QTest::newRow("server error") << HttpStandIn::Reply::text(502, "") << answerDeadline
                                      << u"Viber/WhatsApp: σφάλμα 502"_s;
        QTest::newRow("time-out") << HttpStandIn::Reply::silence() << shortDeadline << noAnswer;
        QTest::newRow("an answer that trickles past the time-out")
            << HttpStandIn::Reply::trickle(R"({"messages":[]})", 50) << shortDeadline << noAnswer;
        QTest::newRow("not json") << HttpStandIn::Reply::text(200, "<html>") << answerDeadline << unreadable;
        QTest::newRow("not an object") << HttpStandIn::Reply::text(200, "[]") << answerDeadline << unreadable;
        QTest::newRow("date missing") << pollAnswer(QJsonArray{QJsonObject{{u"id"_s, u"x"_s}, {u"text"_s, u"a"_s}}})
                                      << answerDeadline << unreadable;
        QTest::newRow("date as text")
            << pollAnswer(QJsonArray{QJsonObject{{u"id"_s, u"x"_s}, {u"date"_s, u"1748855759500"_s}}})
            << answerDeadline << unreadable;
    }

    void listFailures()
    {
        QFETCH(HttpStandIn::Reply, reply);
        QFETCH(std::chrono::milliseconds, deadline);
        QFETCH(QString, message);
        HttpStandIn relay;
        relay.on("GET", "/poll", reply);
        MessagesSource source(relay.url().toString(), u"k"_s, RecordingAttachments::factory(&m_added), deadline);
        QCOMPARE(failureOf(source.list(1), test_support::timeOutEndsWithin), message);
    }

    void emptyPollListsNothing()
    {
        m_relay->on("GET", "/poll", HttpStandIn::Reply::json(QJsonDocument(QJsonObject{})));
        QVERIFY(syncAwait(source()->list(1)).isEmpty());
    }

    void unusableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain http elsewhere")
            << u"http://relay.example.com"_s
            << u"Η διεύθυνση της υπηρεσίας Viber/WhatsApp πρέπει να αρχίζει με https://."_s;
        QTest::newRow("closed port") << u"http://127.0.0.1:"_s + QString::number(test_support::closedPort)
                                     << noAnswer;
        QTest::newRow("not an address") << u"relay"_s << noAnswer;
    }

    void unusableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        MessagesSource source(address, u"k"_s, RecordingAttachments::factory(&m_added), shortDeadline);
        QCOMPARE(failureOf(source.list(1), test_support::timeOutEndsWithin), message);
    }

    void labelNamesTheServices()
    {
        QCOMPARE(createMessages(u"https://relay.example.com/"_s, u"k"_s, RecordingAttachments::factory(&m_added))->label(),
                 u"Viber / WhatsApp"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(RelaySourceTest)
#include "test_relay_source.moc"
