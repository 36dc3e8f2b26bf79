#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Lenient reading of values in stored JSON documents.
namespace platform {

// A whole JSON number that fits in 64 bits.
std::optional<qint64> jsonInteger(const QJsonValue &value);

// The text form of any JSON value: texts as they are, numbers in their shortest
// form, true, false, null, and arrays and objects as compact JSON.
QString jsonTextForm(const QJsonValue &value);

} // namespace platform
