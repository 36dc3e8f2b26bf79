#pragma once

#include "platform/ai/cloud_ai.h"
#include "platform/ai/local_ai.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

// Conversations in which a model calls tools, in the formats of the four
// providers: "claude" (Anthropic Messages), "openai" (chat completions),
// "gemini" (generateContent) and "local" (the local model server's chat).
namespace platform::ai {

// A tool a model may call; the schema of its arguments in JSON Schema.
struct ToolDefinition
{
    QString name;
    QString description;
    QJsonObject inputSchema;
};

// A model's request to run a tool.
struct ToolCall
{
    QString id; // "" where the provider names none
    QString name;
    QJsonObject arguments;
};

// A model's reply as the conversation uses it.
struct ModelTurn
{
    QJsonObject entry;     // what the conversation keeps of the reply
    QList<ToolCall> calls; // the tools to run before the next request; none: the reply is final
    QString text;          // the reply's text
    bool refused = false;  // the provider declined to answer
};

// The clients the requests go through.
struct ChatClients
{
    CloudAi cloud;
    LocalAi local;
};

// What every request of a conversation carries besides its messages.
struct ChatRequest
{
    QString key;          // the cloud provider's key
    QString model;        // not used for "claude", which always names claudeModel()
    QString system;       // the instruction
    QJsonArray tools;     // the dialect's toolList
    QJsonObject settings; // the local server's further body members ("options", "keep_alive"…)
};

// One provider's format: how questions, replies and tool results are kept in
// the conversation, how tools are declared, and where a request goes.
class ToolDialect
{
public:
    virtual ~ToolDialect() = default;

    // The entries a question adds to the conversation; first: the conversation
    // is empty (a provider that keeps the instruction among the messages gets
    // it first).
    virtual QJsonArray question(const QString &text, const QString &system, bool first) const = 0;
    virtual QJsonArray toolList(const QList<ToolDefinition> &tools) const = 0;
    // One request with the conversation; the reply's JSON object. A streamed
    // reply hands onText the answer so far after every piece.
    virtual QCoro::Task<QJsonObject> send(ChatClients clients, ChatRequest request, QJsonArray messages,
                                          std::function<void(const QString &)> onText) const = 0;
    // Fails with AiReplyError when the reply lacks what every reply has.
    virtual ModelTurn read(const QJsonObject &reply) const = 0;
    // The entries that give the results (texts, in the calls' order) back.
    virtual QJsonArray results(const QList<ToolCall> &calls, const QStringList &texts) const = 0;
};

// The dialect of "gemini", "openai" or "local"; "claude" for any other id.
const ToolDialect &toolDialect(const QString &provider);

} // namespace platform::ai
