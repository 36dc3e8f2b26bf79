#include "tests/support/model_stand_in.h"

#include <QJsonDocument>

#include <functional>

using namespace Qt::StringLiterals;

namespace test_support {
namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The tool requests (in a model turn) or results (in a user turn) an item of a turn's content holds.
using IdsOf = std::function<QStringList(const QJsonObject &item, bool modelTurn)>;

// Anthropic's and Gemini's conversations: user and model turns alternate, none
// is empty, and each model turn's tool requests are answered by the next user
// turn and by nothing else.
QString turnFault(const QJsonArray &conversation, const QString &modelRole, const QString &contentKey,
                  const IdsOf &idsOf)
{
    QString previous;
    QStringList requested;
    for (const QJsonValue &value : conversation) {
        const QJsonObject turn = value.toObject();
        const QString role = turn.value(u"role"_s).toString();
        if (role != u"user"_s && role != modelRole)
            return u"unknown role "_s + role;
        if (role == previous)
            return u"two "_s + role + u" turns in a row"_s;
        previous = role;
        const QJsonValue content = turn.value(contentKey);
        const QJsonArray items = content.toArray();
        if (content.isString() ? content.toString().isEmpty() : items.isEmpty())
            return u"an empty "_s + role + u" turn"_s;
        QStringList ids;
        for (const QJsonValue &item : items)
            ids += idsOf(item.toObject(), role == modelRole);
        if (role == u"user"_s && sorted(ids) != sorted(requested))
            return u"tool results do not answer the tool requests"_s;
        requested = role == modelRole ? ids : QStringList();
    }
    if (previous != u"user"_s)
        return u"the conversation does not end with the user"_s;
    return {};
}

QStringList claudeIds(const QJsonObject &block, bool modelTurn)
{
    if (block.value(u"type"_s).toString() != (modelTurn ? u"tool_use"_s : u"tool_result"_s))
        return {};
    return {block.value(modelTurn ? u"id"_s : u"tool_use_id"_s).toString()};
}

QStringList geminiIds(const QJsonObject &part, bool modelTurn)
{
    const QString key = modelTurn ? u"functionCall"_s : u"functionResponse"_s;
    if (!part.contains(key))
        return {};
    return {part[key][u"name"_s].toString()};
}

QString functionFault(const QJsonArray &messages, const QString &resultKey, bool byName)
{
    QStringList requested;
    QString last;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QJsonObject message = messages[i].toObject();
        const QString role = message.value(u"role"_s).toString();
        last = role;
        if (role == u"tool"_s) {
            if (!requested.removeOne(message.value(resultKey).toString()))
                return u"a tool result nobody asked for"_s;
            continue;
        }
        if (!requested.isEmpty())
            return u"a tool request without its results"_s;
        if (role == u"system"_s && i != 0)
            return u"a system message after the first"_s;
        if (role != u"assistant"_s)
            continue;
        const QJsonArray calls = message.value(u"tool_calls"_s).toArray();
        if (message.contains(u"tool_calls"_s) && calls.isEmpty())
            return u"an empty list of tool calls"_s;
        if (calls.isEmpty() && message.value(u"content"_s).toString().isEmpty())
            return u"an empty assistant turn"_s;
        for (const QJsonValue &call : calls)
            requested.append(byName ? call[u"function"_s][u"name"_s].toString() : call[u"id"_s].toString());
    }
    if (!requested.isEmpty())
        return u"a tool request without its results"_s;
    if (last != u"user"_s && last != u"tool"_s)
        return u"the conversation does not end with the user"_s;
    return {};
}

} // namespace

ScriptedReply ScriptedReply::call(const QString &name, const QJsonObject &arguments)
{
    ScriptedReply reply;
    reply.calls.append({name, arguments});
    return reply;
}

ScriptedReply ScriptedReply::answer(const QString &text)
{
    ScriptedReply reply;
    reply.text = text;
    return reply;
}

