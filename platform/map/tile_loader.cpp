/*
 * Carries each lacking tile from want() through the disk cache, a queue per host and the network
 * to the loaded signal. A tile is marked busy on the way in and stays so until finish() or a drop
 * from the queue clears the mark, which keeps it from being asked for twice at once. Failures are
 * noted with their time and hold the tile back for a while. The lambdas given to offThread()
 * capture what they need by value and touch no member of the loader.
 */
#include "platform/map/tile_loader.h"

#include "platform/concurrency/lifetime_guard.h"
#include "platform/concurrency/off_thread.h"
#include "platform/map/cache_policy.h"
#include "platform/net/http_client.h"

#include <QDateTime>

#include <optional>

namespace platform::map {
namespace {

// httpExchange() leaves the deadline running to the end of the body, so this bounds the whole
// transfer, not just the wait for its head.
constexpr std::chrono::seconds tileDeadline{30};

// The worker's picture; a null one when the work failed.
QImage pictureOf(Outcome<QImage> &outcome)
{
    try {
        return outcome.take();
    } catch (...) {
        return {};
    }
}

// The host part of the address, with its port: requests are counted per host.
QString hostOf(const QUrl &address)
{
    return address.authority(QUrl::FullyEncoded);
}

} // namespace

TileLoader::TileLoader(QObject *parent)
    : QObject(parent)
{
}

void TileLoader::want(const QList<Request> &requests)
{
    QHash<LayerTile, qsizetype> rank;
    m_wanted.clear();
    for (const Request &request : requests) {
        const LayerTile key = keyOf(request);
        rank.insert(key, rank.size());
        m_wanted.insert(key);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 retryMs = std::chrono::milliseconds(retryAfter).count();
    // With 30 seconds to wait, a failure noted at 10000 ms is forgotten from 40000 ms on, and the
    // loop below may ask for the tile again.
    m_failedAt.removeIf([now, retryMs](const auto &failure) { return now - failure.value() >= retryMs; });
    for (const Request &request : requests) {
        const LayerTile key = keyOf(request);
        if (m_busy.contains(key) || m_failedAt.contains(key))
            continue;
        if (!tileAddress(request.layer->urlTemplate, request.tile).isValid()) {
            // An address that is refused counts as a failure, so the same tile is not checked
            // again at each call.
            m_failedAt.insert(key, now);
            continue;
        }
        // Marked before the work starts, as both paths end by clearing the mark; it also makes the
        // loop skip a second request for the same tile.
        m_busy.insert(key);
        if (m_cache)
            lookUp(request);
        else
            enqueue(request);
    }
    // The queues keep what is still wanted, in the new order.
    for (auto host = m_hosts.begin(); host != m_hosts.end(); ++host) {
        QList<Request> &waiting = host->waiting;
        for (const Request &request : std::as_const(waiting)) {
            // The mark has to go together with the queue entry: a tile left busy without one would
            // be skipped by every later want().
            if (!m_wanted.contains(keyOf(request)))
                m_busy.remove(keyOf(request));
        }
        waiting.removeIf([this](const Request &request) { return !m_wanted.contains(keyOf(request)); });
        std::stable_sort(waiting.begin(), waiting.end(), [&rank](const Request &a, const Request &b) {
            return rank.value(keyOf(a)) < rank.value(keyOf(b));
        });
    }
    for (const QString &host : m_hosts.keys())
        pump(host);
}

QCoro::Task<> TileLoader::lookUp(Request request)
{
    const LifetimeGuard alive(this);
    const auto lookUpOnWorker = [cache = m_cache, layer = request.layer, tile = request.tile] {
        const std::optional<QByteArray> bytes = cache->fresh(layer->identity, tile);
        return bytes ? decodeTile(*bytes, layer->filter) : QImage();
    };
    std::optional<Outcome<QImage>> outcome = co_await alive(offThread(lookUpOnWorker));
    if (!outcome)
        co_return;
    // A file that cannot be read is fetched again.
    const QImage image = pictureOf(*outcome);
    // A null picture stands for both a tile not in the cache and a file that failed to decode;
    // either way the network is next.
    if (!image.isNull()) {
        finish(keyOf(request), image);
        co_return;
    }
    enqueue(request);
    pump(hostOf(tileAddress(request.layer->urlTemplate, request.tile)));
}

void TileLoader::enqueue(const Request &request)
{
    const LayerTile key = keyOf(request);
    // The view may have moved on during the disk lookup, so the tile is checked against the latest
    // want() before it is queued.
    if (!m_wanted.contains(key)) {
        m_busy.remove(key);
        return;
    }
    m_hosts[hostOf(tileAddress(request.layer->urlTemplate, request.tile))].waiting.append(request);
}

void TileLoader::pump(const QString &host)
{
    Host &queue = m_hosts[host];
    while (queue.active < m_hostLimit && !queue.waiting.isEmpty()) {
        // Counted before fetch() runs, so the loop sees the slot as taken: with a limit of 4 and
        // six tiles waiting, four start and two stay queued.
        ++queue.active;
        fetch(queue.waiting.takeFirst(), host);
    }
}

QCoro::Task<> TileLoader::fetch(Request request, QString host)
{
    const LifetimeGuard alive(this);
    HttpRequest http;
    http.url = tileAddress(request.layer->urlTemplate, request.tile);
    http.headers = request.layer->headers;
    http.deadline = tileDeadline;
    http.maxBytes = request.layer->maxTileBytes;
    std::optional<HttpAnswer> answer;
    try {
        answer = co_await alive(httpExchange(std::move(http)));
    } catch (const HttpFailure &) {
        // Refused, broken off, too large or too slow: tried again after a while.
    }
    if (!alive)
        co_return;
    // The slot is given back before decoding, so that work on the picture does not hold up the
    // host's next request.
    --m_hosts[host].active;
    pump(host);
    if (!answer || answer->status != 200) {
        finish(keyOf(request), {});
        co_return;
    }
    const std::optional<QDateTime> expiry = freshUntil(answer->headers, QDateTime::currentDateTimeUtc());
    const auto decodeOnWorker = [cache = m_cache, layer = request.layer, tile = request.tile,
                                 bytes = std::move(answer->body), expiry] {
        QImage image = decodeTile(bytes, layer->filter);
        // Only a file that decoded and has an expiry is stored. The bytes go in as received,
        // before the filter, so lookUp() runs the filter again on what it reads.
        if (!image.isNull() && cache && expiry)
            cache->store(layer->identity, tile, bytes, *expiry);
        return image;
    };
    std::optional<Outcome<QImage>> outcome = co_await alive(offThread(decodeOnWorker));
    if (outcome)
        finish(keyOf(request), pictureOf(*outcome));
}

void TileLoader::finish(const LayerTile &key, const QImage &image)
{
    // Cleared before the signal, so a slot that calls want() straight away does not find this tile
    // still busy.
    m_busy.remove(key);
    if (image.isNull()) {
        m_failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
        return;
    }
    Q_EMIT loaded(key, image);
}

} // namespace platform::map
