#include "order_intake/app/stats_store.h"

#include "platform/storage/io_files.h"

#include <QDateTime>
#include <QFile>
#include <QHashFunctions>
#include <QLoggingCategory>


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

StatsStore::Stamp StatsStore::stampOf(const QByteArray &bytes)
{
    return {bytes.size(), qHash(QByteArrayView(bytes), 0)};
}

StoredStats StatsStore::readLocked()
{
    const std::optional<QByteArray> bytes = platform::io_files::read(m_path);
    if (!bytes) {
        m_keptStamp.reset();
        return {};
    }
    const Stamp stamp = stampOf(*bytes);
    if (stamp != m_keptStamp) {
        m_kept = {true, readStats(*bytes)};
        m_keptStamp = stamp;
    }
    return m_kept;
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
    const QByteArray bytes = writeStats(records);
    m_keptStamp.reset();
    platform::io_files::write(m_path, bytes);
    m_keptStamp = stampOf(bytes);
    m_kept = {true, std::move(records)};
}

} // namespace order_intake
