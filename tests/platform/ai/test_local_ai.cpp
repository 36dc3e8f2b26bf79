#include "platform/ai/ai_errors.h"
#include "platform/ai/local_ai.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace platform::ai;
using namespace test_support;
using namespace Qt::StringLiterals;
using Reply = HttpStandIn::Reply;

namespace {

const QString notRunning =
    u"Το τοπικό AI (Ollama) δεν τρέχει. Ανοίξτε το Ollama ή εγκαταστήστε το από https://ollama.com."_s;

Reply json(const QJsonObject &object, int status = 200)
{
    return Reply::json(QJsonDocument(object), status);
}

Reply tags(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{u"name"_s, name}, {u"size"_s, 1000}});
    return json({{u"models"_s, models}});
}

Reply chatAnswer(const QString &content)
{
    return json({{u"model"_s, u"m"_s},
                 {u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, content}}},
                 {u"done"_s, true}});
}

// One NDJSON line of a streamed chat.
QByteArray streamLine(const QJsonObject &message, bool done = false)
{
    return QJsonDocument(QJsonObject{{u"model"_s, u"m"_s}, {u"message"_s, message}, {u"done"_s, done}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

QByteArray contentLine(const QString &content)
{
    return streamLine({{u"role"_s, u"assistant"_s}, {u"content"_s, content}});
}

QJsonObject bodyOf(const HttpStandIn::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

const QJsonObject chatBody{{u"model"_s, u"qwen3:8b"_s},
                           {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, u"Γεια"_s}}}}};

} // namespace

class LocalAiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpStandIn> m_server;
    int m_starts = 0;

    LocalAiOptions options() const
    {
        LocalAiOptions options;
        options.address = m_server->url();
        return options;
    }

    // The server stops listening; the start hook makes it listen again on the same port.
    ServerStarter stopServer(bool startWorks)
    {
        const quint16 port = m_server->serverPort();
        m_server->close();
        return [this, port, startWorks]() -> QCoro::Task<bool> {
            ++m_starts;
            if (startWorks)
                m_server->listen(QHostAddress::LocalHost, port);
            co_return true;
        };
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<HttpStandIn>();
        m_starts = 0;
    }
    void cleanup() { m_server.reset(); }

    void pickVisionModel_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("model");
        QTest::newRow("none") << QStringList() << u"qwen2.5vl:7b"_s;
        QTest::newRow("other tag is not the model") << QStringList{u"qwen2.5vl:latest"_s} << u"qwen2.5vl:7b"_s;
        QTest::newRow("second choice") << QStringList{u"llama3:8b"_s, u"qwen3-vl:8b-instruct"_s}
                                       << u"qwen3-vl:8b-instruct"_s;
        QTest::newRow("name with :latest") << QStringList{u"qwen3-vl:8b-instruct:latest"_s}
                                           << u"qwen3-vl:8b-instruct"_s;
        QTest::newRow("both: the preferred") << QStringList{u"qwen3-vl:8b-instruct"_s, u"qwen2.5vl:7b"_s}
                                             << u"qwen2.5vl:7b"_s;
    }

    void pickVisionModel()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, model);
        QCOMPARE(platform::ai::pickVisionModel(installed), model);
    }

    void status_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("models");
        QTest::newRow("models") << tags({u"qwen3:8b"_s, u"qwen2.5vl:7b"_s}) << true
                                << QStringList{u"qwen3:8b"_s, u"qwen2.5vl:7b"_s};
        QTest::newRow("status not looked at") << json({{u"models"_s, QJsonArray()}}, 500) << true << QStringList();
        QTest::newRow("not json") << Reply::text(200, "Ollama is running") << false << QStringList();
    }

    void status()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, running);
        QFETCH(QStringList, models);
        m_server->on("GET", "/api/tags", reply);
        const LocalStatus status = syncAwait(LocalAi(options()).ollamaStatus());
        QCOMPARE(status.running, running);
        QCOMPARE(status.models, models);
    }

    void statusOfAStoppedOrSilentServer()
    {
        m_server->on("GET", "/api/tags", Reply::silence());
        LocalAiOptions silent = options();
        silent.statusTimeout = std::chrono::milliseconds(300);
        QVERIFY(!syncAwait(LocalAi(silent).ollamaStatus(), timeOutEndsWithin).running);

        const ServerStarter start = stopServer(true);
        const LocalStatus stopped = syncAwait(LocalAi(options()).ollamaStatus());
        QVERIFY(!stopped.running);
        QVERIFY(stopped.models.isEmpty());
        QCOMPARE(m_starts, 0); // the status never starts the server
    }

    void nothingLeavesTheMachine()
    {
        LocalAiOptions remote;
        remote.address = QUrl(u"http://ollama.example.com:11434"_s);
        QVERIFY(!syncAwait(LocalAi(remote).ollamaStatus()).running);
        QCOMPARE(failureOf(LocalAi(remote).ollamaChat(chatBody)), notRunning);
    }

    void missing_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("nothing installed") << QStringList() << QStringList{u"qwen2.5vl:7b"_s, u"qwen3:8b"_s};
        QTest::newRow("assistant only") << QStringList{u"qwen3:8b"_s} << QStringList{u"qwen2.5vl:7b"_s};
        QTest::newRow("other vision model") << QStringList{u"qwen3-vl:8b-instruct"_s, u"qwen3:8b:latest"_s}
                                            << QStringList();
        QTest::newRow("wrong tag") << QStringList{u"qwen2.5vl:latest"_s, u"qwen3:4b"_s}
                                   << QStringList{u"qwen2.5vl:7b"_s, u"qwen3:8b"_s};
    }

    void missing()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, missing);
        m_server->on("GET", "/api/tags", tags(installed));
        QCOMPARE(syncAwait(LocalAi(options()).ollamaMissing()), missing);
    }

    void missingStartsTheServerOnce_data()
    {
        QTest::addColumn<bool>("withHook");
        QTest::addColumn<bool>("startWorks");
        QTest::newRow("no hook") << false << false;
        QTest::newRow("start fails") << true << false;
        QTest::newRow("start works") << true << true;
    }

    void missingStartsTheServerOnce()
    {
        QFETCH(bool, withHook);
        QFETCH(bool, startWorks);
        m_server->on("GET", "/api/tags", tags({u"qwen2.5vl:7b"_s}));
        LocalAiOptions stopped = options();
        const ServerStarter start = stopServer(startWorks);
        if (withHook)
            stopped.start = start;
        const LocalAi local(stopped);
        if (startWorks) {
            QCOMPARE(syncAwait(local.ollamaMissing()), QStringList{u"qwen3:8b"_s});
        } else {
            QCOMPARE(failureOf(local.ollamaMissing()),
                     u"Το τοπικό AI (Ollama) δεν τρέχει ή δεν είναι εγκατεστημένο (https://ollama.com)."_s);
        }
        QCOMPARE(m_starts, withHook ? 1 : 0);
    }

    void warmUpLoadsTheModel()
    {
        m_server->on("POST", "/api/generate", json({{u"done"_s, true}}));
        syncAwait(LocalAi(options()).warmUp(u"qwen2.5vl:7b"_s));
        const QList<HttpStandIn::Request> requests = m_server->requestsTo("POST", "/api/generate");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));
        QCOMPARE(bodyOf(requests[0]),
                 (QJsonObject{{u"model"_s, u"qwen2.5vl:7b"_s}, {u"keep_alive"_s, u"30m"_s}}));

        // Failures are silent, and the server is not started.
        LocalAiOptions stopped = options();
        stopped.start = stopServer(true);
        syncAwait(LocalAi(stopped).warmUp(u"qwen2.5vl:7b"_s));
        QCOMPARE(m_starts, 0);
    }

    void chat()
    {
        m_server->on("POST", "/api/chat", chatAnswer(u"Καλημέρα"_s));
        const QJsonObject reply = syncAwait(LocalAi(options()).ollamaChat(chatBody));
        QCOMPARE(reply.value(u"message"_s).toObject().value(u"content"_s).toString(), u"Καλημέρα"_s);
        const HttpStandIn::Request request = m_server->requests().first();
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QCOMPARE(bodyOf(request), chatBody);
    }

    void chatOfAStoppedServer_data()
    {
        QTest::addColumn<bool>("withHook");
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no hook") << false << false << notRunning;
        QTest::newRow("started, retry works") << true << true << QString();
        QTest::newRow("started, retry fails") << true << false << u"Το τοπικό AI (Ollama) δεν απαντάει."_s;
    }

    void chatOfAStoppedServer()
    {
        QFETCH(bool, withHook);
        QFETCH(bool, startWorks);
        QFETCH(QString, failure);
        m_server->on("POST", "/api/chat", chatAnswer(u"ok"_s));
        LocalAiOptions stopped = options();
        const ServerStarter start = stopServer(startWorks);
        if (withHook)
            stopped.start = start;
        const LocalAi local(stopped);
        if (failure.isEmpty())
            QCOMPARE(syncAwait(local.ollamaChat(chatBody))[u"message"_s][u"content"_s].toString(), u"ok"_s);
        else
            QCOMPARE(failureOf(local.ollamaChat(chatBody)), failure);
        QCOMPARE(m_starts, withHook ? 1 : 0);
        QCOMPARE(m_server->requests().size(), startWorks ? 1 : 0);
    }

    void chatStartThatSaysNo()
    {
        LocalAiOptions stopped = options();
        stopServer(false);
        stopped.start = [this]() -> QCoro::Task<bool> {
            ++m_starts;
            co_return false;
        };
        QCOMPARE(failureOf(LocalAi(stopped).ollamaChat(chatBody)), notRunning);
        QCOMPARE(m_starts, 1);
    }

    void chatTimeOutDoesNotStartTheServer()
    {
        m_server->on("POST", "/api/chat", Reply::silence());
        LocalAiOptions slow = options();
        slow.chatTimeout = std::chrono::milliseconds(300);
        slow.start = [this]() -> QCoro::Task<bool> {
            ++m_starts;
            co_return true;
        };
        QCOMPARE(failureOf(LocalAi(slow).ollamaChat(chatBody), timeOutEndsWithin),
                 u"Το τοπικό AI άργησε πολύ να απαντήσει."_s);
        QCOMPARE(m_starts, 0);
    }

    void chatErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QByteArray longBody = "{\"error\":\"" + QByteArray(300, 'e') + "\"}";
        QTest::newRow("missing model") << 404 << QByteArray(R"({"error":"model 'qwen3:8b' not found"})")
                                       << u"Λείπει το μοντέλο qwen3:8b. Κατεβάστε το: ollama pull qwen3:8b"_s;
        QTest::newRow("other 404") << 404 << QByteArray("page missing") << u"Τοπικό AI: 404 page missing"_s;
        QTest::newRow("long body cut") << 500 << longBody
                                       << QString(u"Τοπικό AI: 500 "_s + QString::fromLatin1(longBody.left(200)));
    }

    void chatErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server->on("POST", "/api/chat", Reply::text(status, body));
        QCOMPARE(failureOf(LocalAi(options()).ollamaChat(chatBody)), message);
    }

    void chatAnswerThatIsNoObject()
    {
        m_server->on("POST", "/api/chat", Reply::text(200, "[]"));
        QVERIFY_THROWS_EXCEPTION(AiReplyError, syncAwait(LocalAi(options()).ollamaChat(chatBody)));
    }

    void slowStreamGrowsTheAnswer()
    {
        // A line cut inside a Greek letter arrives in two pieces.
        const QByteArray second = contentLine(u"α σ"_s);
        const qsizetype cut = second.indexOf("α σ") + 1;
        Reply reply;
        reply.contentType = "application/x-ndjson";
        reply.pieces = {{0, contentLine(u"Γει"_s)},
                        {150, second.left(cut)},
                        {150, second.mid(cut) + "\n"},
                        {150, contentLine(u"ας"_s) + streamLine({{u"role"_s, u"assistant"_s}}, true)},
                        {0, "{\"unfinished\":"}};
        m_server->on("POST", "/api/chat", reply);

        QStringList seen;
        const std::function<void(const QString &)> onText = [&seen](const QString &text) { seen.append(text); };
        const QJsonObject answer = syncAwait(LocalAi(options()).ollamaChatStream(chatBody, onText));
        QCOMPARE(seen, (QStringList{u"Γει"_s, u"Γεια σ"_s, u"Γεια σας"_s}));
        QCOMPARE(answer, (QJsonObject{{u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, u"Γεια σας"_s}}}}));

        QCOMPARE(m_server->requests().size(), 1);
        QJsonObject sent = chatBody;
        sent.insert(u"stream"_s, true);
        QCOMPARE(bodyOf(m_server->requests().first()), sent);
    }

    void streamCollectsToolCalls()
    {
        const QJsonObject call1{{u"function"_s, QJsonObject{{u"name"_s, u"find_item"_s}, {u"arguments"_s, QJsonObject()}}}};
        const QJsonObject call2{{u"function"_s, QJsonObject{{u"name"_s, u"open_order"_s}, {u"arguments"_s, QJsonObject()}}}};
        Reply reply;
        reply.pieces = {{0, streamLine({{u"role"_s, u"assistant"_s}, {u"content"_s, 7}})},
                        {0, streamLine({{u"role"_s, u"assistant"_s}, {u"tool_calls"_s, QJsonArray{call1}}})},
                        {0, "\n  \n" + streamLine({{u"role"_s, u"assistant"_s}, {u"tool_calls"_s, QJsonArray{call2}}}, true)}};
        m_server->on("POST", "/api/chat", reply);
        const QJsonObject answer = syncAwait(LocalAi(options()).ollamaChatStream(chatBody, {}));
        QCOMPARE(answer, (QJsonObject{{u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s},
                                                                 {u"content"_s, u"7"_s},
                                                                 {u"tool_calls"_s, QJsonArray{call1, call2}}}}}));
    }

    void refusedStreamGoesAgainWithoutStreaming()
    {
        int calls = 0;
        m_server->on("POST", "/api/chat", [&calls](const HttpStandIn::Request &) {
            return ++calls == 1 ? Reply::text(500, "busy") : chatAnswer(u"όλο μαζί"_s);
        });
        int texts = 0;
        const std::function<void(const QString &)> onText = [&texts](const QString &) { ++texts; };
        const QJsonObject answer = syncAwait(LocalAi(options()).ollamaChatStream(chatBody, onText));
        QCOMPARE(answer[u"message"_s][u"content"_s].toString(), u"όλο μαζί"_s);
        QCOMPARE(texts, 0);
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(bodyOf(m_server->requests()[1]).value(u"stream"_s), QJsonValue(false));
    }

    void streamThatNeverStartsGoesAgainWithoutStreaming()
    {
        int calls = 0;
        m_server->on("POST", "/api/chat", [&calls](const HttpStandIn::Request &) {
            return ++calls == 1 ? Reply::silence() : chatAnswer(u"ok"_s);
        });
        LocalAiOptions slow = options();
        slow.streamStart = std::chrono::milliseconds(300);
        const QJsonObject answer = syncAwait(LocalAi(slow).ollamaChatStream(chatBody, {}), timeOutEndsWithin);
        QCOMPARE(answer[u"message"_s][u"content"_s].toString(), u"ok"_s);
        QCOMPARE(calls, 2);
    }

    void brokenStreams_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("silent");
        QTest::newRow("silence") << QByteArray() << true;
        QTest::newRow("line that is no JSON") << QByteArray("not json\n") << false;
    }

    void brokenStreams()
    {
        QFETCH(QByteArray, after);
        QFETCH(bool, silent);
        Reply reply;
        reply.pieces = {{0, contentLine(u"Γει"_s)}, {0, after}};
        reply.silent = silent;
        m_server->on("POST", "/api/chat", reply);
        LocalAiOptions options = this->options();
        options.streamSilence = std::chrono::milliseconds(300);
        QStringList seen;
        const std::function<void(const QString &)> onText = [&seen](const QString &text) { seen.append(text); };
        QVERIFY_THROWS_EXCEPTION(AiReplyError, syncAwait(LocalAi(options).ollamaChatStream(chatBody, onText)));
        QCOMPARE(seen, QStringList{u"Γει"_s});
    }

    void readsPagesInOrder_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("thinkOff");
        QTest::newRow("qwen2.5vl") << u"qwen2.5vl:7b"_s << false;
        QTest::newRow("qwen3-vl") << u"qwen3-vl:8b-instruct"_s << true;
    }

    void readsPagesInOrder()
    {
        QFETCH(QString, model);
        QFETCH(bool, thinkOff);
        int page = 0;
        m_server->on("POST", "/api/chat", [&page](const HttpStandIn::Request &) {
            return ++page == 1 ? chatAnswer(u"- 2 κιβ MIXER\n1 τεμ ΟΥΖΟ"_s)
                               : chatAnswer(u"ΠΕΛΑΤΗΣ: Καφέ Λιμάνι\n* 6 φ ΜΑΣΤΙΧΑ"_s);
        });
        const QList<QByteArray> pages{"page one", "page two"};
        const QString system = u"You read pictures.\nProducts:\nΟΥΖΟ"_s;
        const QString text = u"Read this page."_s;
        QCOMPARE(syncAwait(LocalAi(options()).visionReplies(pages, system, text, model)),
                 (QStringList{u"- 2 κιβ MIXER\n1 τεμ ΟΥΖΟ"_s, u"ΠΕΛΑΤΗΣ: Καφέ Λιμάνι\n* 6 φ ΜΑΣΤΙΧΑ"_s}));

        QCOMPARE(m_server->requests().size(), 2);
        for (int i = 0; i < 2; ++i) {
            QJsonObject expected{
                {u"model"_s, model},
                {u"stream"_s, false},
                {u"keep_alive"_s, u"30m"_s},
                {u"options"_s, QJsonObject{{u"temperature"_s, 0}, {u"num_ctx"_s, 8192}}},
                {u"messages"_s,
                 QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, system}},
                            QJsonObject{{u"role"_s, u"user"_s},
                                        {u"content"_s, text},
                                        {u"images"_s, QJsonArray{QString::fromLatin1(pages[i].toBase64())}}}}},
            };
            if (thinkOff)
                expected.insert(u"think"_s, false);
            QCOMPARE(bodyOf(m_server->requests()[i]), expected);
        }
    }

    void failingPageFailsTheReading()
    {
        int page = 0;
        m_server->on("POST", "/api/chat", [&page](const HttpStandIn::Request &) {
            return ++page == 1 ? chatAnswer(u"2 κιβ MIXER"_s)
                               : Reply::text(404, "{\"error\":\"model 'qwen2.5vl:7b' not found, try pulling it first\"}");
        });
        const QList<QByteArray> pages{"one", "two"};
        QCOMPARE(failureOf(LocalAi(options()).visionReplies(pages, u"system"_s, u"text"_s, u"qwen2.5vl:7b"_s)),
                 u"Λείπει το μοντέλο qwen2.5vl:7b. Κατεβάστε το: ollama pull qwen2.5vl:7b"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(LocalAiTest)
#include "test_local_ai.moc"
