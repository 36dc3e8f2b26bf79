/*
 * Keeps tiles as files under one folder, with an index in memory of each file's size and last use.
 * A lookup or store does its main file reading and writing without the mutex and takes it for the
 * index, so slow disk work does not hold up other threads. The helpers ensureIndexed, forget,
 * shrink and stamp expect the caller to hold the mutex. When the total passes the cap, the files
 * used longest ago go first.
 */
#include "platform/map/tile_disk_cache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform::map {
namespace {

// A file: this mark, the expiry in milliseconds since 1970 (8 bytes, big-endian), the tile's bytes.
constexpr QByteArrayView fileMark = "TTC1";
constexpr qsizetype headSize = 4 + 8;

} // namespace

QString TileDiskCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/map-tiles"_s;
}

TileDiskCache::TileDiskCache(QString folder, qint64 capBytes)
    : m_folder(std::move(folder))
    , m_cap(capBytes)
{
}

QString TileDiskCache::relativePath(const QString &layer, const TileId &tile) const
{
    // The identity is hashed: it may hold characters no file name can.
    const QByteArray name = QCryptographicHash::hash(layer.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // A tile at zoom 12, x 2200, y 1343 becomes 32 hex digits, then /12/2200/1343.tile, so each
    // layer has a folder of its own.
    return u"%1/%2/%3/%4.tile"_s.arg(QString::fromLatin1(name)).arg(tile.z).arg(tile.x).arg(tile.y);
}

void TileDiskCache::ensureIndexed()
{
    if (m_indexed)
        return;
    // The folder is scanned once, at the first call that needs the index. Keys are paths relative
    // to the folder, the same form relativePath gives, and the file's modification time stands for
    // its last use.
    m_indexed = true;
    const QDir root(m_folder);
    QDirIterator files(m_folder, {u"*.tile"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file = files.nextFileInfo();
        const Entry entry{file.size(), file.lastModified().toMSecsSinceEpoch()};
        m_entries.insert(root.relativeFilePath(file.filePath()), entry);
        m_total += entry.bytes;
    }
}

void TileDiskCache::forget(const QString &path)
{
    const auto found = m_entries.constFind(path);
    if (found == m_entries.cend())
        return;
    // The size is taken off the total before the entry that holds it is erased.
    m_total -= found->bytes;
    m_entries.erase(found);
    QFile::remove(m_folder + u'/' + path);
}

std::optional<QByteArray> TileDiskCache::fresh(const QString &layer, const TileId &tile)
{
    const QString path = relativePath(layer, tile);
    {
        const QMutexLocker lock(&m_mutex);
        ensureIndexed();
        if (!m_entries.contains(path))
            return std::nullopt;
    }
    QFile file(m_folder + u'/' + path);
    // The lock is not held here, so another thread may have removed the file since the index was
    // checked; that counts as a miss.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    // A file with a head but no tile bytes is not well formed either, and is removed below.
    const bool wellFormed = content.size() > headSize && content.startsWith(fileMark);
    qint64 expiry = 0;
    if (wellFormed) {
        QDataStream head(content.mid(4, 8));
        head >> expiry;
    }
    const QMutexLocker lock(&m_mutex);
    if (!wellFormed) {
        forget(path);
        return std::nullopt;
    }
    // An expired tile is a miss, but its file stays until a store replaces it or shrink removes
    // it.
    if (expiry <= QDateTime::currentMSecsSinceEpoch())
        return std::nullopt;
    const qint64 now = stamp();
    // The use outlives the process in the file's time.
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(now), QFileDevice::FileModificationTime);
    const auto entry = m_entries.find(path);
    if (entry != m_entries.end())
        entry->lastUse = now;
    return content.mid(headSize);
}

void TileDiskCache::store(const QString &layer, const TileId &tile, const QByteArray &bytes, const QDateTime &expiry)
{
    const QString path = relativePath(layer, tile);
    const QString fullPath = m_folder + u'/' + path;
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        out.writeRawData(fileMark.data(), int(fileMark.size()));
        out << qint64(expiry.toMSecsSinceEpoch());
    }
    content += bytes;
    if (!QDir().mkpath(QFileInfo(fullPath).path()))
        return;
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees the old tile
    // or the new one whole, and a failed write leaves the old one in place.
    QSaveFile file(fullPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return;
    const QMutexLocker lock(&m_mutex);
    ensureIndexed();
    // An entry may exist from an earlier store, or because the first scan has just found the file
    // written above. Its size is taken off so the tile is not counted twice.
    const auto found = m_entries.find(path);
    if (found != m_entries.end()) {
        m_total -= found->bytes;
        m_entries.erase(found);
    }
    m_entries.insert(path, {content.size(), stamp()});
    m_total += content.size();
    shrink();
}

void TileDiskCache::shrink()
{
    if (m_total <= m_cap)
        return;
    // The paths are copied out, because forget erases entries from the index while this list is
    // walked.
    std::vector<std::pair<qint64, QString>> byUse;
    byUse.reserve(size_t(m_entries.size()));
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
        byUse.emplace_back(entry->lastUse, entry.key());
    std::sort(byUse.begin(), byUse.end());
    // Down to nine tenths of the cap, so that the next few stores do not sort again.
    for (const auto &[lastUse, path] : byUse) {
        // With a cap of 1000 bytes, a total of 1010 is brought down to 900 or less. The tile just
        // stored has the newest stamp, so it is the last to go.
        if (m_total <= m_cap / 10 * 9)
            break;
        forget(path);
    }
}

qint64 TileDiskCache::stamp()
{
    // Stamps always rise, even within one millisecond or when the system clock is set back: after
    // 1000, a second use at 1000 gets 1001, so the order of use is kept.
    m_clock = std::max(QDateTime::currentMSecsSinceEpoch(), m_clock + 1);
    return m_clock;
}

qint64 TileDiskCache::sizeBytes()
{
    const QMutexLocker lock(&m_mutex);
    ensureIndexed();
    return m_total;
}

} // namespace platform::map
