#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// JSON objects whose members keep the order they are given in, for peers that
// expect their fields in a fixed order (Qt's objects sort them by name).
namespace platform {

using OrderedMembers = QList<std::pair<QString, QJsonValue>>;
// Members whose values are already JSON text: nested ordered objects, or
// numbers written in a form of their own.
using EncodedMembers = QList<std::pair<QString, QByteArray>>;

// Any JSON value as compact text.
QByteArray jsonText(const QJsonValue &value);

// The compact JSON text of an object with its members in the given order.
QByteArray orderedJson(const OrderedMembers &members);
QByteArray orderedObject(const EncodedMembers &members);

// The array of the values given as JSON text.
QByteArray jsonArrayOf(const QList<QByteArray> &encodedValues);

// Any JSON text, the bare values (null, a number) included; nothing for a text
// that is no JSON, with the parser's message in `error` when given.
std::optional<QJsonValue> parseJsonValue(const QByteArray &text, QString *error = nullptr);

} // namespace platform
