#include "order_intake/app/state.h"

#include "order_intake/engine/xlsx.h"

#include <QJsonValue>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcCatalog, "tessaro.order_intake.catalog")

// The document "per_box": item code -> pieces per box set by hand.
QHash<QString, double> handSetPerBox(const QJsonObject &document)
{
    QHash<QString, double> perBox;
    for (auto it = document.constBegin(); it != document.constEnd(); ++it) {
        if (!it.value().isDouble())
            throw platform::AppError(u"μη αριθμητική τιμή τεμαχίων ανά κιβώτιο για τον κωδικό "_s + it.key());
        perBox.insert(it.key(), it.value().toDouble());
    }
    return perBox;
}

} // namespace

QCoro::Task<> AppState::loadCatalog()
{
    const QPointer<AppState> alive(this);
    QString failure;
    try {
        const std::optional<QByteArray> items = co_await storage.readFile(ErpFile::items);
        if (!alive)
            co_return;
        if (!items) {
            catalog.reset();
        } else {
            catalog = Catalog::fromSheet(readXlsx(*items));
            const std::optional<QByteArray> boxes = co_await storage.readFile(ErpFile::boxes);
            if (!alive)
                co_return;
            if (boxes)
                catalog->applyPerBox(loadPerBox(readXlsx(*boxes)));
            const std::optional<QByteArray> customerBook = co_await storage.readFile(ErpFile::customers);
            if (!alive)
                co_return;
            if (customerBook)
                customers = Customers::fromSheet(readXlsx(*customerBook));
            else
                customers.reset();
        }
        const QJsonObject perBox = co_await storage.readJson(u"per_box"_s);
        if (!alive)
            co_return;
        if (catalog)
            catalog->applyPerBox(handSetPerBox(perBox));
    } catch (const platform::AppError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    if (!failure.isEmpty())
        error = u"Ο κατάλογος δεν διαβάστηκε: "_s + failure;
    Q_EMIT changed();
}

// Re-importing changed source workbooks comes with the import of ERP files;
// until then the stored copies stay as they are.
QCoro::Task<> AppState::reloadChangedFiles()
{
    if (!settings.filePaths.isEmpty())
        qCWarning(lcCatalog) << "changed ERP source files are not re-imported in this build";
    co_return;
}

} // namespace order_intake
