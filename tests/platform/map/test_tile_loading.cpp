#include "platform/map/cache_policy.h"
#include "platform/map/map_view.h"
#include "platform/map/tile_disk_cache.h"
#include "platform/map/tile_loader.h"
#include "platform/ui/durations.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"
#include "tests/support/tile_stand_in.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

using namespace platform::map;
using namespace test_support;
using Fault = TileStandIn::Fault;

// Test columns travel as QVariant values, so these types are made known to the meta-type system
// for addColumn() and QFETCH. The macro specialises a global template and therefore has to stand
// outside any namespace.
Q_DECLARE_METATYPE(platform::HttpHeaders)
Q_DECLARE_METATYPE(test_support::TileStandIn::Fault)

namespace {

// Every message logged while it lives.
class LogCapture
{
public:
    // Qt takes a plain function as handler, so the previous one is held in a static. Only one
    // capture may live at a time: a second would save keep() as the previous handler, and keep()
    // would then call itself without end.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::keep); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    // A copy would put the previous handler back when it died, while the first object still
    // counted on capturing.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &messages()
    {
        static QStringList kept;
        return kept;
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The message is stored and then passed on, so it still shows in the output and the
        // handler that was there before goes on working.
        messages().append(message);
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// The tiles a loader delivered.
struct Delivered
{
    // Both lists grow together: images[i] is the picture of tiles[i]. A tile delivered twice has
    // two entries, which badTilesSkipped() relies on when it counts.
    QList<LayerTile> tiles;
    QList<QImage> images;

    void watch(TileLoader &loader)
    {
        // With the loader as context object the slot runs in the loader's thread and the
        // connection ends with the loader. The lambda holds this, so the struct must stay where it
        // is while the loader can still deliver.
        QObject::connect(&loader, &TileLoader::loaded, &loader, [this](const LayerTile &tile, const QImage &image) {
            tiles.append(tile);
            images.append(image);
        });
    }
    bool has(const TileId &tile) const
    {
        // Compares the tile alone and not its layer, which is enough because each test loads a
        // single layer into one Delivered.
        for (const LayerTile &delivered : tiles) {
            if (delivered.tile == tile)
                return true;
        }
        return false;
    }
};

QList<TileLoader::Request> requestsFor(const std::shared_ptr<const TileLayerOptions> &layer,
                                       const QList<TileId> &tiles)
{
    // The order of the tiles is kept, and all requests share one options object.
    QList<TileLoader::Request> requests;
    for (const TileId &tile : tiles)
        requests.append({layer, tile});
    return requests;
}

// What a new loader over the disk cache delivers of the tiles, once the first came (at most five seconds).
Delivered load(const std::shared_ptr<TileDiskCache> &disk, const std::shared_ptr<const TileLayerOptions> &layer,
               const QList<TileId> &tiles)
{
    // The list must not be empty, since the wait below looks at its first tile. The loader lives
    // only for this call, so nothing it holds in memory can help a later load.
    TileLoader loader;
    loader.setDiskCache(disk);
    Delivered delivered;
    delivered.watch(loader);
    // Asked for only after watch(), so that not even a tile delivered at once is missed.
    loader.want(requestsFor(layer, tiles));
    // The caller checks what came.
    static_cast<void>(QTest::qWaitFor([&] { return delivered.has(tiles.first()); }, 5000));
    return delivered;
}

QSet<QString> askedTiles(const TileStandIn &tiles)
{
    // A set drops repeats: it tells which tiles were asked for, not how often. Tests that care
    // about the number use count() or the size of requests().
    QSet<QString> asked;
    for (const TileStandIn::Asked &request : tiles.requests())
        asked.insert(QStringLiteral("%1/%2/%3").arg(request.z).arg(request.x).arg(request.y));
    return asked;
}

QString nameOf(const TileId &tile)
{
    // Has to give the same form as askedTiles(), such as "12/2345/1587", because the two are
    // compared as strings.
    return QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for a data-driven one
// around every row, so rows do not see each other's requests or files.
class TileLoadingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<TileStandIn> m_tiles;
    std::unique_ptr<QTemporaryDir> m_folder;

    // Each call makes another cache object over the same folder. Two loads with cache() therefore
    // meet only in the files, as if the program had been restarted between them.
    std::shared_ptr<TileDiskCache> cache() const { return std::make_shared<TileDiskCache>(m_folder->path()); }

    // The query goes into the address but not into the identity, and the identity is the name
    // under which the tests look for the layer's tiles on disk.
    std::shared_ptr<const TileLayerOptions> layer(const QString &query = {}) const
    {
        TileLayerOptions options;
        options.identity = QStringLiteral("stand-in");
        options.urlTemplate = m_tiles->urlTemplate(query);
        options.headers = {{"User-Agent", "Tessaro-test/1"}};
        return std::make_shared<const TileLayerOptions>(options);
    }

private Q_SLOTS:
    void init()
    {
        platform::ui::Durations::setScale(0);
        m_server = std::make_unique<HttpStandIn>();
        m_tiles = std::make_unique<TileStandIn>(*m_server);
        m_folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // The tile source goes before the server it was built on. Resetting an empty pointer does
        // nothing, so parentStandsIn() may end both early.
        m_tiles.reset();
        m_server.reset();
        m_folder.reset();
    }

    void tileAddresses_data()
    {
        // An empty address stands for a template that is refused. In these rows plain http passes
        // only for the loopback address, not for a host elsewhere and not for one in the local
        // network.
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("address");
        QTest::newRow("https") << "https://tile.example.org/{z}/{x}/{y}.png"
                               << "https://tile.example.org/12/2345/1587.png";
        QTest::newRow("http to loopback") << "http://127.0.0.1:8080/t/{z}/{x}/{y}.png?key=k"
                                          << "http://127.0.0.1:8080/t/12/2345/1587.png?key=k";
        QTest::newRow("plain http elsewhere") << "http://tile.example.org/{z}/{x}/{y}.png" << "";
        QTest::newRow("http to an office address") << "http://192.168.1.5/{z}/{x}/{y}.png" << "";
        QTest::newRow("another scheme") << "ftp://tile.example.org/{z}/{x}/{y}.png" << "";
        // The scheme is fine here but the three slashes leave the host empty, so a check of the
        // scheme alone would let it through.
        QTest::newRow("no host") << "https:///{z}/{x}/{y}.png" << "";
    }
    void tileAddresses()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, address);
        // The braces are filled from zoom 12, x 2345 and y 1587. An empty QUrl turns into an empty
        // string, which is how the refused rows match.
        QCOMPARE(tileAddress(urlTemplate, {12, 2345, 1587}).toString(), address);
    }