ScriptedReply ScriptedReply::failure(int status)
{
    ScriptedReply reply;
    reply.status = status;
    return reply;
}

QString conversationFault(const QString &provider, const QJsonArray &conversation)
{
    if (provider == u"gemini"_s)
        return turnFault(conversation, u"model"_s, u"parts"_s, geminiIds);
    if (provider == u"openai"_s)
        return functionFault(conversation, u"tool_call_id"_s, false);
    if (provider == u"local"_s)
        return functionFault(conversation, u"tool_name"_s, true);
    return turnFault(conversation, u"assistant"_s, u"content"_s, claudeIds);
}

ModelStandIn::ModelStandIn(HttpStandIn &server, QString provider, QString model)
    : m_server(server)
    , m_provider(std::move(provider))
    , m_model(std::move(model))
{
    if (m_provider == u"gemini"_s)
        m_path = "/v1beta/models/" + m_model.toUtf8() + ":generateContent";
    else if (m_provider == u"openai"_s)
        m_path = "/v1/chat/completions";
    else if (m_provider == u"local"_s)
        m_path = "/api/chat";
    else
        m_path = "/v1/messages";
    m_server.on("POST", m_path, [this](const HttpStandIn::Request &request) { return reply(request); });
}

void ModelStandIn::script(QList<ScriptedReply> replies)
{
    m_script = std::move(replies);
    m_next = 0;
}

QList<QJsonObject> ModelStandIn::bodies() const
{
    QList<QJsonObject> bodies;
    for (const HttpStandIn::Request &request : m_server.requestsTo("POST", m_path))
        bodies.append(QJsonDocument::fromJson(request.body).object());
    return bodies;
}

QJsonArray ModelStandIn::conversation(qsizetype request) const
{
    const QJsonObject body = bodies().value(request);
    return body.value(m_provider == u"gemini"_s ? u"contents"_s : u"messages"_s).toArray();
}

QStringList ModelStandIn::toolResults(qsizetype request) const
{
    const QJsonArray messages = conversation(request);
    QStringList results;
    if (m_provider == u"gemini"_s) {
        for (const QJsonValue &part : messages.last()[u"parts"_s].toArray())
            results.append(part[u"functionResponse"_s][u"response"_s][u"result"_s].toString());
        return results;
    }
    if (m_provider == u"openai"_s || m_provider == u"local"_s) {
        for (qsizetype i = messages.size() - 1; i >= 0 && messages[i][u"role"_s].toString() == u"tool"_s; --i)
            results.prepend(messages[i][u"content"_s].toString());
        return results;
    }
    for (const QJsonValue &block : messages.last()[u"content"_s].toArray())
        results.append(block[u"content"_s].toString());
    return results;
}

