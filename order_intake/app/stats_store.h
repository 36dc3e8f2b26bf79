#pragma once

#include "order_intake/app/order_stats.h"

#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace order_intake {

// What the statistics file holds.
struct StoredStats
{
    bool present = false;                    // the file exists
    std::optional<QList<OrderStat>> records; // nothing when it is no statistics file
};

// The statistics file of one account with its records decoded once and kept:
// a read gives the kept records while the file holds the same bytes (its
// size and a 64-bit hash; writers that leave the time of change as it was,
// or change it within the clock's grain, are still seen), and recording keeps
// what it wrote. Safe from any thread; reads and records go one after the other.
class StatsStore
{
public:
    explicit StatsStore(QString path);

    const QString &path() const { return m_path; }

    // Throws io_files::FileError when the file exists but cannot be read.
    StoredStats read();
    // Replaces the record of the same id by the new one, keeping the newest
    // statsLimit records. An undecodable file is set aside first; a file that
    // cannot be read is left alone and nothing is recorded. Throws io_files::FileError.
    void record(const OrderStat &stat);

private:
    struct Stamp
    {
        qsizetype size = 0;
        size_t hash = 0;

        bool operator==(const Stamp &) const = default;
    };

    static Stamp stampOf(const QByteArray &bytes);
    StoredStats readLocked();

    const QString m_path;
    std::mutex m_lock;
    std::optional<Stamp> m_keptStamp; // of the bytes the kept records are of
    StoredStats m_kept;
};

} // namespace order_intake