    void freshness_data()
    {
        QTest::addColumn<platform::HttpHeaders>("headers");
        // The lifetime left on arrival; an empty optional means the answer may not be served again
        // without asking.
        QTest::addColumn<std::optional<int>>("seconds");
        // A moment long past, so the rows with a Date pass only if Expires is measured from the
        // Date header and not from this machine's clock.
        const QByteArray date = "Sun, 06 Nov 1994 08:49:37 GMT";
        QTest::newRow("max-age") << platform::HttpHeaders{{"Cache-Control", "public, max-age=60"}}
                                 << std::optional<int>(60);
        QTest::newRow("names and directives in any case")
            << platform::HttpHeaders{{"cache-control", "Max-Age=10"}} << std::optional<int>(10);
        QTest::newRow("quoted max-age") << platform::HttpHeaders{{"Cache-Control", "max-age=\"30\""}}
                                        << std::optional<int>(30);
        // The 20 seconds already spent on the way are taken off: 60 - 20 = 40.
        QTest::newRow("age spent") << platform::HttpHeaders{{"Cache-Control", "max-age=60"}, {"Age", "20"}}
                                   << std::optional<int>(40);
        // 60 - 61 leaves less than nothing, which has to come out as no lifetime and not as a
        // negative one.
        QTest::newRow("age beyond") << platform::HttpHeaders{{"Cache-Control", "max-age=60"}, {"Age", "61"}}
                                    << std::optional<int>();
        QTest::newRow("no-store") << platform::HttpHeaders{{"Cache-Control", "max-age=60, no-store"}}
                                  << std::optional<int>();
        QTest::newRow("no-cache") << platform::HttpHeaders{{"Cache-Control", "no-cache"}, {"Expires", date}}
                                  << std::optional<int>();
        QTest::newRow("malformed max-age") << platform::HttpHeaders{{"Cache-Control", "max-age=soon"}}
                                           << std::optional<int>();
        // Expires lies an hour after Date, so a result of 3600 would show that it had won over
        // max-age.
        QTest::newRow("max-age before Expires")
            << platform::HttpHeaders{{"Cache-Control", "max-age=5"}, {"Date", date},
                                     {"Expires", "Sun, 06 Nov 1994 09:49:37 GMT"}}
            << std::optional<int>(5);
        // 08:51:37 less 08:49:37 is 120 seconds.
        QTest::newRow("Expires against Date")
            << platform::HttpHeaders{{"Date", date}, {"Expires", "Sun, 06 Nov 1994 08:51:37 GMT"}}
            << std::optional<int>(120);
        // The older date form has a two-digit year: 94 must be read as 1994 for the difference to
        // come out as 60 seconds.
        QTest::newRow("Expires in RFC 850 form")
            << platform::HttpHeaders{{"Date", date}, {"Expires", "Sunday, 06-Nov-94 08:50:37 GMT"}}
            << std::optional<int>(60);
        // This form pads a one-digit day with a second space and names no time zone; read as UTC
        // it lies 30 seconds after Date.
        QTest::newRow("Expires in asctime form")
            << platform::HttpHeaders{{"Date", date}, {"Expires", "Sun Nov  6 08:50:07 1994"}}
            << std::optional<int>(30);
        // Not a date at all, but servers send it to say that the answer has already expired.
        QTest::newRow("Expires 0") << platform::HttpHeaders{{"Expires", "0"}} << std::optional<int>();
        QTest::newRow("Expires before Date")
            << platform::HttpHeaders{{"Date", date}, {"Expires", "Sun, 06 Nov 1994 08:00:00 GMT"}}
            << std::optional<int>();
        // Without a word on caching no lifetime is made up.
        QTest::newRow("nothing said") << platform::HttpHeaders{{"Content-Type", "image/png"}}
                                      << std::optional<int>();
    }
    void freshness()
    {
        QFETCH(platform::HttpHeaders, headers);
        QFETCH(std::optional<int>, seconds);
        // The same moment goes into freshUntil() and into the difference below, so the time the
        // test itself takes does not matter.
        const QDateTime received = QDateTime::currentDateTimeUtc();
        const std::optional<QDateTime> until = freshUntil(headers, received);
        // Compared first because a failed QCOMPARE leaves the function, so the optional is not
        // read below when it is empty.
        QCOMPARE(until.has_value(), seconds.has_value());
        if (seconds)
            QCOMPARE(received.secsTo(*until), *seconds);
    }

