#include "tests/support/tile_stand_in.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>

namespace test_support {
namespace {

const QRegularExpression tilePath(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString nameOf(int z, int x, int y)
{
    return QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
}

} // namespace

TileStandIn::TileStandIn(HttpStandIn &server)
    : m_server(server)
{
    m_server.onPrefix("GET", "/tiles/", [this](const HttpStandIn::Request &request) { return answer(request); });
}

QString TileStandIn::urlTemplate(const QString &query) const
{
    QString address = m_server.url().toString() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    if (!query.isEmpty())
        address += QLatin1Char('?') + query;
    return address;
}

void TileStandIn::setFault(int z, int x, int y, Fault fault, int status)
{
    m_faults.insert(nameOf(z, x, y), {fault, status});
}

QList<TileStandIn::Asked> TileStandIn::requests() const
{
    QList<Asked> asked;
    for (const HttpStandIn::Request &request : m_server.requests()) {
        const QRegularExpressionMatch match = tilePath.match(QString::fromLatin1(request.path));
        if (match.hasMatch())
            asked.append({match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                          request.target, request.headers});
    }
    return asked;
}

int TileStandIn::count(int z, int x, int y) const
{
    int times = 0;
    for (const Asked &asked : requests())
        times += asked.z == z && asked.x == x && asked.y == y;
    return times;
}

void TileStandIn::waitUntilQuiet(int quietMs, int maxMs) const
{
    QElapsedTimer overall;
    overall.start();
    QElapsedTimer quiet;
    quiet.start();
    qsizetype seen = m_server.requests().size();
    while (quiet.elapsed() < quietMs && overall.elapsed() < maxMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_server.requests().size() != seen) {
            seen = m_server.requests().size();
            quiet.restart();
        }
    }
}

QImage TileStandIn::picture(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // A hue per zoom (yellow to cyan), lighter and darker squares like a chess board.
    const QColor base = QColor::fromHsl(60 + (z * 37) % 120, 60, (x + y) % 2 ? 228 : 218);
    image.fill(base);
    QPainter painter(&image);
    painter.setPen(base.darker(130));
    painter.drawRect(0, 0, 255, 255);
    for (int line = 32; line < 256; line += 32) {
        painter.drawLine(line, 0, line, 6);
        painter.drawLine(0, line, 6, line);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(base.darker(260));
    painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, nameOf(z, x, y));
    return image;
}

HttpStandIn::Reply TileStandIn::answer(const HttpStandIn::Request &request) const
{
    const QRegularExpressionMatch match = tilePath.match(QString::fromLatin1(request.path));
    if (!match.hasMatch())
        return HttpStandIn::Reply::text(404, "no such tile");
    const int z = match.captured(1).toInt();
    const int x = match.captured(2).toInt();
    const int y = match.captured(3).toInt();
    const std::pair<Fault, int> fault = m_faults.value(nameOf(z, x, y), {Fault::none, 0});
    HttpStandIn::Reply reply;
    reply.delayMs = m_delayMs;
    reply.contentType = "image/png";
    reply.headers = m_cacheHeaders;
    switch (fault.first) {
    case Fault::none:
        reply.body = png(picture(z, x, y));
        break;
    case Fault::refused:
        reply.status = fault.second;
        reply.contentType = "text/plain";
        reply.body = "refused";
        break;
    case Fault::wrongSize:
        reply.body = png(picture(z, x, y).scaled(512, 512));
        break;
    case Fault::tooLarge:
        reply.body = QByteArray(2 * 1024 * 1024, 'x');
        break;
    }
    return reply;
}

} // namespace test_support
