#pragma once

#include "platform/map/tile_disk_cache.h"
#include "platform/map/tile_layer.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <memory>

namespace platform::map {

// Brings the tiles a view lacks: from the disk cache, else over the network
// through platform/net with a few requests per host at once, decoded and
// filtered on a worker. Tiles still waiting for the network when the view no
// longer wants them are dropped unasked; a tile that failed (refused, broken
// off, not a tile picture) is tried again only after a while.
class TileLoader : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        std::shared_ptr<const TileLayerOptions> layer;
        TileId tile;
    };

    static constexpr int defaultHostLimit = 4;
    static constexpr std::chrono::seconds retryAfter{30};

    explicit TileLoader(QObject *parent = nullptr);

    void setDiskCache(std::shared_ptr<TileDiskCache> cache) { m_cache = std::move(cache); }
    void setHostLimit(int limit) { m_hostLimit = std::max(limit, 1); }

    // The tiles the view lacks now, most wanted first.
    void want(const QList<Request> &requests);

Q_SIGNALS:
    void loaded(const platform::map::LayerTile &tile, const QImage &image);

private:
    struct Host
    {
        int active = 0;
        QList<Request> waiting;
    };

    static LayerTile keyOf(const Request &request) { return {request.layer->identity, request.tile}; }

    QCoro::Task<> lookUp(Request request);
    QCoro::Task<> fetch(Request request, QString host);
    void enqueue(const Request &request);
    void pump(const QString &host);
    void finish(const LayerTile &key, const QImage &image);

    std::shared_ptr<TileDiskCache> m_cache;
    int m_hostLimit = defaultHostLimit;
    QSet<LayerTile> m_wanted;
    QSet<LayerTile> m_busy; // being looked up, queued or fetched
    QHash<LayerTile, qint64> m_failedAt; // milliseconds since 1970
    QHash<QString, Host> m_hosts;
};

} // namespace platform::map
