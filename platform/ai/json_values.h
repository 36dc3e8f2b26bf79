#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Reading the JSON answers of AI services.
namespace platform::ai {

// A member as text: "" when missing or null, texts as they are, other
// values in their JSON text form.
QString textOf(const QJsonValue &value);

// The body decoded as UTF-8 JSON, which must be an object; otherwise fails
// with AiReplyError carrying the message.
QJsonObject jsonObjectOf(const QByteArray &body, const QString &unreadable);

} // namespace platform::ai
