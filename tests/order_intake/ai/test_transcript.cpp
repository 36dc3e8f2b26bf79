#include "order_intake/ai/transcript.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace test_support;
using namespace Qt::StringLiterals;
using Reply = HttpStandIn::Reply;

namespace {

const QString key = u"sk-test-123"_s;
const QString answerText = u"ΠΕΛΑΤΗΣ: Καφέ Λιμάνι\n- 2 κιβ MIXER\n* 1 τεμ ΜΑΣΤΙΧΑ"_s;

Reply json(const QJsonObject &object)
{
    return Reply::json(QJsonDocument(object));
}

Reply chatAnswer(const QString &content)
{
    return json({{u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, content}}}, {u"done"_s, true}});
}

// The member of a request body at the path; numbers index arrays.
QJsonValue at(QJsonValue value, const QStringList &path)
{
    for (const QString &step : path) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        value = isIndex ? value.toArray().at(index) : value.toObject().value(step);
    }
    return value;
}

QStringList path(const QString &text)
{
    return text.split(u'/');
}

} // namespace

class TranscriptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ocrHints_data()
    {
        QTest::addColumn<QStringList>("products");
        QTest::addColumn<QList<std::pair<QString, QString>>>("fixes");
        QTest::addColumn<QString>("hints");
        const QString productsHead = u"\nProducts this company often orders (use the exact spelling ONLY when a "
                                     u"handwritten word clearly is one of them; never add products that are not "
                                     u"written):\n"_s;
        const QString fixesHead = u"\nPast reading mistakes on this company's orders and what was actually meant "
                                  u"(learn the handwriting):\n"_s;
        const QList<std::pair<QString, QString>> fixes{{u"ΜΥΘΩΣ"_s, u"ΜΠΥΡΑ ΜΥΘΟΣ 500ML"_s},
                                                       {u"2 κ fanta"_s, u"FANTA ΠΟΡΤΟΚΑΛΙ"_s}};
        const QString fixLines = u"\"ΜΥΘΩΣ\" → ΜΠΥΡΑ ΜΥΘΟΣ 500ML\n\"2 κ fanta\" → FANTA ΠΟΡΤΟΚΑΛΙ"_s;
        QTest::newRow("nothing") << QStringList() << QList<std::pair<QString, QString>>() << QString();
        QTest::newRow("products") << QStringList{u"ΟΥΖΟ"_s, u"ΝΕΡΟ"_s} << QList<std::pair<QString, QString>>()
                                  << QString(productsHead + u"ΟΥΖΟ\nΝΕΡΟ"_s);
        QTest::newRow("fixes") << QStringList() << fixes << QString(fixesHead + fixLines);
        QTest::newRow("both") << QStringList{u"ΟΥΖΟ"_s} << fixes
                              << QString(productsHead + u"ΟΥΖΟ"_s + fixesHead + fixLines);
    }

    void ocrHints()
    {
        QFETCH(QStringList, products);
        using Fixes = QList<std::pair<QString, QString>>;
        QFETCH(Fixes, fixes);
        QFETCH(QString, hints);
        QCOMPARE(order_intake::ocrHints(products, fixes), hints);
    }

    void parseTranscript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("customer, marks, fence, blank")
            << u"ΠΕΛΑΤΗΣ: Καφέ Λιμάνι: Πειραιάς\n- 2 κιβ MIXER\n```\n* 1 τεμ ΜΑΣΤΙΧΑ *\n"_s
            << u"Καφέ Λιμάνι: Πειραιάς"_s << QStringList{u"2 κιβ MIXER"_s, u"1 τεμ ΜΑΣΤΙΧΑ"_s};
        QTest::newRow("no customer line") << u"2 κιβ MIXER\n6 φ ΜΑΣΤΙΧΑ ΧΙΟΥ"_s << QString()
                                          << QStringList{u"2 κιβ MIXER"_s, u"6 φ ΜΑΣΤΙΧΑ ΧΙΟΥ"_s};
        QTest::newRow("customer in lower case, the last one wins")
            << u"πελατης: Α\n3 τεμ ΝΕΡΟ\nΠελατης:  Β  "_s << u"Β"_s << QStringList{u"3 τεμ ΝΕΡΟ"_s};
        // Upper case keeps accents: "Πελάτης" is not the customer mark.
        QTest::newRow("accented mark is a line") << u"Πελάτης: Α"_s << QString() << QStringList{u"Πελάτης: Α"_s};
        QTest::newRow("runs of marks and inner dashes") << u"  •-* 12 κιβ COCA-COLA 330ml -**  \r"_s << QString()
                                                        << QStringList{u"12 κιβ COCA-COLA 330ml"_s};
        QTest::newRow("fenced block with a language") << u"```text\n1 κιβ ΟΥΖΟ\n```"_s << QString()
                                                      << QStringList{u"1 κιβ ΟΥΖΟ"_s};
        QTest::newRow("only marks") << u"---\n•\n"_s << QString() << QStringList();
    }

    void parseTranscript()
    {
        QFETCH(QString, text);
        QFETCH(QString, customer);
        QFETCH(QStringList, lines);
        const Transcription transcript = order_intake::parseTranscript(text);
        QCOMPARE(transcript.customer, customer);
        QCOMPARE(transcript.lines, lines);
    }

    void promptIsElevenLinesWithTheDittoRule()
    {
        const QStringList lines = transcriptionPrompt().split(u'\n');
        QCOMPARE(lines.size(), 11);
        QVERIFY(lines[2].endsWith(u"ΠΕΛΑΤΗΣ: <name>"_s));
        QVERIFY(lines[10].contains(u"ditto mark (-\"-, -||-) repeats the unit of the line above."_s));
    }

    void cloudTranscription_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("isPdf");
        QTest::addColumn<QString>("systemAt"); // where the prompt is in the request body
        QTest::addColumn<QString>("textAt");   // where the request's words are
        const Reply claude = json({{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, answerText}}}}});
        const Reply gemini = json({{u"candidates"_s, QJsonArray{QJsonObject{
            {u"content"_s, QJsonObject{{u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, answerText}}}}}}}}}});
        const Reply openAi = json({{u"choices"_s, QJsonArray{QJsonObject{
            {u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, answerText}}}}}}});
        QTest::newRow("claude") << u"claude"_s << QByteArray("/v1/messages") << claude << false << u"system"_s
                                << u"messages/0/content/1/text"_s;
        QTest::newRow("gemini") << u"gemini"_s << QByteArray("/v1beta/models/gemini-2.5-pro:generateContent")
                                << gemini << true << u"systemInstruction/parts/0/text"_s
                                << u"contents/0/parts/1/text"_s;
        QTest::newRow("openai") << u"openai"_s << QByteArray("/v1/chat/completions") << openAi << false
                                << u"messages/0/content"_s << u"messages/1/content/0/text"_s;
    }

    void cloudTranscription()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, route);
        QFETCH(Reply, reply);
        QFETCH(bool, isPdf);
        QFETCH(QString, systemAt);
        QFETCH(QString, textAt);
        HttpStandIn server;
        server.on("POST", route, reply);
        const platform::ai::CloudAi cloud(platform::ai::CloudEndpoints{server.url(), server.url(), server.url()});
        const Transcription transcript =
            syncAwait(cloudTranscribe(cloud, provider, key, u"gemini-2.5-pro"_s, "picture", isPdf));
        QCOMPARE(transcript.customer, u"Καφέ Λιμάνι"_s);
        QCOMPARE(transcript.lines, (QStringList{u"2 κιβ MIXER"_s, u"1 τεμ ΜΑΣΤΙΧΑ"_s}));

        QCOMPARE(server.requests().size(), 1);
        const QJsonValue body = QJsonDocument::fromJson(server.requests().first().body).object();
        QCOMPARE(at(body, path(systemAt)).toString(), transcriptionPrompt());
        QCOMPARE(at(body, path(textAt)).toString(), u"Transcribe this order."_s);
    }

    void cloudPdfIsAnOrder()
    {
        HttpStandIn server;
        server.on("POST", "/v1/chat/completions",
                  json({{u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, QJsonObject{{u"content"_s, u""_s}}}}}}}));
        const platform::ai::CloudAi cloud(platform::ai::CloudEndpoints{server.url(), server.url(), server.url()});
        QCOMPARE(syncAwait(cloudTranscribe(cloud, u"openai"_s, key, u"gpt-5"_s, "%PDF", true)), Transcription());
        const QJsonValue body = QJsonDocument::fromJson(server.requests().first().body).object();
        QCOMPARE(at(body, path(u"messages/1/content/1/file/filename"_s)).toString(), u"order.pdf"_s);
    }

    void localTranscriptionJoinsThePages()
    {
        HttpStandIn server;
        const QStringList answers{u"- 2 κιβ MIXER\n1 τεμ ΟΥΖΟ"_s, u"ΠΕΛΑΤΗΣ: Καφέ Λιμάνι\n* 6 φ ΜΑΣΤΙΧΑ"_s,
                                  u"ΠΕΛΑΤΗΣ: Άλλος\n3 τεμ ΝΕΡΟ"_s};
        int page = 0;
        server.on("POST", "/api/chat",
                  [&page, &answers](const HttpStandIn::Request &) { return chatAnswer(answers.value(page++)); });
        platform::ai::LocalAiOptions options;
        options.address = server.url();
        const QString hints = u"\nProducts this company often orders:\nΟΥΖΟ"_s;
        const Transcription transcript = syncAwait(
            localTranscribe(platform::ai::LocalAi(options), {"one", "two", "three"}, hints, u"qwen2.5vl:7b"_s));
        QCOMPARE(transcript.customer, u"Καφέ Λιμάνι"_s);
        QCOMPARE(transcript.lines,
                 (QStringList{u"2 κιβ MIXER"_s, u"1 τεμ ΟΥΖΟ"_s, u"6 φ ΜΑΣΤΙΧΑ"_s, u"3 τεμ ΝΕΡΟ"_s}));

        QCOMPARE(server.requests().size(), 3);
        for (const HttpStandIn::Request &request : server.requests()) {
            const QJsonValue body = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(at(body, path(u"messages/0/content"_s)).toString(), QString(transcriptionPrompt() + hints));
            QCOMPARE(at(body, path(u"messages/1/content"_s)).toString(), u"Transcribe this order."_s);
        }
    }
};

TESSARO_TEST_GUILESS_MAIN(TranscriptTest)
#include "test_transcript.moc"
