#include "order_intake/app/state.h"

#include "order_intake/app/images.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/storage/io_files.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QJsonValue>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcCatalog, "tessaro.order_intake.catalog")

// fileCounts keeps a source's modification time under its kind's name with this ending.
QString timeKey(const QString &name)
{
    return name + u"_time"_s;
}

// The last segment of a path split at "\" or "/".
QString lastSegment(const QString &path)
{
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

// The file's modification time in milliseconds since the epoch (0 when the
// system gives none), or nothing when the file does not exist.
std::optional<qint64> modifiedMs(const QString &path)
{
    const std::optional<QDateTime> time = platform::io_files::modified(path);
    if (!time)
        return std::nullopt;
    return time->isValid() ? time->toMSecsSinceEpoch() : 0;
}

struct Counted
{
    qint64 count = 0; // entries of the workbook
    QString summary;  // what the user is told after the import
};

// Builds the kind's structure from the sheet to count it; fails like the build.
Counted countEntries(ErpFile kind, const platform::Sheet &sheet)
{
    switch (kind) {
    case ErpFile::items: {
        const Catalog catalog = Catalog::fromSheet(sheet);
        const QList<ItemPtr> &items = catalog.items();
        const auto withBox = std::count_if(items.cbegin(), items.cend(),
                                           [](const ItemPtr &item) { return item->perBox.has_value(); });
        return {items.size(), QString::number(items.size()) + u" είδη, "_s + QString::number(withBox)
                                  + u" με τεμάχια ανά κιβώτιο"_s};
    }
    case ErpFile::boxes: {
        const qsizetype codes = loadPerBox(sheet).size();
        return {codes, QString::number(codes) + u" είδη"_s};
    }
    case ErpFile::customers: {
        const qsizetype count = Customers::fromSheet(sheet).list().size();
        return {count, QString::number(count) + u" πελάτες"_s};
    }
    }
    Q_UNREACHABLE();
    return {};
}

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

QCoro::Task<QString> AppState::importFile(ErpFile kind, QString fileName, QByteArray bytes)
{
    const Counted counted = countEntries(kind, platform::readXlsx(bytes));
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(storage.writeFile(kind, bytes)))
        co_return counted.summary;
    settings.fileNames.insert(erpName(kind), fileName);
    settings.fileCounts.insert(erpName(kind), counted.count);
    // A new item list makes the pieces-per-box list of the old one meaningless.
    if (kind == ErpFile::items) {
        const std::optional<QByteArray> none;
        if (!co_await alive(storage.writeFile(ErpFile::boxes, none)))
            co_return counted.summary;
        settings.fileNames.remove(erpName(ErpFile::boxes));
        settings.fileCounts.remove(erpName(ErpFile::boxes));
    }
    if (!co_await alive(saveSettings()))
        co_return counted.summary;
    co_await loadCatalog();
    co_return counted.summary;
}

QCoro::Task<QString> AppState::importFileAt(ErpFile kind, QString path)
{
    // The time before the bytes: a change while they are read is found at the next start.
    const std::optional<qint64> time = modifiedMs(path);
    const std::optional<QByteArray> bytes = platform::io_files::read(path);
    if (!bytes)
        throw platform::io_files::FileError(u"Δεν βρέθηκε το αρχείο "_s + path);
    co_return co_await importSourceFile(kind, path, *bytes, time.value_or(0));
}

QCoro::Task<QString> AppState::importSourceFile(ErpFile kind, QString path, QByteArray bytes, qint64 timeMs)
{
    const QString fileName = lastSegment(path);
    const platform::LifetimeGuard alive(this);
    const QString summary = co_await importFile(kind, fileName, bytes);
    if (!alive)
        co_return summary;
    settings.filePaths.insert(erpName(kind), path);
    if (kind == ErpFile::items)
        settings.filePaths.remove(erpName(ErpFile::boxes));
    settings.fileCounts.insert(timeKey(erpName(kind)), timeMs);
    co_await saveSettings();
    co_return summary;
}

