#pragma once

#include "order_intake/app/order_stats.h"

#include <QList>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

namespace order_intake {

// What the statistics file holds.
struct StoredStats
{
    bool present = false;                    // the file exists
    std::optional<QList<OrderStat>> records; // nothing when it is no statistics file
};

// The statistics file of one account with its records read once and kept:
// a read gives the kept records while the file keeps its size and time of
// change, and recording keeps what it wrote. Safe from any thread; reads and
// records go one after the other.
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
        qint64 size = 0;
        std::chrono::nanoseconds changed{0};

        bool operator==(const Stamp &) const = default;
    };

    std::optional<Stamp> stamp() const;
    StoredStats readLocked();

    const QString m_path;
    std::mutex m_lock;
    std::optional<Stamp> m_keptStamp; // of the file the kept records are of
    StoredStats m_kept;
};

} // namespace order_intake
