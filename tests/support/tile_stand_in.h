#pragma once

#include "tests/support/http_stand_in.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <utility>

namespace test_support {

// A raster tile server on the HTTP stand-in: GET /tiles/{z}/{x}/{y}.png
// answers a 256-pixel PNG labelled with its z/x/y, sent with cache headers
// (a day's max-age unless set). On demand it delays every tile, refuses a
// tile with a status, or sends a picture of the wrong size or too many
// bytes. The stand-in's log keeps every request with its headers.
class TileStandIn
{
public:
    enum class Fault { none, refused, wrongSize, tooLarge };

    struct Asked
    {
        int z = 0;
        int x = 0;
        int y = 0;
        QByteArray target; // as sent, with its query
        QHash<QByteArray, QByteArray> headers;
    };

    explicit TileStandIn(HttpStandIn &server);

    // "http://127.0.0.1:<port>/tiles/{z}/{x}/{y}.png", followed by the query when given.
    QString urlTemplate(const QString &query = {}) const;

    void setDelay(int milliseconds) { m_delayMs = milliseconds; }
    // Header lines sent with every tile in place of the day's max-age.
    void setCacheHeaders(QList<std::pair<QByteArray, QByteArray>> headers) { m_cacheHeaders = std::move(headers); }
    // What the tile gets from now on; a refused one gets the status.
    void setFault(int z, int x, int y, Fault fault, int status = 404);

    // Every tile request so far, in order.
    QList<Asked> requests() const;
    // How many times the tile was asked for.
    int count(int z, int x, int y) const;

    // Runs the event loop until no request has come for quietMs (at most maxMs).
    void waitUntilQuiet(int quietMs = 250, int maxMs = 3000) const;

    // The labelled picture of a tile.
    static QImage picture(int z, int x, int y);

private:
    HttpStandIn::Reply answer(const HttpStandIn::Request &request) const;

    HttpStandIn &m_server;
    int m_delayMs = 0;
    QList<std::pair<QByteArray, QByteArray>> m_cacheHeaders{{"Cache-Control", "max-age=86400"}};
    QHash<QString, std::pair<Fault, int>> m_faults; // by "z/x/y"
};

} // namespace test_support
