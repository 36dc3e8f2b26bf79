#include "platform/ai/json_values.h"

#include "platform/ai/ai_errors.h"
#include "platform/json/json_text.h"

#include <QJsonDocument>

namespace platform::ai {

QString textOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return QString();
    return platform::jsonTextForm(value);
}

QJsonObject jsonObjectOf(const QByteArray &body, const QString &unreadable)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AiReplyError(unreadable);
    return document.object();
}

} // namespace platform::ai
