#pragma once

#include "order_intake/app/pylon.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The maker's Pylon bridge: orders posted to the maker's server, which keeps
// them in a database that Pylon's own scenario reads. Both requests carry the
// access key issued with the account and the device id.
namespace order_intake {

// The secret that keeps the bridge's access key; it comes with the account's
// company configuration and is never shown.
inline QString pylonBridgeKeySecret()
{
    return QStringLiteral("pylon_bridge_key");
}

// "TL-" and 20 lower-case hexadecimal digits of SHA-256 over the device id,
// "|" and the text (message id, "|", order number): the same order from the
// same device always has the same key.
QString pylonOrderKey(const QString &deviceId, const QString &text);

// The bridge order as JSON text, its keys in the bridge's order. Throws
// PylonError without a customer code, for a row without code or quantity, and
// without rows.
QByteArray pylonBridgeOrder(const PylonSettings &settings, const QString &key, const QString &customerCode,
                            const QList<Row> &rows, const QString &comment);

// Posts the order to the server; the text for the clerk. Throws PylonError.
QCoro::Task<QString> sendPylonBridge(QUrl server, QString accessKey, QString deviceId, QByteArray order,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(40));

// Activates the company's bridge database, optionally with the Pylon server's
// new public address and a new password; the connection values. Throws PylonError.
QCoro::Task<QJsonObject> pylonBridgeSetup(QUrl server, QString accessKey, QString deviceId,
                                          std::optional<QString> ip, bool reset,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(40));

} // namespace order_intake
