#include "platform/ai/local_ai.h"

#include "platform/ai/ai_errors.h"
#include "platform/ai/json_values.h"
#include "platform/net/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform::ai {
namespace {

const QString keepAlive = u"30m"_s;

platform::HttpHeaders jsonHeaders()
{
    return {{"content-type", "application/json"}};
}

bool has(const QStringList &installed, const QString &model)
{
    return installed.contains(model) || installed.contains(model + u":latest"_s);
}

QString notRunning()
{
    return u"Το τοπικό AI (Ollama) δεν τρέχει. Ανοίξτε το Ollama ή εγκαταστήστε το από "_s + ollamaSite() + u'.';
}

QString unreadableLocalReply()
{
    return u"Το τοπικό AI έστειλε απάντηση που δεν διαβάζεται."_s;
}

QJsonObject withStream(QJsonObject body, bool stream)
{
    body.insert(u"stream"_s, stream);
    return body;
}

} // namespace

const QString &assistantModel()
{
    static const QString model = u"qwen3:8b"_s;
    return model;
}

const QStringList &visionModels()
{
    static const QStringList models{u"qwen2.5vl:7b"_s, u"qwen3-vl:8b-instruct"_s};
    return models;
}

const QString &ollamaSite()
{
    static const QString site = u"https://ollama.com"_s;
    return site;
}

QString pickVisionModel(const QStringList &installed)
{
    for (const QString &model : visionModels()) {
        if (has(installed, model))
            return model;
    }
    return visionModels().first();
}

LocalAi::LocalAi(LocalAiOptions options)
    : m_options(std::move(options))
{
}

QUrl LocalAi::url(const QString &path) const
{
    if (!platform::isLoopbackAddress(m_options.address))
        return QUrl();
    return QUrl(m_options.address.toString(QUrl::StripTrailingSlash) + path);
}

QCoro::Task<LocalStatus> LocalAi::ollamaStatus() const
{
    platform::HttpRequest request{"GET", url(u"/api/tags"_s), {}, {}};
    request.deadline = m_options.statusTimeout;
    LocalStatus status;
    try {
        const platform::HttpAnswer answer = co_await platform::httpExchange(std::move(request));
        const QJsonObject tags = jsonObjectOf(answer.body, unreadableLocalReply());
        const QJsonArray models = tags.value(u"models"_s).toArray();
        for (const QJsonValue &model : models)
            status.models.append(textOf(model.toObject().value(u"name"_s)));
        status.running = true;
    } catch (const std::exception &) {
        status.models.clear();
    }
    co_return status;
}

QCoro::Task<QStringList> LocalAi::ollamaMissing() const
{
    LocalStatus status = co_await ollamaStatus();
    if (!status.running && m_options.start) {
        const ServerStarter start = m_options.start;
        const bool started = co_await start();
        if (started)
            status = co_await ollamaStatus();
    }
    if (!status.running)
        throw CloudAiError(u"Το τοπικό AI (Ollama) δεν τρέχει ή δεν είναι εγκατεστημένο ("_s + ollamaSite() + u")."_s);
    QStringList missing;
    if (!std::any_of(visionModels().cbegin(), visionModels().cend(),
                     [&status](const QString &model) { return has(status.models, model); }))
        missing.append(visionModels().first());
    if (!has(status.models, assistantModel()))
        missing.append(assistantModel());
    co_return missing;
}

QCoro::Task<> LocalAi::warmUp(QString model) const
{
    const QJsonObject body{{u"model"_s, model}, {u"keep_alive"_s, keepAlive}};
    platform::HttpRequest request{"POST", url(u"/api/generate"_s), jsonHeaders(),
                                  QJsonDocument(body).toJson(QJsonDocument::Compact)};
    request.deadline = m_options.warmUpTimeout;
    try {
        co_await platform::httpExchange(std::move(request));
    } catch (const std::exception &) {
        // The first real request reports the problem.
    }
}

