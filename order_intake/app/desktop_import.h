#pragma once

#include "order_intake/app/settings.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// What the older desktop version of the application left on this computer,
// gathered once on the desktop and written into the new storage by AppState.
namespace order_intake {

// An ERP workbook the old version was using.
struct OldErpFile
{
    QString path;         // as the old configuration wrote it
    QByteArray bytes;
    qint64 modifiedMs = 0; // the file's modification time; 0 when unknown
};

struct DesktopImport
{
    QJsonObject config;              // the old "config.json"
    QHash<QString, QString> secrets; // new secret name -> clear text, only those unprotected
    QJsonValue learned;              // "learned.json"; undefined when missing or not JSON
    QJsonValue senders;              // "customers_by_email.json"; likewise
    std::optional<QByteArray> logo;
    QMap<ErpFile, OldErpFile> files; // only those that exist
};

// The settings the old configuration held, over the defaults: a value of another
// type than the default's is not taken. Throws platform::AppError when the second
// mailbox's port is there but is not a number.
Settings settingsFromOldConfig(const QJsonObject &config);

} // namespace order_intake
