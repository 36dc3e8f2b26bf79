#include "platform/ai/tool_chat.h"

#include "platform/ai/ai_errors.h"
#include "platform/ai/json_values.h"

#include <QJsonDocument>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform::ai {
namespace {

QJsonObject message(const QString &role, const QString &content)
{
    return QJsonObject{{u"role"_s, role}, {u"content"_s, content}};
}

// Anthropic Messages: the instruction in "system", tool calls as "tool_use"
// blocks, their results as "tool_result" blocks of one user message.
class ClaudeDialect final : public ToolDialect
{
public:
    QJsonArray question(const QString &text, const QString &, bool) const override
    {
        return {message(u"user"_s, text)};
    }

    QJsonArray toolList(const QList<ToolDefinition> &tools) const override
    {
        QJsonArray list;
        for (const ToolDefinition &tool : tools)
            list.append(QJsonObject{
                {u"name"_s, tool.name}, {u"description"_s, tool.description}, {u"input_schema"_s, tool.inputSchema}});
        return list;
    }

    QCoro::Task<QJsonObject> send(ChatClients clients, ChatRequest request, QJsonArray messages,
                                  std::function<void(const QString &)>) const override
    {
        QJsonObject body = claudeBody(request.system, messages);
        body.insert(u"tools"_s, request.tools);
        const QString provider = u"claude"_s;
        const QUrl to = clients.cloud.chatAddress(provider, {});
        co_return co_await clients.cloud.post(provider, request.key, to, body);
    }

    ModelTurn read(const QJsonObject &reply) const override
    {
        const QJsonArray content = reply.value(u"content"_s).toArray();
        const QString stop = textOf(reply.value(u"stop_reason"_s));
        ModelTurn turn;
        turn.refused = stop == u"refusal"_s;
        turn.text = claudeText(content);
        QJsonArray kept; // a final reply keeps no tool request that nobody answers
        for (const QJsonValue &block : content) {
            const QJsonObject object = block.toObject();
            if (object.value(u"type"_s).toString() != u"tool_use"_s) {
                kept.append(block);
                continue;
            }
            turn.calls.append(ToolCall{textOf(object.value(u"id"_s)), textOf(object.value(u"name"_s)),
                                       object.value(u"input"_s).toObject()});
        }
        if (stop != u"tool_use"_s)
            turn.calls.clear();
        turn.entry = QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, turn.calls.isEmpty() ? kept : content}};
        return turn;
    }

    QJsonArray results(const QList<ToolCall> &calls, const QStringList &texts) const override
    {
        QJsonArray blocks;
        for (qsizetype i = 0; i < calls.size(); ++i)
            blocks.append(QJsonObject{
                {u"type"_s, u"tool_result"_s}, {u"tool_use_id"_s, calls[i].id}, {u"content"_s, texts.value(i)}});
        return {QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, blocks}}};
    }
};

// The arguments of a function call: a JSON object, or a text holding one;
// anything else gives no arguments.
QJsonObject argumentsOf(const QJsonValue &arguments)
{
    if (arguments.isObject())
        return arguments.toObject();
    if (!arguments.isString())
        return {};
    return QJsonDocument::fromJson(arguments.toString().toUtf8()).object();
}

// The chat format OpenAI introduced and the local model server follows: the
// instruction as the first message, tool calls in the message's "tool_calls",
// one "tool" message per result.
class FunctionDialect : public ToolDialect
{
public:
    QJsonArray question(const QString &text, const QString &system, bool first) const override
    {
        QJsonArray entries;
        if (first)
            entries.append(message(u"system"_s, system));
        entries.append(message(u"user"_s, text));
        return entries;
    }

    QJsonArray toolList(const QList<ToolDefinition> &tools) const override
    {
        QJsonArray list;
        for (const ToolDefinition &tool : tools)
            list.append(QJsonObject{{u"type"_s, u"function"_s},
                                    {u"function"_s, QJsonObject{{u"name"_s, tool.name},
                                                                {u"description"_s, tool.description},
                                                                {u"parameters"_s, tool.inputSchema}}}});
        return list;
    }

    QJsonArray results(const QList<ToolCall> &calls, const QStringList &texts) const override
    {
        QJsonArray entries;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            QJsonObject entry = message(u"tool"_s, texts.value(i));
            entry.insert(resultKey(), resultId(calls[i]));
            entries.append(entry);
        }
        return entries;
    }

protected:
    // The reply's message with its tool calls.
    static ModelTurn readMessage(const QJsonObject &reply)
    {
        ModelTurn turn;
        for (const QString &key : {u"role"_s, u"content"_s}) {
            if (reply.contains(key))
                turn.entry.insert(key, reply.value(key));
        }
        const QJsonArray calls = reply.value(u"tool_calls"_s).toArray();
        if (!calls.isEmpty())
            turn.entry.insert(u"tool_calls"_s, calls);
        for (const QJsonValue &call : calls) {
            const QJsonObject function = call.toObject().value(u"function"_s).toObject();
            turn.calls.append(ToolCall{textOf(call.toObject().value(u"id"_s)), textOf(function.value(u"name"_s)),
                                       argumentsOf(function.value(u"arguments"_s))});
        }
        turn.text = textOf(reply.value(u"content"_s));
        return turn;
    }

private:
    // The member of a result entry that names its call, and its value.
    virtual QString resultKey() const = 0;
    virtual QString resultId(const ToolCall &call) const = 0;
};

