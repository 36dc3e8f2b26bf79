#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// The client of the local model server (Ollama)
// on this PC: plain HTTP to the loopback interface only, nothing leaves the
// machine. Failures are CloudAiError with a Greek message; a streamed reply
// that breaks off while it is read fails with AiReplyError.
namespace platform::ai {

// Starts the local model server; yes once it answers. Never fails.
using ServerStarter = std::function<QCoro::Task<bool>()>;

struct LocalAiOptions
{
    // Where the server listens; anything but a loopback address counts as no server.
    QUrl address{QStringLiteral("http://127.0.0.1:11434")};
    // Starts the server when it does not answer; empty: it is never started.
    ServerStarter start;
    std::chrono::milliseconds statusTimeout = std::chrono::seconds(3);
    std::chrono::milliseconds warmUpTimeout = std::chrono::seconds(180);
    std::chrono::milliseconds chatTimeout = std::chrono::seconds(600);
    std::chrono::milliseconds streamStart = std::chrono::seconds(120);   // until the reply begins
    std::chrono::milliseconds streamSilence = std::chrono::seconds(600); // between two pieces
};

// Whether the server answers, and its installed model names in its order.
struct LocalStatus
{
    bool running = false;
    QStringList models;
};

// The assistant's model.
const QString &assistantModel();
// The vision models, preferred first; the first is the default.
const QStringList &visionModels();
// The Ollama web site, named in the messages about a server that does not run.
const QString &ollamaSite();

// The first vision model that is installed (its name, or its name followed
// by ":latest", is in the list), else the default one.
QString pickVisionModel(const QStringList &installed);

// Requests to the local model server. The client must outlive its calls.
class LocalAi
{
public:
    explicit LocalAi(LocalAiOptions options = {});

    // Never fails: a server that does not answer gives (false, no models).
    QCoro::Task<LocalStatus> ollamaStatus() const;
    // The required models that are not installed; starts the server once
    // through the hook when it does not answer, and fails when it still does not.
    QCoro::Task<QStringList> ollamaMissing() const;
    // Loads the model and keeps it loaded for 30 minutes. Never fails.
    QCoro::Task<> warmUp(QString model) const;
    // One chat request; starts the server once through the hook when it does
    // not answer, and sends the request again.
    QCoro::Task<QJsonObject> ollamaChat(QJsonObject body) const;
    // A streamed chat request: onText gets the whole answer so far after every
    // piece; the result has the shape of a non-streamed reply. A request the
    // server does not stream (no start within the limit, an error status)
    // goes again through ollamaChat without streaming.
    QCoro::Task<QJsonObject> ollamaChatStream(QJsonObject body, std::function<void(const QString &)> onText) const;
    // Shows the pages (JPEG) one after the other to the vision model with the
    // system prompt and the user's words; the replies' texts in page order.
    QCoro::Task<QStringList> visionReplies(QList<QByteArray> pages, QString system, QString text,
                                           QString model) const;

private:
    QUrl url(const QString &path) const;

    LocalAiOptions m_options;
};

} // namespace platform::ai
