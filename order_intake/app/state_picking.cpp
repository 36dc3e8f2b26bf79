#include "order_intake/app/desktop_services.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/picking.h"
#include "order_intake/app/state.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace order_intake {

QCoro::Task<std::optional<QString>> AppState::exportPickList(QDate day, QList<PickLine> lines, PickListExport how,
                                                             bool byDelivery)
{
    const platform::LifetimeGuard alive(this);
    const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
    // The pieces per box as the catalogue has them now.
    QHash<QString, std::optional<double>> perBox;
    for (const PickLine &line : lines)
        perBox.insert(line.code, perBoxOf(line.code));
    const PerBoxOf perBoxOfCode = [perBox](const QString &code) { return perBox.value(code); };
    const QString exportFolder = outDir();

    if (how == PickListExport::print) {
        const QString companyName = settings.companyName;
        const std::optional<QList<OrderStat>> records = co_await alive(loadStats());
        if (!records)
            co_return std::nullopt;
        const QList<OrderStat> dayOrders = ordersOn(*records, day, byDelivery);
        QSet<QString> customerNames;
        for (const OrderStat &record : dayOrders)
            customerNames.insert(record.customer);
        const QString html = pickHtml(day, lines, int(dayOrders.size()), int(customerNames.size()), perBoxOfCode,
                                      companyName, byDelivery);
        const std::optional<std::optional<QString>> temp = co_await alive(storage.tempDir());
        if (!temp)
            co_return std::nullopt;
        co_return desktopServices->saveExport(temp->value_or(exportFolder), pickFileName(day, u"html"_s),
                                              html.toUtf8());
    }

    const QByteArray workbook = pickXlsx(lines, perBoxOfCode);
    if (how == PickListExport::share) {
        const std::optional<std::optional<QString>> temp = co_await alive(storage.tempDir());
        if (!temp)
            co_return std::nullopt;
        const QString folder = temp->value_or(QString());
        const QString fileName = pickFileName(day, u"xlsx"_s);
        const QString subject = u"Λίστα συλλογής "_s + pickDate(day);
        const QString none;
        co_await desktopServices->sendWithAttachment(folder, fileName, workbook, none, true, subject, none);
        co_return std::nullopt;
    }
    co_return desktopServices->saveExport(exportFolder, pickFileName(day, u"xlsx"_s), workbook);
}

} // namespace order_intake