class OpenAiDialect final : public FunctionDialect
{
public:
    QCoro::Task<QJsonObject> send(ChatClients clients, ChatRequest request, QJsonArray messages,
                                  std::function<void(const QString &)>) const override
    {
        const QJsonObject body{{u"model"_s, request.model}, {u"messages"_s, messages}, {u"tools"_s, request.tools}};
        const QString provider = u"openai"_s;
        const QUrl to = clients.cloud.chatAddress(provider, request.model);
        co_return co_await clients.cloud.post(provider, request.key, to, body);
    }

    ModelTurn read(const QJsonObject &reply) const override
    {
        const QJsonArray choices = reply.value(u"choices"_s).toArray();
        if (choices.isEmpty())
            throw AiReplyError(u"Η υπηρεσία AI έστειλε απάντηση χωρίς επιλογές."_s);
        return readMessage(choices.first().toObject().value(u"message"_s).toObject());
    }

private:
    QString resultKey() const override { return u"tool_call_id"_s; }
    QString resultId(const ToolCall &call) const override { return call.id; }
};

class LocalDialect final : public FunctionDialect
{
public:
    QCoro::Task<QJsonObject> send(ChatClients clients, ChatRequest request, QJsonArray messages,
                                  std::function<void(const QString &)> onText) const override
    {
        QJsonObject body = request.settings;
        body.insert(u"model"_s, request.model);
        body.insert(u"tools"_s, request.tools);
        body.insert(u"messages"_s, messages);
        co_return co_await clients.local.ollamaChatStream(body, std::move(onText));
    }

    ModelTurn read(const QJsonObject &reply) const override
    {
        const QJsonValue message = reply.value(u"message"_s);
        if (!message.isObject())
            throw AiReplyError(u"Το τοπικό AI έστειλε απάντηση χωρίς μήνυμα."_s);
        return readMessage(message.toObject());
    }

private:
    QString resultKey() const override { return u"tool_name"_s; }
    QString resultId(const ToolCall &call) const override { return call.name; }
};

// The schema without "additionalProperties" at any depth: Gemini refuses it.
QJsonValue geminiSchema(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray copy;
        for (const QJsonValue &item : value.toArray())
            copy.append(geminiSchema(item));
        return copy;
    }
    if (!value.isObject())
        return value;
    QJsonObject copy;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != u"additionalProperties"_s)
            copy.insert(it.key(), geminiSchema(it.value()));
    }
    return copy;
}

// Gemini generateContent: the instruction in "systemInstruction", calls as
// "functionCall" parts, their results as "functionResponse" parts of one
// user entry.
class GeminiDialect final : public ToolDialect
{
public:
    QJsonArray question(const QString &text, const QString &, bool) const override
    {
        return {QJsonObject{{u"role"_s, u"user"_s}, {u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, text}}}}}};
    }

    QJsonArray toolList(const QList<ToolDefinition> &tools) const override
    {
        QJsonArray declarations;
        for (const ToolDefinition &tool : tools) {
            QJsonObject declaration{{u"name"_s, tool.name}, {u"description"_s, tool.description}};
            if (!tool.inputSchema.value(u"properties"_s).toObject().isEmpty())
                declaration.insert(u"parameters"_s, geminiSchema(tool.inputSchema));
            declarations.append(declaration);
        }
        return {QJsonObject{{u"functionDeclarations"_s, declarations}}};
    }

    QCoro::Task<QJsonObject> send(ChatClients clients, ChatRequest request, QJsonArray messages,
                                  std::function<void(const QString &)>) const override
    {
        const QJsonObject body{
            {u"systemInstruction"_s, QJsonObject{{u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, request.system}}}}}},
            {u"contents"_s, messages},
            {u"tools"_s, request.tools},
        };
        const QString provider = u"gemini"_s;
        const QUrl to = clients.cloud.chatAddress(provider, request.model);
        co_return co_await clients.cloud.post(provider, request.key, to, body);
    }

    ModelTurn read(const QJsonObject &reply) const override
    {
        const QJsonValue candidates = reply.value(u"candidates"_s);
        const QJsonObject candidate =
            candidates.isUndefined() ? QJsonObject() : candidates.toArray().at(0).toObject();
        ModelTurn turn;
        turn.entry = candidate.contains(u"content"_s) ? candidate.value(u"content"_s).toObject()
                                                      : QJsonObject{{u"parts"_s, QJsonArray()}};
        turn.entry.insert(u"role"_s, u"model"_s);
        const QJsonArray parts = turn.entry.value(u"parts"_s).toArray();
        for (const QJsonValue &part : parts) {
            if (!part.toObject().contains(u"functionCall"_s))
                continue;
            const QJsonObject call = part.toObject().value(u"functionCall"_s).toObject();
            turn.calls.append(ToolCall{QString(), textOf(call.value(u"name"_s)), call.value(u"args"_s).toObject()});
        }
        turn.text = geminiText(parts);
        return turn;
    }

    QJsonArray results(const QList<ToolCall> &calls, const QStringList &texts) const override
    {
        QJsonArray parts;
        for (qsizetype i = 0; i < calls.size(); ++i)
            parts.append(QJsonObject{
                {u"functionResponse"_s, QJsonObject{{u"name"_s, calls[i].name},
                                                    {u"response"_s, QJsonObject{{u"result"_s, texts.value(i)}}}}}});
        return {QJsonObject{{u"role"_s, u"user"_s}, {u"parts"_s, parts}}};
    }
};

} // namespace

const ToolDialect &toolDialect(const QString &provider)
{
    static const ClaudeDialect claude;
    static const OpenAiDialect openai;
    static const GeminiDialect gemini;
    static const LocalDialect local;
    if (provider == u"gemini"_s)
        return gemini;
    if (provider == u"openai"_s)
        return openai;
    if (provider == u"local"_s)
        return local;
    return claude;
}

} // namespace platform::ai
