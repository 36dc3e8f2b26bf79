#include "order_intake/app/stats_store.h"

#include "platform/storage/io_files.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcStats, "tessaro.order_intake.stats")

// Moves a statistics file that cannot be decoded to a new name beside it, so
// that the records it may still hold are not overwritten. Throws io_files::FileError.
void setAside(const QString &path)
{
    const QString stem = path.chopped(int(QStringView(u".json").size())) + u".unreadable-"_s
                       + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = stem + u".json"_s;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + u'-' + QString::number(n) + u".json"_s;
    if (!QFile::rename(path, aside))
        throw platform::io_files::FileError(u"Το αρχείο στατιστικών δεν διαβάζεται και δεν μπόρεσε να μετονομαστεί: "_s + path);
    qCWarning(lcStats) << "statistics file cannot be decoded; kept as" << aside;
}

} // namespace

StatsStore::StatsStore(QString path)
    : m_path(std::move(path))
{
}

std::optional<StatsStore::Stamp> StatsStore::stamp() const
{
    const std::filesystem::path file(m_path.toStdU16String());
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const auto changed = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return Stamp{qint64(size), std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch())};
}

StoredStats StatsStore::readLocked()
{
    const std::optional<Stamp> now = stamp();
    if (now && now == m_keptStamp)
        return m_kept;
    const std::optional<QByteArray> bytes = platform::io_files::read(m_path);
    StoredStats stored = bytes ? StoredStats{true, readStats(*bytes)} : StoredStats{};
    // A file changed while it was read is read again next time.
    if (now && now == stamp()) {
        m_keptStamp = now;
        m_kept = stored;
    }
    return stored;
}

StoredStats StatsStore::read()
{
    const std::lock_guard lock(m_lock);
    return readLocked();
}

void StatsStore::record(const OrderStat &stat)
{
    const std::lock_guard lock(m_lock);
    StoredStats stored = readLocked();
    if (stored.present && !stored.records)
        setAside(m_path);
    QList<OrderStat> records = stored.records.value_or(QList<OrderStat>());
    records.removeIf([&stat](const OrderStat &record) { return record.id == stat.id; });
    records.append(stat);
    if (records.size() > statsLimit)
        records.remove(0, records.size() - statsLimit);
    m_keptStamp.reset();
    platform::io_files::write(m_path, writeStats(records));
    m_keptStamp = stamp();
    m_kept = {true, std::move(records)};
}

} // namespace order_intake
