#pragma once

#include "platform/map/tile_grid.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace platform::map {

// Tile files on disk, kept until their answer's expiry, under a cap on their
// total size (the least recently used go first). An entry is found by its
// layer's identity and its z/x/y, never by its address. Safe to use from
// several threads at once; one cache per folder.
class TileDiskCache
{
public:
    static constexpr qint64 defaultCapBytes = 256LL * 1024 * 1024;

    // The folder of the application's cache for map tiles.
    static QString defaultFolder();

    explicit TileDiskCache(QString folder, qint64 capBytes = defaultCapBytes);

    TileDiskCache(const TileDiskCache &) = delete;
    TileDiskCache &operator=(const TileDiskCache &) = delete;

    // The tile's file while it is fresh; the tile counts as used now.
    std::optional<QByteArray> fresh(const QString &layer, const TileId &tile);
    // Keeps the tile's file until the expiry, putting the least recently used
    // out while the cache is above its cap.
    void store(const QString &layer, const TileId &tile, const QByteArray &bytes, const QDateTime &expiry);
    // The total size of the kept files.
    qint64 sizeBytes();

private:
    struct Entry
    {
        qint64 bytes = 0;
        qint64 lastUse = 0; // milliseconds since 1970
    };

    QString relativePath(const QString &layer, const TileId &tile) const;
    void ensureIndexed();
    void forget(const QString &path);
    void shrink();
    // Now, in milliseconds since 1970, and later than any stamp given before.
    qint64 stamp();

    const QString m_folder;
    const qint64 m_cap;
    QMutex m_mutex;
    bool m_indexed = false;
    QHash<QString, Entry> m_entries; // by path below the folder
    qint64 m_total = 0;
    qint64 m_clock = 0;
};

} // namespace platform::map