    // A tile comes over the network once; later it comes from the disk,
    // also in a new cache over the same folder.
    void cacheMissThenHit()
    {
        const auto options = layer();
        const TileId tile{12, 2345, 1587};
        const Delivered fetched = load(cache(), options, {tile});
        QVERIFY(fetched.has(tile));
        QCOMPARE(fetched.images.first().size(), QSize(256, 256));
        QCOMPARE(m_tiles->count(12, 2345, 1587), 1);
        QCOMPARE(m_tiles->requests().first().headers.value("user-agent"), QByteArray("Tessaro-test/1"));
        const Delivered kept = load(cache(), options, {tile});
        QVERIFY(kept.has(tile));
        // Still one request after the second load, so the picture can only have come from the
        // folder.
        QCOMPARE(m_tiles->count(12, 2345, 1587), 1);
        // Images of different formats do not compare equal, so the reference is brought to the
        // format the loader delivers. The comparison is of every pixel: the way through the disk
        // must not change the picture.
        QCOMPARE(kept.images.first(),
                 TileStandIn::picture(12, 2345, 1587).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // What the answer's headers allow decides whether the next load asks again.
    void cacheHeaders_data()
    {
        QTest::addColumn<platform::HttpHeaders>("headers");
        QTest::addColumn<int>("waitMs");
        // Requests over both loads together: 1 when the second was served from disk, 2 when the
        // server was asked again.
        QTest::addColumn<int>("requests");
        QTest::newRow("fresh for a day") << platform::HttpHeaders{{"Cache-Control", "max-age=86400"}} << 0 << 1;
        // Lifetimes are whole seconds, so the shortest one is taken and the wait goes 100 ms
        // beyond it.
        QTest::newRow("expired") << platform::HttpHeaders{{"Cache-Control", "max-age=1"}} << 1100 << 2;
        QTest::newRow("not to be stored") << platform::HttpHeaders{{"Cache-Control", "no-store"}} << 0 << 2;
        QTest::newRow("no lifetime") << platform::HttpHeaders{} << 0 << 2;
        QTest::newRow("Expires in the past")
            << platform::HttpHeaders{{"Expires", "Thu, 01 Jan 2015 00:00:00 GMT"}} << 0 << 2;
        QTest::newRow("Expires in the future")
            << platform::HttpHeaders{{"Expires", "Fri, 01 Jan 2100 00:00:00 GMT"}} << 0 << 1;
    }
    void cacheHeaders()
    {
        QFETCH(platform::HttpHeaders, headers);
        QFETCH(int, waitMs);
        QFETCH(int, requests);
        // Set before the first load, because the headers of that first answer decide about the
        // second load.
        m_tiles->setCacheHeaders(headers);
        const auto options = layer();
        const TileId tile{14, 9383, 6348};
        QVERIFY(load(cache(), options, {tile}).has(tile));
        QTest::qWait(waitMs);
        QVERIFY(load(cache(), options, {tile}).has(tile));
        QCOMPARE(m_tiles->count(14, 9383, 6348), requests);
    }

    // The least recently used files go first when the cache outgrows its cap.
    void cacheCap()
    {
        // Three such files make 30,000 bytes and fit under the cap of 35,000; a fourth would make
        // 40,000. The 5,000 to spare leave room for whatever is stored beside the bytes.
        const QByteArray bytes(10'000, 'p');
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
        TileDiskCache disk(m_folder->path(), 35'000);
        disk.store("a", {1, 0, 0}, bytes, later);
        disk.store("a", {1, 0, 1}, bytes, later);
        disk.store("a", {1, 1, 0}, bytes, later);
        // Reading counts as use. Without this line {1, 0, 0} would be the oldest file and go when
        // the fourth is stored; now {1, 0, 1} is.
        QVERIFY(disk.fresh("a", {1, 0, 0}));
        disk.store("a", {1, 1, 1}, bytes, later);
        QVERIFY(disk.sizeBytes() <= 35'000);
        QVERIFY(disk.fresh("a", {1, 0, 0}));
        QVERIFY(!disk.fresh("a", {1, 0, 1}));
        QVERIFY(disk.fresh("a", {1, 1, 1}));
        // Layers are apart; an expired file is kept but not given.
        QVERIFY(!disk.fresh("b", {1, 0, 0}));
        // Going by last use, {1, 1, 0} is now next to go: the other two were read just above. So
        // {1, 1, 1} can be expected to survive this store and be found by the reopened cache.
        disk.store("a", {2, 0, 0}, bytes, QDateTime::currentDateTimeUtc().addSecs(-1));
        QVERIFY(!disk.fresh("a", {2, 0, 0}));
        // A new cache over the folder knows its files.
        TileDiskCache reopened(m_folder->path(), 35'000);
        // The new object has to count the files already in the folder, or it would let them grow
        // past the cap unseen.
        QCOMPARE(reopened.sizeBytes(), disk.sizeBytes());
        QCOMPARE(reopened.fresh("a", {1, 1, 1}), bytes);
    }

    // A damaged file is a miss: the tile is fetched again.
    void damagedCacheFile()
    {
        const auto options = layer();
        const TileId tile{10, 586, 396};
        auto disk = cache();
        // The entry is in date, so it is not its age that makes it useless: the bytes turn out to
        // be no picture only when they are decoded.
        disk->store(options->identity, tile, "not a picture at all", QDateTime::currentDateTimeUtc().addDays(1));
        QVERIFY(load(disk, options, {tile}).has(tile));
        // Exactly one request: the bad entry led to the network, and the answer was not asked for
        // twice.
        QCOMPARE(m_tiles->count(10, 586, 396), 1);
    }

    // Tiles still queued when the view moves on are never asked for.
    void queuedTilesDropped()
    {
        // The delay keeps the first requests open, and with them both places of the host limit,
        // until the second want() has replaced the list.
        m_tiles->setDelay(500);
        const auto options = layer();
        TileLoader loader;
        loader.setHostLimit(2);
        Delivered delivered;
        delivered.watch(loader);
        QList<TileId> first;
        for (int x = 0; x < 8; ++x)
            first.append({13, 4000 + x, 3000});
        loader.want(requestsFor(options, first));
        // Both places must be taken before the view moves on. Of the eight tiles two are then
        // under way and six are queued.
        QTRY_COMPARE(m_tiles->requests().size(), 2);
        const QList<TileId> second{{13, 5000, 3000}, {13, 5001, 3000}, {13, 5002, 3000}};
        loader.want(requestsFor(options, second));
        // With two at a time and 500 ms each, the first pair, the next pair and the last tile take
        // about 1.5 seconds, well within the five that QTRY_VERIFY waits.
        QTRY_VERIFY(delivered.has(second[0]) && delivered.has(second[1]) && delivered.has(second[2]));
        QCOMPARE(askedTiles(*m_tiles), QSet<QString>({nameOf(first[0]), nameOf(first[1]), nameOf(second[0]),
                                                      nameOf(second[1]), nameOf(second[2])}));
        // The two that were on their way when the view moved still arrive.
        QVERIFY(delivered.has(first[0]) && delivered.has(first[1]));
        // Two from the first list and three from the second, none delivered twice.
        QCOMPARE(delivered.tiles.size(), 5);
    }

    // A tile that is refused or is no tile picture is skipped, and not asked
    // for again at once; the others come.
    void badTilesSkipped_data()
    {
        QTest::addColumn<Fault>("fault");
        // The wrong-size and oversized rows answer with 200, so there the tile has to be turned
        // down for its content and not for its status.
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << Fault::refused << 404;
        QTest::newRow("forbidden") << Fault::refused << 403;
        QTest::newRow("server error") << Fault::refused << 500;
        QTest::newRow("picture of the wrong size") << Fault::wrongSize << 200;
        QTest::newRow("too many bytes") << Fault::tooLarge << 200;
    }
    void badTilesSkipped()
    {
        QFETCH(Fault, fault);
        QFETCH(int, status);
        const TileId bad{9, 290, 197};
        const TileId good{9, 291, 197};
        m_tiles->setFault(bad.z, bad.x, bad.y, fault, status);
        const auto options = layer();
        TileLoader loader;
        loader.setDiskCache(cache());
        Delivered delivered;
        delivered.watch(loader);
        // The bad tile stands first, so the test also shows that its failure does not hold up the
        // one behind it.
        loader.want(requestsFor(options, {bad, good}));
        QTRY_VERIFY(delivered.has(good));
        QTRY_COMPARE(m_tiles->count(bad.z, bad.x, bad.y), 1);
        // The count says that the request arrived, not that its answer was dealt with; the pause
        // leaves time for a wrong delivery to show.
        QTest::qWait(100);
        QVERIFY(!delivered.has(bad));
        // The same loader is asked again, since it is the loader that has to remember the failure.
        // A new one would know nothing of it.
        loader.want(requestsFor(options, {bad, good}));
        QTRY_COMPARE(delivered.tiles.size(), 2); // the good one again, from the disk
        QTest::qWait(100);
        QCOMPARE(m_tiles->count(bad.z, bad.x, bad.y), 1);
        QCOMPARE(m_tiles->count(good.z, good.x, good.y), 1);
        QVERIFY(!delivered.has(bad));
        // Nothing of it was kept on disk.
        QVERIFY(!cache()->fresh(options->identity, bad));
    }

    // The filter runs on a worker, and its picture is the one delivered and shown.
    void filterOnWorker()
    {
        // Works on a copy, because layer() hands out const options and the filter must be in place
        // before they are shared with the loader.
        TileLayerOptions options = *layer();
        // Written on a worker and read here, hence atomic. The filter only ever adds to it, so one
        // call on the main thread would stay on record.
        std::atomic<bool> onMainThread = false;
        QThread *main = QThread::currentThread();
        options.filter = [&onMainThread, main](const QImage &tile) {
            onMainThread = onMainThread || QThread::currentThread() == main;
            QImage inverted = tile;
            inverted.invertPixels();
            return inverted;
        };
        TileLoader loader;
        Delivered delivered;
        delivered.watch(loader);
        const TileId tile{11, 1170, 793};
        loader.want(requestsFor(std::make_shared<const TileLayerOptions>(options), {tile}));
        QTRY_VERIFY(delivered.has(tile));
        // False would also be the value if the filter had never run; the inverted picture compared
        // below shows that it did.
        QVERIFY(!onMainThread);
        QImage expected = TileStandIn::picture(11, 1170, 793).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        expected.invertPixels();
        QCOMPARE(delivered.images.first(), expected);
        // A filter that gives another size makes the tile fail.
        options.filter = [](const QImage &picture) { return picture.scaled(128, 128); };
        // Another loader and a neighbouring tile, so nothing left from the first half can answer
        // for it.
        TileLoader shrinking;
        Delivered none;
        none.watch(shrinking);
        shrinking.want(requestsFor(std::make_shared<const TileLayerOptions>(options), {{11, 1171, 793}}));
        // Waits until the request has arrived, then a little longer so that the answer can go
        // through the filter and be turned down. Otherwise an empty list would prove nothing.
        QTRY_COMPARE(m_tiles->count(11, 1171, 793), 1);
        QTest::qWait(100);
        QVERIFY(none.tiles.isEmpty());
    }

    // The key in a tile address reaches neither the cache folder nor the log.
    void keyStaysOutOfCacheAndLog()
    {
        // Made first and so destroyed last: it also hears what the loader says while it is being
        // taken down.
        const LogCapture log;
        // A refused tile gives the loader a failure to report, and a report is where an address
        // could slip into the log.
        m_tiles->setFault(8, 145, 98, Fault::refused, 403);
        const auto options = layer(QStringLiteral("session=S3ss10n&key=K3y-s3cr3t"));
        TileLoader loader;
        loader.setDiskCache(cache());
        Delivered delivered;
        delivered.watch(loader);
        loader.want(requestsFor(options, {{8, 145, 97}, {8, 145, 98}}));
        QTRY_VERIFY(delivered.has({8, 145, 97}));
        QTRY_COMPARE(m_tiles->count(8, 145, 98), 1);
        // Shows that the key really was in the address sent. Without this the searches below could
        // pass for a key that was never used.
        QVERIFY(m_tiles->requests().first().target.contains("key=K3y-s3cr3t"));
        // Both names and contents are searched, since a file could be named after its address. The
        // search strings are the beginnings of the values, so a value cut short is found too.
        QDirIterator files(m_folder->path(), QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QVERIFY2(!path.contains(QStringLiteral("K3y")) && !path.contains(QStringLiteral("S3ss")), qPrintable(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            QVERIFY(!content.contains("K3y") && !content.contains("S3ss10n"));
            ++count;
        }
        // One file for the good tile and none for the refused one. It also shows that the loop had
        // something to look at: in an empty folder the checks above would pass unrun.
        QCOMPARE(count, 1);
        for (const QString &message : LogCapture::messages())
            QVERIFY2(!message.contains(QStringLiteral("K3y")), qPrintable(message));
    }

    // A view asks for the tiles it shows and paints each in its place.
    void viewPaintsItsTiles()
    {
        MapView view;
        view.setDiskCache(cache());
        view.setTileLayers({*layer()});
        view.resize(512, 384);
        view.jumpTo({37.975, 23.735}, 12);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Computed from the view's own camera, so the expected tiles follow the size it really
        // got.
        const QList<PlacedTile> shown = tilesInView(view.camera(), 12);
        // Compares for equality, so a tile asked for twice or beyond the visible ones would fail
        // here.
        QTRY_COMPARE(m_tiles->requests().size(), shown.size());
        QTest::qWait(50);
        // The macro evaluates its expression again on each try, so every round grabs a new frame
        // until the last tile has been painted.
        QTRY_VERIFY([&] {
            const QImage frame = view.grab().toImage();
            for (const PlacedTile &placed : shown) {
                // A point 100 right and 40 down inside the tile. Tiles at the edge may have it
                // outside the frame and are then skipped.
                const QPoint probe = placed.rect.topLeft() + QPoint(100, 40);
                if (!frame.rect().contains(probe))
                    continue;
                // The exact pixel can be expected because the camera stands at zoom 12 and shows
                // zoom 12 tiles, which need no scaling.
                if (frame.pixel(probe) != TileStandIn::picture(placed.tile.z, placed.tile.x, placed.tile.y).pixel(100, 40))
                    return false;
            }
            return true;
        }());
    }

    // A view that moves on before its tiles came asks only for what it shows.
    void viewDropsTilesThatScrolledAway()
    {
        // Keeps the first requests unanswered while the view jumps, so the host limit holds the
        // others back in the queue.
        m_tiles->setDelay(500);
        MapView view;
        view.setTileLayers({*layer()});
        view.resize(1024, 768);
        view.jumpTo({37.975, 23.735}, 14);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Taken before the jump, since the camera will be elsewhere afterwards.
        const QList<PlacedTile> athens = tilesInView(view.camera(), 14);
        // 1024 by 768 pixels need at least 4 by 3 tiles of 256. The wait ends when the limit is
        // reached, with the rest still queued.
        QTRY_COMPARE(m_tiles->requests().size(), TileLoader::defaultHostLimit);
        view.jumpTo({40.64, 22.94}, 14);
        const QList<PlacedTile> thessaloniki = tilesInView(view.camera(), 14);
        QTRY_COMPARE(m_tiles->requests().size(), TileLoader::defaultHostLimit + thessaloniki.size());
        // Longer than the 500 ms delay, so every open request has ended and a leftover tile would
        // have had a free place to start in.
        QTest::qWait(600);
        QCOMPARE(m_tiles->requests().size(), TileLoader::defaultHostLimit + thessaloniki.size());
        QSet<QString> expected;
        // Relies on the loader starting tiles in the order tilesInView() gives them, so the first
        // ones are those that were under way at the jump.
        for (int i = 0; i < TileLoader::defaultHostLimit; ++i)
            expected.insert(nameOf(athens[i].tile));
        for (const PlacedTile &placed : thessaloniki)
            expected.insert(nameOf(placed.tile));
        QCOMPARE(askedTiles(*m_tiles), expected);
    }

    // While a tile loads, a kept tile of the zoom below stands in for it.
    void parentStandsIn()
    {
        MapView view;
        view.setBackground(Qt::red);
        view.setTileLayers({*layer()});
        view.resize(256, 256);
        view.jumpTo({37.975, 23.735}, 12);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(m_tiles->requests().size(), tilesInView(view.camera(), 12).size());
        // The requests have arrived, but the zoom 12 pictures must also be decoded and kept before
        // the next step can use them.
        QTest::qWait(100);
        // Set only now: the zoom 12 tiles came at once, while those of zoom 13 cannot come before
        // the frame is grabbed.
        m_tiles->setDelay(5000);
        view.jumpTo({37.975, 23.735}, 13);
        QTRY_VERIFY(m_tiles->requests().size() > tilesInView(view.camera(), 12).size());
        // Every pixel is a zoom 12 tile's (each zoom has its own hue), scaled up;
        // without them the background would show.
        const QImage frame = view.grab().toImage();
        const int hue = TileStandIn::picture(12, 0, 0).pixelColor(128, 20).hslHue();
        // Samples a grid of 16 by 16 points over the whole view.
        for (int y = 0; y < 256; y += 16) {
            for (int x = 0; x < 256; x += 16) {
                const QColor colour = frame.pixelColor(x, y);
                // The labels' dark pixels are left out.
                QVERIFY2(colour.lightness() < 150 || std::abs(colour.hslHue() - hue) <= 3,
                         qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
        }
        // The requests still waiting end with the server, their coroutines with them.
        m_tiles.reset();
        m_server.reset();
        // The event loop has to run for the closed connections to reach the requests that wait on
        // them, and it runs here while the view is still alive.
        QTest::qWait(100);
    }
};

TESSARO_TEST_MAIN(TileLoadingTest)
#include "test_tile_loading.moc"
