#pragma once

#include "order_intake/app/desktop_import.h"
#include "order_intake/desktop/backend_io.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The files the older desktop version kept in the user's roaming folder, with
// its passwords and keys protected by Windows for the current user.
namespace order_intake {

// The roaming folder's "Tallibo"; empty where there is no roaming folder.
QString oldDataDir();

// Everything of the old version to take over, or nothing off the Windows desktop
// or without an old configuration. Throws platform::ProcessStartError when the
// protected values cannot be opened because PowerShell does not start.
QCoro::Task<std::optional<DesktopImport>> desktopImport(Desktop desktop, QString dataDir = oldDataDir());

// The decoded content of a file in the old folder; nothing when it is missing,
// unreadable or not JSON.
std::optional<QJsonValue> readOldJson(const QString &dataDir, const QString &fileName);

// A file given by a path that begins with a drive letter, or relative to the old
// folder; nothing when it does not exist.
std::optional<QByteArray> readOldFile(const QString &dataDir, const QString &path);

// The clear texts of the values protected for the current user, by name; a value
// that cannot be opened is left out, and all are when the unprotect step gives
// no answer. Throws platform::ProcessStartError.
QCoro::Task<QHash<QString, QString>> dpapiUnprotect(Desktop desktop, QHash<QString, QString> protectedValues);

} // namespace order_intake
