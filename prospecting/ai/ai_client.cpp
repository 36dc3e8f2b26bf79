#include "prospecting/ai/ai_client.h"

#include "platform/ai/json_values.h"
#include "platform/errors/format_error.h"
#include "platform/json/ordered_json.h"
#include "platform/net/http_client.h"
#include "platform/regex/ecma_regex.h"

#include <QJsonArray>
#include <QStringDecoder>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace prospecting {

namespace {

const QString kEmptyAnswer = u"Κενή απάντηση από την AI"_s;

// The answer's object, or nothing when the body is not UTF-8 JSON of an object.
std::optional<QJsonObject> answerObject(const QByteArray &body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        return std::nullopt;
    const std::optional<QJsonValue> value = platform::parseJsonValue(text.toUtf8());
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

QString statusMessage(int status, const std::optional<QJsonObject> &object)
{
    // The HTTP layer keeps no reason phrase: without the provider's own
    // message the reason is empty.
    QString reason;
    if (object && object->value(u"error"_s).isObject())
        reason = platform::ai::textOf(object->value(u"error"_s).toObject().value(u"message"_s));
    if (status == 401 || status == 403)
        return u"Λάθος ή ανενεργό κλειδί API ("_s + reason + u')';
    if (status == 404)
        return u"Δεν βρέθηκε το μοντέλο ("_s + reason + u')';
    if (status == 429)
        return u"Πολλά αιτήματα ή εξαντλήθηκε το όριο· δοκίμασε σε λίγο"_s;
    if (status < 500)
        return u"Σφάλμα AI %1: %2"_s.arg(status).arg(reason);
    return u"Ο πάροχος AI δεν απαντά αυτή τη στιγμή"_s;
}

} // namespace

AiClient::AiClient(AiEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
{
}

std::unique_ptr<AiClient> AiClient::create(const AiEndpoint &endpoint)
{
    if (aiPresetInfo(endpoint.preset).api == AiApi::openAiCompatible)
        return std::make_unique<OpenAiCompatibleClient>(endpoint);
    return std::make_unique<AnthropicClient>(endpoint);
}

QCoro::Task<QJsonObject> AiClient::post(QString path, QList<std::pair<QByteArray, QByteArray>> headers,
                                        QByteArray body, std::chrono::seconds timeout) const
{
    const QUrl url(m_endpoint.url + path);
    if (!platform::isSafeAddress(url))
        throw AiException(u"Η διεύθυνση της AI πρέπει να είναι https:// (http μόνο στον ίδιο υπολογιστή)"_s);
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.deadline = timeout;
    const platform::HttpAnswer answer = co_await platform::httpExchange(std::move(request));
    const std::optional<QJsonObject> object = answerObject(answer.body);
    if (answer.status == 200 && object)
        co_return *object;
    throw AiException(statusMessage(answer.status, object));
}

QJsonObject AiClient::decodeJson(const QString &answer)
{
    static const QRegularExpression fence = platform::ecmaRegex(u"^```(?:json)?\\s*([\\s\\S]*?)\\s*```$");
    QString text = answer.trimmed();
    if (const QRegularExpressionMatch m = fence.match(text); m.hasMatch())
        text = m.captured(1);
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open < 0 || close < open)
        throw AiException(u"Η AI δεν επέστρεψε δεδομένα JSON"_s);
    QString error;
    const std::optional<QJsonValue> value =
        platform::parseJsonValue(QStringView(text).mid(open, close - open + 1).toUtf8(), &error);
    if (!value)
        throw platform::FormatError(error);
    if (!value->isObject())
        throw AiException(u"Η AI δεν επέστρεψε αντικείμενο JSON"_s);
    return value->toObject();
}

QCoro::Task<QString> AnthropicClient::complete(QString system, QString user, std::optional<QJsonObject> schema)
{
    platform::EncodedMembers outputConfig{{u"effort"_s, platform::jsonText(u"low"_s)}};
    if (schema) {
        outputConfig.append({u"format"_s, platform::orderedJson({{u"type"_s, u"json_schema"_s},
                                                                  {u"schema"_s, *schema}})});
    }
    const QByteArray body = platform::orderedObject({
        {u"model"_s, platform::jsonText(endpoint().model)},
        {u"max_tokens"_s, QByteArrayLiteral("4096")},
        {u"system"_s, platform::jsonText(system)},
        {u"messages"_s,
         platform::jsonArrayOf({platform::orderedJson({{u"role"_s, u"user"_s}, {u"content"_s, user}})})},
        {u"output_config"_s, platform::orderedObject(outputConfig)},
        {u"fallbacks"_s, platform::jsonText(u"default"_s)},
    });
    QList<std::pair<QByteArray, QByteArray>> headers{
        {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("x-api-key"), endpoint().apiKey.toUtf8()},
        {QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01")},
        {QByteArrayLiteral("anthropic-beta"), QByteArrayLiteral("server-side-fallback-2026-07-01")}};
    const QJsonObject response = co_await post(u"/v1/messages"_s, std::move(headers), body, 60s);
    if (response.value(u"stop_reason"_s).toString() == u"refusal")
        throw AiException(u"Η AI αρνήθηκε το αίτημα"_s);
    QString text;
    for (const QJsonValue &part : response.value(u"content"_s).toArray()) {
        const QJsonObject object = part.toObject();
        if (part.isObject() && object.value(u"type"_s).toString() == u"text")
            text += platform::ai::textOf(object.value(u"text"_s));
    }
    if (text.isEmpty())
        throw AiException(kEmptyAnswer);
    co_return text;
}

QCoro::Task<QString> OpenAiCompatibleClient::complete(QString system, QString user,
                                                      std::optional<QJsonObject> schema)
{
    QJsonObject body{
        {u"model"_s, endpoint().model},
        {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, system}},
                                   QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, user}}}},
    };
    if (schema)
        body.insert(u"response_format"_s, QJsonObject{{u"type"_s, u"json_object"_s}});
    QList<std::pair<QByteArray, QByteArray>> headers{
        {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}};
    if (!endpoint().apiKey.isEmpty())
        headers.append({QByteArrayLiteral("authorization"), "Bearer " + endpoint().apiKey.toUtf8()});
    const auto timeout = aiPresetInfo(endpoint().preset).local ? 180s : 60s;
    const QJsonObject response =
        co_await post(u"/chat/completions"_s, std::move(headers), platform::jsonText(body), timeout);
    const QJsonArray choices = response.value(u"choices"_s).toArray();
    const QString text = choices.isEmpty()
                             ? QString()
                             : platform::ai::textOf(
                                   choices.first().toObject().value(u"message"_s).toObject().value(u"content"_s));
    if (text.isEmpty())
        throw AiException(kEmptyAnswer);
    co_return text;
}

} // namespace prospecting
