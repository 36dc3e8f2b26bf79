#include "platform/ai/ai_errors.h"
#include "platform/ai/tool_chat.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/model_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace platform::ai;
using namespace test_support;
using namespace Qt::StringLiterals;

namespace {

const QString key = u"sk-test-1"_s;

QList<ToolDefinition> tools()
{
    const QJsonObject nested{{u"type"_s, u"object"_s},
                             {u"properties"_s, QJsonObject{{u"n"_s, QJsonObject{{u"type"_s, u"integer"_s}}}}},
                             {u"additionalProperties"_s, false}};
    return {
        {u"look"_s, u"Κοιτάζει."_s,
         QJsonObject{{u"type"_s, u"object"_s},
                     {u"properties"_s, QJsonObject()},
                     {u"required"_s, QJsonArray()},
                     {u"additionalProperties"_s, false}}},
        {u"put"_s, u"Βάζει."_s,
         QJsonObject{{u"type"_s, u"object"_s},
                     {u"properties"_s, QJsonObject{{u"where"_s, nested},
                                                   {u"unit"_s, QJsonObject{{u"type"_s, u"string"_s},
                                                                           {u"enum"_s, QJsonArray{u"ΤΕΜ"_s}}}}}},
                     {u"required"_s, QJsonArray{u"where"_s}},
                     {u"additionalProperties"_s, false}}},
    };
}

bool mentions(const QJsonValue &value, const QString &name)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            if (mentions(item, name))
                return true;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == name || mentions(it.value(), name))
                return true;
        }
    }
    return false;
}

// JSON written with single quotes, for readability.
QByteArray quoted(QByteArray json)
{
    return json.replace('\'', '"');
}

QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(quoted(json)).object();
}

} // namespace

class ToolChatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolLists()
    {
        const QJsonArray claude = toolDialect(u"claude"_s).toolList(tools());
        QCOMPARE(claude[1].toObject(),
                 (QJsonObject{{u"name"_s, u"put"_s}, {u"description"_s, u"Βάζει."_s},
                              {u"input_schema"_s, tools()[1].inputSchema}}));
        for (const QString &provider : {u"openai"_s, u"local"_s}) {
            const QJsonArray functions = toolDialect(provider).toolList(tools());
            QCOMPARE(functions[1].toObject(),
                     (QJsonObject{{u"type"_s, u"function"_s},
                                  {u"function"_s, QJsonObject{{u"name"_s, u"put"_s},
                                                              {u"description"_s, u"Βάζει."_s},
                                                              {u"parameters"_s, tools()[1].inputSchema}}}}));
        }
        const QJsonArray gemini = toolDialect(u"gemini"_s).toolList(tools());
        QCOMPARE(gemini.size(), 1);
        const QJsonArray declarations = gemini[0][u"functionDeclarations"_s].toArray();
        // A tool without properties is declared without parameters.
        QCOMPARE(declarations[0].toObject(), (QJsonObject{{u"name"_s, u"look"_s}, {u"description"_s, u"Κοιτάζει."_s}}));
        const QJsonObject parameters = declarations[1][u"parameters"_s].toObject();
        QVERIFY(!mentions(gemini, u"additionalProperties"_s));
        QCOMPARE(parameters[u"properties"_s][u"unit"_s][u"enum"_s].toArray(), QJsonArray{u"ΤΕΜ"_s});
        QCOMPARE(parameters[u"required"_s].toArray(), QJsonArray{u"where"_s});
    }

    void questions()
    {
        const QJsonObject system{{u"role"_s, u"system"_s}, {u"content"_s, u"Οδηγίες"_s}};
        const QJsonObject user{{u"role"_s, u"user"_s}, {u"content"_s, u"Γεια"_s}};
        for (const QString &provider : {u"openai"_s, u"local"_s}) {
            QCOMPARE(toolDialect(provider).question(u"Γεια"_s, u"Οδηγίες"_s, true), (QJsonArray{system, user}));
            QCOMPARE(toolDialect(provider).question(u"Γεια"_s, u"Οδηγίες"_s, false), QJsonArray{user});
        }
        QCOMPARE(toolDialect(u"claude"_s).question(u"Γεια"_s, u"Οδηγίες"_s, true), QJsonArray{user});
        // Any other provider talks as Claude.
        QCOMPARE(&toolDialect(u"mistral"_s), &toolDialect(u"claude"_s));
        QCOMPARE(&toolDialect(QString()), &toolDialect(u"claude"_s));
        QCOMPARE(toolDialect(u"gemini"_s).question(u"Γεια"_s, u"Οδηγίες"_s, true),
                 QJsonArray{objectOf("{'role':'user','parts':[{'text':'Γεια'}]}")});
    }

    void claudeReplies()
    {
        const ToolDialect &claude = toolDialect(u"claude"_s);
        // A tool request is answered only with the stop reason "tool_use".
        const ModelTurn final = claude.read(objectOf(
            "{'content':[{'type':'text','text':'Α'},{'type':'tool_use','id':'t1','name':'look','input':{}},"
            "{'type':'text','text':'Β'}],'stop_reason':'end_turn'}"));
        QVERIFY(final.calls.isEmpty());
        QCOMPARE(final.text, u"Α\nΒ"_s);
        // The history keeps no request that nobody answers.
        QCOMPARE(final.entry, objectOf("{'role':'assistant','content':[{'type':'text','text':'Α'},"
                                       "{'type':'text','text':'Β'}]}"));

        const QJsonObject reply = objectOf(
            "{'content':[{'type':'tool_use','id':'t1','name':'look'},"
            "{'type':'tool_use','id':'t2','name':'put','input':{'where':{'n':2}}}],'stop_reason':'tool_use'}");
        const ModelTurn calls = claude.read(reply);
        QCOMPARE(calls.calls.size(), 2);
        QCOMPARE(calls.calls[0].arguments, QJsonObject());
        QCOMPARE(calls.calls[1].arguments, objectOf("{'where':{'n':2}}"));
        QCOMPARE(calls.entry[u"content"_s], reply[u"content"_s]);
        QCOMPARE(claude.results(calls.calls, {u"r1"_s, u"r2"_s}),
                 QJsonArray{objectOf("{'role':'user','content':["
                                     "{'type':'tool_result','tool_use_id':'t1','content':'r1'},"
                                     "{'type':'tool_result','tool_use_id':'t2','content':'r2'}]}")});

        const ModelTurn refused = claude.read(objectOf("{'content':[],'stop_reason':'refusal'}"));
        QVERIFY(refused.refused);
        QVERIFY(!claude.read(QJsonObject()).refused);
    }

    void functionReplies()
    {
        const ToolDialect &openai = toolDialect(u"openai"_s);
        const ModelTurn turn = openai.read(objectOf(
            "{'choices':[{'message':{'role':'assistant','content':null,'refusal':null,'tool_calls':["
            "{'id':'c1','type':'function','function':{'name':'put','arguments':'{\\'where\\':{\\'n\\':1}}'}},"
            "{'id':'c2','type':'function','function':{'name':'put','arguments':'{not json'}},"
            "{'id':'c3','type':'function','function':{'name':'look','arguments':'[1]'}},"
            "{'id':'c4','type':'function'}]}}]}"));
        QCOMPARE(turn.calls.size(), 4);
        QCOMPARE(turn.calls[0].arguments, objectOf("{'where':{'n':1}}"));
        QCOMPARE(turn.calls[1].arguments, QJsonObject());
        QCOMPARE(turn.calls[2].arguments, QJsonObject());
        QCOMPARE(turn.calls[3].name, QString());
        // Only role, content and tool calls are kept.
        QCOMPARE(turn.entry.keys(), (QStringList{u"content"_s, u"role"_s, u"tool_calls"_s}));
        QCOMPARE(openai.results({turn.calls[0]}, {u"ok"_s}),
                 QJsonArray{objectOf("{'role':'tool','tool_call_id':'c1','content':'ok'}")});
        for (const char *reply : {"{}", "{'choices':[]}"})
            QVERIFY_THROWS_EXCEPTION(AiReplyError, openai.read(objectOf(reply)));

        const ToolDialect &local = toolDialect(u"local"_s);
        const ModelTurn localTurn = local.read(objectOf(
            "{'message':{'role':'assistant','content':'','tool_calls':["
            "{'function':{'name':'put','arguments':{'where':{'n':1}}}},"
            "{'function':{'name':'put','arguments':'{\\'where\\':{\\'n\\':2}}'}}]}}"));
        QCOMPARE(localTurn.calls[0].arguments, objectOf("{'where':{'n':1}}"));
        QCOMPARE(localTurn.calls[1].arguments, objectOf("{'where':{'n':2}}"));
        QCOMPARE(local.results(localTurn.calls, {u"a"_s, u"b"_s}),
                 (QJsonArray{objectOf("{'role':'tool','tool_name':'put','content':'a'}"),
                             objectOf("{'role':'tool','tool_name':'put','content':'b'}")}));
        QVERIFY_THROWS_EXCEPTION(AiReplyError, local.read(objectOf("{'done':true}")));
        // A final reply without tool calls keeps none in the history.
        const ModelTurn answer = local.read(objectOf("{'message':{'role':'assistant','content':'Έγινε','tool_calls':[]}}"));
        QVERIFY(answer.calls.isEmpty());
        QCOMPARE(answer.text, u"Έγινε"_s);
        QVERIFY(!answer.entry.contains(u"tool_calls"_s));
    }

    void geminiReplies()
    {
        const ToolDialect &gemini = toolDialect(u"gemini"_s);
        const ModelTurn empty = gemini.read(QJsonObject());
        QCOMPARE(empty.entry, objectOf("{'parts':[],'role':'model'}"));
        QVERIFY(empty.calls.isEmpty());
        QCOMPARE(empty.text, QString());
        QCOMPARE(gemini.read(objectOf("{'candidates':[]}")).entry, empty.entry);

        const QJsonObject reply = objectOf(
            "{'candidates':[{'content':{'role':'model','parts':[{'text':'Κοιτάζω'},"
            "{'functionCall':{'name':'look'},'thoughtSignature':'c2ln'},"
            "{'functionCall':{'name':'put','args':{'where':{'n':3}}}}]}}]}");
        const ModelTurn turn = gemini.read(reply);
        QCOMPARE(turn.entry, reply[u"candidates"_s][0][u"content"_s].toObject());
        QCOMPARE(turn.text, u"Κοιτάζω"_s);
        QCOMPARE(turn.calls.size(), 2);
        QCOMPARE(turn.calls[1].arguments, objectOf("{'where':{'n':3}}"));
        QCOMPARE(gemini.results(turn.calls, {u"r1"_s, u"r2"_s}),
                 QJsonArray{objectOf("{'role':'user','parts':["
                                     "{'functionResponse':{'name':'look','response':{'result':'r1'}}},"
                                     "{'functionResponse':{'name':'put','response':{'result':'r2'}}}]}")});
    }

    // Each dialect sends to its provider's address with its headers and body,
    // and reads what the provider answers.
    void requests_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("keyHeader");
        QTest::addColumn<QByteArray>("keyValue");
        QTest::newRow("claude") << u"claude"_s << QByteArray("x-api-key") << key.toUtf8();
        QTest::newRow("openai") << u"openai"_s << QByteArray("authorization") << "Bearer " + key.toUtf8();
        QTest::newRow("gemini") << u"gemini"_s << QByteArray("x-goog-api-key") << key.toUtf8();
        QTest::newRow("local") << u"local"_s << QByteArray() << QByteArray();
    }

    void requests()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, keyHeader);
        QFETCH(QByteArray, keyValue);
        HttpStandIn server;
        ModelStandIn model(server, provider, u"m-1"_s);
        model.script({ScriptedReply::call(u"put"_s, objectOf("{'where':{'n':7}}")),
                      ScriptedReply::answer(u"Έβαλα το 7."_s)});
        const ToolDialect &dialect = toolDialect(provider);
        const ChatClients clients{CloudAi(CloudEndpoints{server.url(), server.url(), server.url()}),
                                  LocalAi(LocalAiOptions{server.url(), {}})};
        ChatRequest request{key, u"m-1"_s, u"Οδηγίες"_s, dialect.toolList(tools()), {}};
        if (provider == u"local"_s)
            request.settings = QJsonObject{{u"keep_alive"_s, u"30m"_s}, {u"stream"_s, false}};
        QStringList streamed;
        const auto onText = [&streamed](const QString &text) { streamed.append(text); };

        QJsonArray messages = dialect.question(u"Βάλε 7"_s, request.system, true);
        const ModelTurn first = dialect.read(syncAwait(dialect.send(clients, request, messages, onText)));
        QCOMPARE(first.calls.size(), 1);
        QCOMPARE(first.calls[0].name, u"put"_s);
        QCOMPARE(first.calls[0].arguments, objectOf("{'where':{'n':7}}"));
        messages.append(first.entry);
        for (const QJsonValue &entry : dialect.results(first.calls, {u"ok"_s}))
            messages.append(entry);
        const ModelTurn second = dialect.read(syncAwait(dialect.send(clients, request, messages, onText)));
        QVERIFY(second.calls.isEmpty());
        QCOMPARE(second.text, u"Έβαλα το 7."_s);
        QCOMPARE(model.faults(), QStringList());
        QCOMPARE(model.toolResults(1), QStringList{u"ok"_s});

        const QList<QJsonObject> bodies = model.bodies();
        QCOMPARE(bodies.size(), 2);
        const QJsonObject body = bodies[1];
        if (!keyHeader.isEmpty())
            QCOMPARE(server.requests().last().header(keyHeader), keyValue);
        QCOMPARE(server.requests().last().header("content-type"), QByteArray("application/json"));
        if (provider == u"claude"_s) {
            QCOMPARE(body.value(u"model"_s).toString(), claudeModel());
            QCOMPARE(body.value(u"max_tokens"_s).toInt(), 16000);
            QCOMPARE(body.value(u"system"_s).toString(), u"Οδηγίες"_s);
            QCOMPARE(body.value(u"output_config"_s).toObject(), (QJsonObject{{u"effort"_s, u"medium"_s}}));
            QCOMPARE(body.value(u"fallbacks"_s).toString(), u"default"_s);
        } else if (provider == u"gemini"_s) {
            QCOMPARE(body[u"systemInstruction"_s][u"parts"_s][0][u"text"_s].toString(), u"Οδηγίες"_s);
            QVERIFY(!body.contains(u"model"_s));
        } else {
            QCOMPARE(body.value(u"model"_s).toString(), u"m-1"_s);
            QVERIFY(!body.contains(u"system"_s));
        }
        QCOMPARE(body.value(u"tools"_s).toArray(), request.tools);
        QCOMPARE(model.conversation(1), messages);
        if (provider == u"local"_s) {
            // Streamed: the settings go along, "stream" set for the stream.
            QCOMPARE(body.value(u"stream"_s), QJsonValue(true));
            QCOMPARE(body.value(u"keep_alive"_s).toString(), u"30m"_s);
            QCOMPARE(streamed, (QStringList{u"Έβα"_s, u"Έβαλα "_s, u"Έβαλα το "_s, u"Έβαλα το 7."_s}));
        } else {
            QVERIFY(streamed.isEmpty());
        }
    }

    // Faults of the stand-in's own check, so that the conversation tests can rely on it.
    void conversationCheck_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("conversation");
        QTest::addColumn<bool>("valid");
        QTest::newRow("claude, answered") << u"claude"_s
            << QByteArray("[{'role':'user','content':'q'},{'role':'assistant','content':[{'type':'tool_use','id':'a'}]},"
                          "{'role':'user','content':[{'type':'tool_result','tool_use_id':'a'}]}]") << true;
        QTest::newRow("claude, unanswered") << u"claude"_s
            << QByteArray("[{'role':'user','content':'q'},{'role':'assistant','content':[{'type':'tool_use','id':'a'}]},"
                          "{'role':'user','content':'q2'}]") << false;
        QTest::newRow("claude, empty turn") << u"claude"_s
            << QByteArray("[{'role':'user','content':'q'},{'role':'assistant','content':[]},{'role':'user','content':'q'}]")
            << false;
        QTest::newRow("openai, unanswered") << u"openai"_s
            << QByteArray("[{'role':'user','content':'q'},{'role':'assistant','tool_calls':[{'id':'a'}]},"
                          "{'role':'user','content':'q2'}]") << false;
        QTest::newRow("local, answered") << u"local"_s
            << QByteArray("[{'role':'system','content':'s'},{'role':'user','content':'q'},"
                          "{'role':'assistant','content':'','tool_calls':[{'function':{'name':'f'}}]},"
                          "{'role':'tool','tool_name':'f','content':'r'}]") << true;
        QTest::newRow("gemini, two user turns") << u"gemini"_s
            << QByteArray("[{'role':'user','parts':[{'text':'q'}]},{'role':'user','parts':[{'text':'q'}]}]") << false;
    }

    void conversationCheck()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, conversation);
        QFETCH(bool, valid);
        QCOMPARE(conversationFault(provider, QJsonDocument::fromJson(quoted(conversation)).array()).isEmpty(), valid);
    }
};

TESSARO_TEST_GUILESS_MAIN(ToolChatTest)
#include "test_tool_chat.moc"
