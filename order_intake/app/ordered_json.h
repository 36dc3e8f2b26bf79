#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace order_intake {

using OrderedMembers = QList<std::pair<QString, QJsonValue>>;

// The compact JSON text of an object with its members in the given order
// (QJsonObject sorts them).
QByteArray orderedJson(const OrderedMembers &members);

// Any JSON text, the bare values (null, a number) included; nothing for a text
// that is no JSON, with the parser's message in `error` when given.
std::optional<QJsonValue> parseJsonValue(const QByteArray &text, QString *error = nullptr);

} // namespace order_intake