QCoro::Task<> AppState::reloadChangedFiles()
{
    bool anyChanged = false;
    for (auto it = settings.filePaths.cbegin(); it != settings.filePaths.cend(); ++it) {
        const std::optional<qint64> time = modifiedMs(it.value());
        const auto known = settings.fileCounts.constFind(timeKey(it.key()));
        if (time && (known == settings.fileCounts.cend() || *known != *time))
            anyChanged = true;
    }
    if (!anyChanged)
        co_return;

    // Every source again, items first: their import drops the stored boxes list.
    const platform::LifetimeGuard alive(this);
    for (const ErpFile kind : erpFiles) {
        const QString path = settings.filePaths.value(erpName(kind));
        if (path.isEmpty())
            continue;
        try {
            const std::optional<qint64> time = modifiedMs(path);
            const std::optional<QByteArray> bytes = platform::io_files::read(path);
            if (!bytes)
                continue;
            const QString fileName = lastSegment(path);
            if (!co_await alive(importFile(kind, fileName, *bytes)))
                co_return;
            settings.fileCounts.insert(timeKey(erpName(kind)), time.value_or(0));
        } catch (const std::exception &failure) {
            // Its time stays: the next start tries again.
            qCWarning(lcCatalog) << "re-import of" << erpName(kind) << "failed:" << failure.what();
            if (!alive)
                co_return;
        }
    }
    co_await writeSettings();
}

QCoro::Task<> AppState::removeFile(ErpFile kind)
{
    settings.filePaths.remove(erpName(kind));
    const std::optional<QByteArray> none;
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(storage.writeFile(kind, none)))
        co_return;
    settings.fileNames.remove(erpName(kind));
    settings.fileCounts.remove(erpName(kind));
    if (!co_await alive(saveSettings()))
        co_return;
    co_await loadCatalog();
}

QCoro::Task<> AppState::loadCatalog()
{
    const platform::LifetimeGuard alive(this);
    QString failure;
    try {
        const std::optional<std::optional<QByteArray>> items = co_await alive(storage.readFile(ErpFile::items));
        if (!items)
            co_return;
        if (!*items) {
            catalog.reset();
        } else {
            catalog = Catalog::fromSheet(platform::readXlsx(**items));
            const std::optional<std::optional<QByteArray>> boxes = co_await alive(storage.readFile(ErpFile::boxes));
            if (!boxes)
                co_return;
            if (*boxes)
                catalog->applyPerBox(loadPerBox(platform::readXlsx(**boxes)));
            const std::optional<std::optional<QByteArray>> customerBook =
                co_await alive(storage.readFile(ErpFile::customers));
            if (!customerBook)
                co_return;
            if (*customerBook)
                customers = Customers::fromSheet(platform::readXlsx(**customerBook));
            else
                customers.reset();
        }
        const std::optional<QJsonObject> perBox = co_await alive(storage.readJson(u"per_box"_s));
        if (!perBox)
            co_return;
        if (catalog)
            catalog->applyPerBox(handSetPerBox(*perBox));
    } catch (const platform::AppError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // After the load or its failure.
    if (!alive)
        co_return;
    const std::optional<QString> shown = error;
    if (failure.isEmpty()) {
        // The catalogue's own failure ends here; a mail failure stays.
        if (error == m_catalogError)
            error.reset();
        m_catalogError.reset();
    } else {
        m_catalogError = u"Ο κατάλογος δεν διαβάστηκε: "_s + failure;
        error = m_catalogError;
    }
    touch(error == shown ? Areas(Area::catalogue) : Area::catalogue | Area::errors);
}

QCoro::Task<> AppState::setLogo(std::optional<QByteArray> bytes)
{
    std::optional<QByteArray> prepared;
    const platform::LifetimeGuard alive(this);
    if (bytes) {
        prepared = co_await alive(images::prepareLogo(*bytes));
        if (!prepared)
            co_return;
    }
    if (!co_await alive(storage.writeLogo(prepared)))
        co_return;
    logo = prepared;
    touch(Area::settings);
}

} // namespace order_intake
