#include "order_intake/app/state.h"

#include "order_intake/app/delivery.h"
#include "order_intake/app/order.h"
#include "order_intake/app/order_workbook.h"
#include "order_intake/app/pylon.h"
#include "order_intake/app/pylon_bridge.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString pylonPasswordSecret = u"pylon_password"_s;

// "Παράδοση 7/3/2025 · Αρ. 17 · <subject>", of the parts the order has.
QString pylonComment(const Order &order)
{
    QStringList parts;
    if (order.delivery)
        parts.append(u"Παράδοση "_s + deliveryDmy(*order.delivery));
    if (!order.orderNo.isEmpty())
        parts.append(u"Αρ. "_s + order.orderNo);
    if (!order.mail.subject.isEmpty())
        parts.append(order.mail.subject);
    return parts.join(u" · "_s);
}

QList<QList<platform::CellValue>> cellValues(const QList<QStringList> &cells)
{
    QList<QList<platform::CellValue>> rows;
    rows.reserve(cells.size());
    for (const QStringList &line : cells) {
        QList<platform::CellValue> row;
        row.reserve(line.size());
        for (const QString &cell : line)
            row.append(cell);
        rows.append(row);
    }
    return rows;
}

} // namespace

bool AppState::pylonReady() const
{
    return Pylon::ready(settings.pylon);
}

bool AppState::pylonBridge() const
{
    return Pylon::isBridge(settings.pylon);
}

QCoro::Task<bool> AppState::hasPylonPassword() const
{
    const std::optional<QString> password = co_await storage.secret(pylonPasswordSecret);
    co_return password && !password->isEmpty();
}

QCoro::Task<> AppState::setPylonPassword(QString password)
{
    std::optional<QString> secret;
    if (!password.isEmpty())
        secret = password;
    co_await storage.setSecretOrThrow(pylonPasswordSecret, secret);
}

QCoro::Task<> AppState::testPylon(PylonSettings pylonSettings, QString password)
{
    if (password.isEmpty()) {
        const std::optional<QString> stored = co_await storage.secret(pylonPasswordSecret);
        password = stored.value_or(QString());
    }
    Pylon pylon(pylonSettings, password);
    co_await pylon.login();
}

QCoro::Task<QString> AppState::sendPylon(Order order, QString vatNumber)
{
    for (Row &row : order.rows)
        fillTotals(row);
    const QString comment = pylonComment(order);
    const platform::LifetimeGuard alive(this);
    QString answer;
    if (Pylon::isBridge(settings.pylon)) {
        const QString key = pylonOrderKey(deviceId, order.header.id + u"|"_s + order.orderNo);
        const QString customerCode = order.customer ? order.customer->code : QString();
        const QByteArray request = pylonBridgeOrder(settings.pylon, key, customerCode, order.rows, comment);
        const std::optional<std::optional<QString>> accessKey = co_await alive(storage.secret(pylonBridgeKeySecret()));
        if (!accessKey)
            co_return answer;
        const QUrl server = accountClient.service().server;
        const QString device = deviceId;
        const QString license = accessKey->value_or(QString());
        answer = co_await sendPylonBridge(server, license, device, request);
    } else {
        const std::optional<std::optional<QString>> password = co_await alive(storage.secret(pylonPasswordSecret));
        if (!password)
            co_return answer;
        // Every send logs in afresh.
        Pylon pylon(settings.pylon, password->value_or(QString()));
        answer = co_await pylon.sendOrder(vatNumber, order.rows, comment);
    }
    if (!alive)
        co_return answer;
    const QString via = u"pylon"_s;
    if (co_await alive(recordStat(order, via)))
        touch(Area::statistics);
    co_return answer;
}

QCoro::Task<QJsonObject> AppState::setupPylonBridge(std::optional<QString> ip, bool reset)
{
    const std::optional<QString> accessKey = co_await storage.secret(pylonBridgeKeySecret());
    if (!accessKey || accessKey->isEmpty())
        throw PylonError(u"Η σύνδεση με το Pylon μέσω Corvana δεν έχει ενεργοποιηθεί για αυτόν τον λογαριασμό."_s);
    const QUrl server = accountClient.service().server;
    const QString license = *accessKey;
    const QString device = deviceId;
    co_return co_await pylonBridgeSetup(server, license, device, ip, reset);
}

QCoro::Task<QString> AppState::importFromPylon()
{
    if (!Pylon::ready(settings.pylon))
        throw PylonError(u"Συμπληρώστε πρώτα τη σύνδεση με το Pylon και αποθηκεύστε."_s);
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<QString>> password = co_await alive(storage.secret(pylonPasswordSecret));
    if (!password)
        co_return QString();
    // One Pylon for both tables: one login.
    Pylon pylon(settings.pylon, password->value_or(QString()));
    const QString itemsSummary = co_await importPylonTable(pylon, ErpFile::items);
    if (!alive)
        co_return itemsSummary;
    QString customersSummary;
    try {
        customersSummary = co_await importPylonTable(pylon, ErpFile::customers);
    } catch (const platform::AppError &failure) {
        customersSummary = u"πελάτες: "_s + failure.message();
    }
    // After the table or its failure.
    if (!alive)
        co_return itemsSummary;
    settings.fileCounts.insert(u"pylon_time"_s, QDateTime::currentMSecsSinceEpoch());
    co_await saveSettings();
    co_return itemsSummary + u" · "_s + customersSummary;
}

QCoro::Task<QString> AppState::importPylonTable(Pylon &pylon, ErpFile kind)
{
    const bool itemsTable = kind == ErpFile::items;
    const QString script = pylon.settings().value(itemsTable ? u"pylon_items"_s : u"pylon_customers"_s);
    PylonTable table(itemsTable ? pylonItemAliases() : pylonCustomerAliases());
    co_await pylon.getAll(script, table);
    if (table.isEmpty())
        throw PylonError(u"Το Script «"_s + script + u"» δεν έστειλε εγγραφές."_s);
    if (!table.header().contains(u"Κωδικός"_s))
        throw PylonError(u"Το Script «"_s + script + u"» δεν έχει πεδίο κωδικού. Πεδία: "_s
                         + table.firstFieldNames(15).join(u", "_s));
    const QByteArray workbook = platform::buildTableXlsx(erpLabel(kind), table.header(), cellValues(table.cells()));
    const platform::LifetimeGuard alive(this);
    const QString fileName = u"Pylon · "_s + script;
    const QString summary = co_await importFile(kind, fileName, workbook);
    if (!alive)
        co_return summary;
    // No earlier source workbook is re-imported over the Pylon table.
    settings.filePaths.remove(erpName(kind));
    if (itemsTable)
        settings.filePaths.remove(erpName(ErpFile::boxes));
    co_return summary;
}

} // namespace order_intake
