#pragma once

#include "order_intake/assistant/order_tools.h"
#include "order_intake/ai/privacy.h"
#include "platform/ai/tool_chat.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace order_intake {

class AppState;

// The fixed Greek instruction of the assistant's model.
const QString &assistantPrompt();

// Requests a question may send before it gives up.
inline constexpr int assistantRequestLimit = 12;

// The order assistant: answers the clerk's questions about the open order,
// the catalogue and the mail list, and changes the open order on request,
// through a model of the provider ("claude", "openai", "gemini" or "local";
// any other id talks as "claude") that calls the order tools in a loop.
// What goes to a cloud provider (questions, tool results and failures) is
// redacted and written to the AI log first; the local model server sees the
// data unchanged and nothing is logged. The state outlives the assistant.
class Assistant : public QObject
{
    Q_OBJECT

public:
    // An empty model means the provider's default: "claude" always names its
    // fixed model, "openai" and "gemini" take the first listed model at the
    // first request, "local" the local assistant model. For a cloud provider
    // every sender name of the mail list gets its alias at once.
    Assistant(AppState &state, QString provider, QString key, QString model, MailOpener openMail,
              QObject *parent = nullptr);

    // The answer to the clerk's question. A CloudAiError becomes the answer;
    // other failures pass on. A question that ends without the model's answer
    // (a failure, a refusal, an empty reply, too many steps) leaves the
    // conversation as it was before it, so the next question goes on from there.
    QCoro::Task<QString> ask(QString question);
    // The changes the last question made to the open order, for the clerk.
    QString changesNote() const;
    // Starts a new conversation; short mail ids and aliases stay.
    void reset();
    // The items the last question put on rows are learned as the clerk's own
    // corrections; until then they only stand in the open order.
    QCoro::Task<> confirmChanges();
    qsizetype unconfirmedItems() const { return m_tools.unconfirmedItems(); }

Q_SIGNALS:
    // The local model's answer so far while it streams; "" before each local request.
    void liveText(const QString &text);
    // A tool is about to run: its label ("ψάχνω στον κατάλογο").
    void step(const QString &label);

private:
    struct Outcome
    {
        QString answer;
        bool kept = false; // the question and its steps stay in the conversation
    };

    bool cloud() const;
    QCoro::Task<Outcome> converse(QString question);
    // The request's settings besides the conversation.
    QCoro::Task<platform::ai::ChatRequest> request();
    // The model for "openai" and "gemini": the configured one, else the first listed.
    QCoro::Task<QString> chatModel();
    // The text that answers one tool call.
    QCoro::Task<QString> result(platform::ai::ToolCall call);

    AppState &m_state;
    QString m_provider;
    QString m_key;
    QString m_model;
    const platform::ai::ToolDialect &m_dialect;
    platform::ai::ChatClients m_clients;
    Privacy m_privacy;
    OrderToolbox m_tools;
    QJsonArray m_history;
};

} // namespace order_intake
