#pragma once

#include "tests/support/http_stand_in.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// A language model that calls tools, played on an HttpStandIn in the exact
// wire format of one provider: "claude" (Anthropic Messages), "openai" (chat
// completions), "gemini" (generateContent) or "local" (the local model
// server's streamed chat). Each request gets the next reply of its script;
// the last one repeats once the script runs out.
namespace test_support {

struct ScriptedCall
{
    QString name;
    QJsonObject arguments;
};

struct ScriptedReply
{
    QList<ScriptedCall> calls; // tools the model asks for; none: a final answer
    QString text;              // the answer, or words said before the calls
    int status = 200;          // an error status answers with errorBody instead
    QByteArray errorBody = R"({"error":{"message":"overloaded"}})";

    static ScriptedReply call(const QString &name, const QJsonObject &arguments = {});
    static ScriptedReply answer(const QString &text);
    static ScriptedReply failure(int status);
};

class ModelStandIn
{
public:
    ModelStandIn(HttpStandIn &server, QString provider, QString model);

    void script(QList<ScriptedReply> replies);
    // The bodies of the requests so far.
    QList<QJsonObject> bodies() const;
    // The conversation a request carried ("messages", or "contents" for Gemini).
    QJsonArray conversation(qsizetype request) const;
    // For every request so far, what made its conversation one that the
    // provider would refuse (a tool request without its results, results
    // nobody asked for, an empty turn); empty when none was.
    const QStringList &faults() const { return m_faults; }
    // The tool results (texts) a request carried after the last model turn.
    QStringList toolResults(qsizetype request) const;

private:
    HttpStandIn::Reply reply(const HttpStandIn::Request &request);

    HttpStandIn &m_server;
    QString m_provider;
    QString m_model;
    QByteArray m_path;
    QList<ScriptedReply> m_script;
    qsizetype m_next = 0;
    int m_callIds = 0;
    QStringList m_faults;
};

// What makes the conversation one the provider would refuse; "" for none.
QString conversationFault(const QString &provider, const QJsonArray &conversation);

} // namespace test_support
