#pragma once

#include "platform/errors/app_error.h"
#include "prospecting/ai/ai_config.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace prospecting {

// A failed AI request, with a ready Greek message.
class AiException : public platform::AppError
{
public:
    using AppError::AppError;
};

// One endpoint's chat: a system text and a user text in, the answer text out.
// Failures are AiException or the HTTP layer's own platform::HttpFailure.
class AiClient
{
public:
    explicit AiClient(AiEndpoint endpoint);
    virtual ~AiClient() = default;
    AiClient(const AiClient &) = delete;
    AiClient &operator=(const AiClient &) = delete;

    // The client of the endpoint's protocol.
    static std::unique_ptr<AiClient> create(const AiEndpoint &endpoint);

    // The answer text, never empty. With a schema the answer is asked for as JSON.
    virtual QCoro::Task<QString> complete(QString system, QString user,
                                          std::optional<QJsonObject> schema = std::nullopt) = 0;

    // The JSON object of an answer: a code fence is unwrapped, and the span from
    // the first "{" to the last "}" is parsed. A syntax error is
    // platform::FormatError.
    static QJsonObject decodeJson(const QString &answer);

protected:
    // POSTs the JSON body to the endpoint's address followed by the path and
    // returns the answer object, failing as the status check says. The key is
    // sent only to https or loopback addresses.
    QCoro::Task<QJsonObject> post(QString path, QList<std::pair<QByteArray, QByteArray>> headers, QByteArray body,
                                  std::chrono::seconds timeout) const;

    const AiEndpoint &endpoint() const { return m_endpoint; }

private:
    AiEndpoint m_endpoint;
};

// The factory the AI tasks use; tests put their own in its place.
using AiClientFactory = std::function<std::unique_ptr<AiClient>(const AiEndpoint &)>;

// The Anthropic Messages protocol.
class AnthropicClient : public AiClient
{
public:
    using AiClient::AiClient;
    QCoro::Task<QString> complete(QString system, QString user, std::optional<QJsonObject> schema) override;
};

// OpenAI-compatible chat completions (OpenAI, Gemini, Mistral, Ollama, LM Studio).
class OpenAiCompatibleClient : public AiClient
{
public:
    using AiClient::AiClient;
    QCoro::Task<QString> complete(QString system, QString user, std::optional<QJsonObject> schema) override;
};

} // namespace prospecting
