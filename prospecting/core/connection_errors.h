#pragma once

#include <QString>

#include <exception>
#include <optional>

// What a failed backend call means to the user, and the texts kept while they
// are being saved.
namespace prospecting {

enum class ConnectionFailure { network, timeout, session, permission, server, unknown };

ConnectionFailure classifyConnectionError(const std::exception &error);
// The Greek message of the failure's kind, through tr().
QString connectionMessage(const std::exception &error);

// Texts the user wrote that the backend has not accepted yet, by their kind
// (the scope, say the notes of a business) and what they belong to (the id).
// They live as long as the process.
namespace ConnectionDrafts {
// Keeps the text for (scope, id) in place of an earlier one; returns it.
QString put(const QString &scope, const QString &id, const QString &text);
std::optional<QString> read(const QString &scope, const QString &id);
// Forgets the kept text only when it is this text, so a save that succeeds
// late never drops a newer draft.
void acknowledge(const QString &scope, const QString &id, const QString &text);
} // namespace ConnectionDrafts

} // namespace prospecting
