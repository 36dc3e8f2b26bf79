/*
 * Turns a layer's template into one tile's address and a tile file's bytes into a picture, each
 * giving an empty value (an invalid QUrl, a null QImage) for what it refuses.
 */
#include "platform/map/tile_layer.h"

#include <QBuffer>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace platform::map {

QUrl tileAddress(const QString &urlTemplate, const TileId &tile)
{
    QString address = urlTemplate;
    address.replace(u"{z}"_s, QString::number(tile.z))
        .replace(u"{x}"_s, QString::number(tile.x))
        .replace(u"{y}"_s, QString::number(tile.y));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https"_s && !isLoopbackAddress(url)))
        return {};
    return url;
}

QImage decodeTile(const QByteArray &bytes, const std::function<QImage(const QImage &)> &filter)
{
    constexpr int side = int(MapCamera::tileSize);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is read from the head: a huge picture is never unpacked.
    if (reader.size() != QSize(side, side))
        return {};
    QImage image = reader.read();
    // The head may promise the right size and the pixels still fail to decode; read() then gives a
    // null image, whose 0 x 0 size is caught here.
    if (image.size() != QSize(side, side))
        return {};
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (filter) {
        image = filter(image);
        if (image.size() != QSize(side, side))
            return {};
        // The filter may have changed the format; an image already in this one stays as it is.
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

} // namespace platform::map
