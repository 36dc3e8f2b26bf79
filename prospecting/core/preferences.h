#pragma once

#include "platform/storage/preference_store.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The prospecting application's plain preferences: one JSON value per key,
// each in its own file of the application's configuration folder. Never secrets.
namespace prospecting::Preferences {

// The store, or none when the system offers no configuration folder.
platform::PreferenceStore *store();

// The stored value, or nothing. Throws platform::io_files::FileError.
std::optional<QJsonValue> read(const QString &key);
// Throws platform::io_files::FileError.
void write(const QString &key, const QJsonValue &value);
void remove(const QString &key);

} // namespace prospecting::Preferences
