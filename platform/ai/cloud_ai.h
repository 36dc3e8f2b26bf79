#pragma once

#include "platform/net/http_client.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

// The client of the cloud AI providers "claude"
// (Anthropic), "gemini" (Google) and "openai" (OpenAI). Keys travel only in
// request headers, only to https addresses (or the loopback interface), and
// never appear in error texts.
namespace platform::ai {

// A row of the provider table.
struct Provider
{
    QString id;
    QString name;     // shown to the user
    QString keyWhere; // where the user gets a key
};

// "claude", "gemini", "openai" and "local", in this order.
const QList<Provider> &providers();

// The provider's display name, or the id itself for an unknown one.
QString providerName(const QString &provider);

// The request headers of the provider with the key.
platform::HttpHeaders headers(const QString &provider, const QString &key);

// Where each provider's API is reached (scheme, host and port).
struct CloudEndpoints
{
    QUrl anthropic{QStringLiteral("https://api.anthropic.com")};
    QUrl gemini{QStringLiteral("https://generativelanguage.googleapis.com")};
    QUrl openai{QStringLiteral("https://api.openai.com")};
};

// The model Anthropic requests always name.
const QString &claudeModel();

// The body of an Anthropic Messages request: the fixed model and settings,
// the instruction and the messages.
QJsonObject claudeBody(const QString &system, const QJsonArray &messages);
// The texts of Anthropic content blocks of type "text", joined by line breaks.
QString claudeText(const QJsonArray &content);
// The texts of Gemini content parts, joined without separator.
QString geminiText(const QJsonArray &parts);

// A photo or PDF for a provider's vision model, with what the model is told.
struct VisionRequest
{
    QString provider;
    QString key;
    // For "gemini" and "openai" an empty model means the first of listModels;
    // "claude" always uses claudeModel().
    QString model;
    QByteArray bytes; // a JPEG photo or a PDF
    bool isPdf = false;
    QString pdfName; // the file name a PDF goes under (OpenAI asks for one)
    QString system;  // the system prompt
    QString text;    // the user's words that go with the file
};

// Requests to the cloud providers. Failures are CloudAiError with a Greek
// message (missing key, no connection, time-out, refused key, exhausted
// quota, provider errors), or AiReplyError for an answer that is not the
// JSON it should be. Nothing is retried. The client must outlive its calls.
class CloudAi
{
public:
    explicit CloudAi(CloudEndpoints endpoints = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(180));

    // The endpoint of the provider followed by the path (and query).
    QUrl address(const QString &provider, const QString &path) const;

    // Where the provider's chat requests go: Anthropic's messages, the model's
    // Gemini generateContent, else OpenAI's chat completions.
    QUrl chatAddress(const QString &provider, const QString &model) const;

    // POSTs the body as JSON with the provider's headers; the answer's JSON object.
    QCoro::Task<QJsonObject> post(QString provider, QString key, QUrl address, QJsonObject body) const;

    // The model's reply to the file and the words: its text parts joined.
    QCoro::Task<QString> visionReply(VisionRequest request) const;

    // The provider's usable chat models, best first (possibly none).
    QCoro::Task<QStringList> listModels(QString provider, QString key) const;

private:
    QCoro::Task<QJsonObject> get(QString provider, QString key, QUrl address) const;
    QCoro::Task<QJsonObject> send(platform::HttpRequest request, QString provider, QString key) const;

    CloudEndpoints m_endpoints;
    std::chrono::milliseconds m_timeout;
};

} // namespace platform::ai