HttpStandIn::Reply ModelStandIn::reply(const HttpStandIn::Request &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The local client sends a request the server did not stream once more
    // without streaming: it gets the same reply.
    const bool again = m_provider == u"local"_s && body.value(u"stream"_s) == QJsonValue(false) && m_next > 0;
    const QString fault = conversationFault(m_provider, body.value(m_provider == u"gemini"_s ? u"contents"_s
                                                                                            : u"messages"_s)
                                                                .toArray());
    if (!fault.isEmpty())
        m_faults.append(u"request "_s + QString::number(m_server.requestsTo("POST", m_path).size()) + u": "_s + fault);
    if (m_script.isEmpty())
        return HttpStandIn::Reply::text(500, "no script");
    const ScriptedReply scripted = m_script.value(again ? m_next - 1 : m_next, m_script.last());
    if (!again)
        ++m_next;
    if (scripted.status >= 400)
        return HttpStandIn::Reply::text(scripted.status, scripted.errorBody);

    if (m_provider == u"gemini"_s) {
        QJsonArray parts;
        if (!scripted.text.isEmpty())
            parts.append(QJsonObject{{u"text"_s, scripted.text}});
        for (const ScriptedCall &call : scripted.calls)
            parts.append(QJsonObject{
                {u"functionCall"_s, QJsonObject{{u"name"_s, call.name}, {u"args"_s, call.arguments}}}});
        const QJsonObject candidate{{u"content"_s, QJsonObject{{u"role"_s, u"model"_s}, {u"parts"_s, parts}}},
                                    {u"finishReason"_s, u"STOP"_s},
                                    {u"index"_s, 0}};
        return HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"candidates"_s, QJsonArray{candidate}},
                                                                  {u"modelVersion"_s, m_model}}));
    }
    if (m_provider == u"openai"_s) {
        QJsonObject message{{u"role"_s, u"assistant"_s},
                            {u"content"_s, scripted.text.isEmpty() && !scripted.calls.isEmpty()
                                               ? QJsonValue() : QJsonValue(scripted.text)}};
        QJsonArray calls;
        for (const ScriptedCall &call : scripted.calls)
            calls.append(QJsonObject{{u"id"_s, u"call_"_s + QString::number(++m_callIds)},
                                     {u"type"_s, u"function"_s},
                                     {u"function"_s,
                                      QJsonObject{{u"name"_s, call.name},
                                                  {u"arguments"_s, QString::fromUtf8(compact(call.arguments))}}}});
        if (!calls.isEmpty())
            message.insert(u"tool_calls"_s, calls);
        const QJsonObject choice{{u"index"_s, 0},
                                 {u"message"_s, message},
                                 {u"finish_reason"_s, calls.isEmpty() ? u"stop"_s : u"tool_calls"_s}};
        return HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"id"_s, u"chatcmpl-1"_s},
                                                                  {u"object"_s, u"chat.completion"_s},
                                                                  {u"model"_s, m_model},
                                                                  {u"choices"_s, QJsonArray{choice}}}));
    }
    if (m_provider == u"local"_s) {
        QJsonArray calls;
        for (const ScriptedCall &call : scripted.calls)
            calls.append(QJsonObject{
                {u"function"_s, QJsonObject{{u"name"_s, call.name}, {u"arguments"_s, call.arguments}}}});
        const auto line = [this](const QJsonObject &message, bool done) {
            return compact(QJsonObject{{u"model"_s, m_model},
                                       {u"created_at"_s, u"2026-03-05T09:41:00Z"_s},
                                       {u"message"_s, message},
                                       {u"done"_s, done}})
                 + '\n';
        };
        QJsonObject whole{{u"role"_s, u"assistant"_s}, {u"content"_s, scripted.text}};
        if (!calls.isEmpty())
            whole.insert(u"tool_calls"_s, calls);
        if (again)
            return HttpStandIn::Reply::text(200, line(whole, true));
        HttpStandIn::Reply streamed;
        streamed.contentType = "application/x-ndjson";
        // The text in pieces of three characters, then the calls, then the end.
        for (qsizetype i = 0; i < scripted.text.size(); i += 3)
            streamed.pieces.append(
                {5, line(QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, scripted.text.mid(i, 3)}}, false)});
        if (!calls.isEmpty())
            streamed.pieces.append(
                {5, line(QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, u""_s}, {u"tool_calls"_s, calls}},
                         false)});
        streamed.pieces.append({5, line(QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, u""_s}}, true)});
        return streamed;
    }
    QJsonArray content;
    if (!scripted.text.isEmpty())
        content.append(QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, scripted.text}});
    for (const ScriptedCall &call : scripted.calls)
        content.append(QJsonObject{{u"type"_s, u"tool_use"_s},
                                   {u"id"_s, u"toolu_"_s + QString::number(++m_callIds)},
                                   {u"name"_s, call.name},
                                   {u"input"_s, call.arguments}});
    return HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
        {u"id"_s, u"msg_1"_s},
        {u"type"_s, u"message"_s},
        {u"role"_s, u"assistant"_s},
        {u"model"_s, m_model},
        {u"content"_s, content},
        {u"stop_reason"_s, scripted.calls.isEmpty() ? u"end_turn"_s : u"tool_use"_s},
    }));
}

} // namespace test_support