QCoro::Task<QJsonObject> LocalAi::ollamaChat(QJsonObject body) const
{
    platform::HttpRequest request{"POST", url(u"/api/chat"_s), jsonHeaders(),
                                  QJsonDocument(body).toJson(QJsonDocument::Compact)};
    request.deadline = m_options.chatTimeout;
    std::optional<platform::HttpAnswer> answer;
    bool timedOut = false;
    try {
        answer = co_await platform::httpExchange(request);
    } catch (const platform::HttpFailure &failure) {
        timedOut = failure.timedOut();
    }
    if (!answer) {
        if (timedOut)
            throw CloudAiError(u"Το τοπικό AI άργησε πολύ να απαντήσει."_s);
        bool started = false;
        if (m_options.start) {
            const ServerStarter start = m_options.start;
            started = co_await start();
        }
        if (!started)
            throw CloudAiError(notRunning());
        try {
            answer = co_await platform::httpExchange(request);
        } catch (const platform::HttpFailure &) {
            throw CloudAiError(u"Το τοπικό AI (Ollama) δεν απαντάει."_s);
        }
    }
    const QString text = QString::fromUtf8(answer->body);
    if (answer->status == 404 && text.contains(u"not found"_s)) {
        const QString model = textOf(body.value(u"model"_s));
        throw CloudAiError(u"Λείπει το μοντέλο "_s + model + u". Κατεβάστε το: ollama pull "_s + model);
    }
    if (answer->status < 400)
        co_return jsonObjectOf(answer->body, unreadableLocalReply());
    throw CloudAiError(u"Τοπικό AI: "_s + QString::number(answer->status) + u' ' + text.left(200));
}

QCoro::Task<QJsonObject> LocalAi::ollamaChatStream(QJsonObject body,
                                                   std::function<void(const QString &)> onText) const
{
    const QJsonObject streamed = withStream(body, true);
    platform::HttpRequest request{"POST", url(u"/api/chat"_s), jsonHeaders(),
                                  QJsonDocument(streamed).toJson(QJsonDocument::Compact)};
    request.deadline = m_options.streamStart;
    request.silence = m_options.streamSilence;
    std::unique_ptr<platform::HttpStream> stream;
    try {
        stream = co_await platform::HttpStream::open(std::move(request));
    } catch (const platform::HttpFailure &) {
        stream.reset();
    }
    if (!stream || stream->status() >= 400) {
        stream.reset();
        const QJsonObject plain = withStream(body, false);
        co_return co_await ollamaChat(plain);
    }

    QByteArray pending;
    QString answer;
    QJsonArray toolCalls;
    for (;;) {
        std::optional<QByteArray> piece;
        try {
            piece = co_await stream->next();
        } catch (const platform::HttpFailure &) {
            throw AiReplyError(u"Το τοπικό AI σταμάτησε να απαντά."_s);
        }
        if (!piece)
            break;
        pending += *piece;
        // Complete lines only: a line cut between two pieces waits for the rest.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject message = jsonObjectOf(line, unreadableLocalReply()).value(u"message"_s).toObject();
            const QString content = textOf(message.value(u"content"_s));
            if (!content.isEmpty()) {
                answer += content;
                if (onText)
                    onText(answer);
            }
            const QJsonArray calls = message.value(u"tool_calls"_s).toArray();
            for (const QJsonValue &call : calls)
                toolCalls.append(call);
        }
    }
    QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, answer}};
    if (!toolCalls.isEmpty())
        message.insert(u"tool_calls"_s, toolCalls);
    co_return QJsonObject{{u"message"_s, message}};
}

QCoro::Task<QStringList> LocalAi::visionReplies(QList<QByteArray> pages, QString system, QString text,
                                               QString model) const
{
    QStringList replies;
    for (const QByteArray &page : std::as_const(pages)) {
        QJsonObject body{
            {u"model"_s, model},
            {u"stream"_s, false},
            {u"keep_alive"_s, keepAlive},
            {u"options"_s, QJsonObject{{u"temperature"_s, 0}, {u"num_ctx"_s, 8192}}},
            {u"messages"_s,
             QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, system}},
                        QJsonObject{{u"role"_s, u"user"_s},
                                    {u"content"_s, text},
                                    {u"images"_s, QJsonArray{QString::fromLatin1(page.toBase64())}}}}},
        };
        if (model.startsWith(u"qwen3"_s))
            body.insert(u"think"_s, false);
        const QJsonObject reply = co_await ollamaChat(body);
        replies.append(textOf(reply.value(u"message"_s).toObject().value(u"content"_s)));
    }
    co_return replies;
}

} // namespace platform::ai
