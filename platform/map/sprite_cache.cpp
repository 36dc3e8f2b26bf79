/*
 * Paints sprites into transparent pixmaps on first use and hands out the stored copy until the
 * painter is replaced.
 */
#include "platform/map/sprite_cache.h"

#include <QPainter>

namespace platform::map {

void SpriteCache::setPainter(SpritePainter painter)
{
    m_painter = std::move(painter);
    m_pixmaps.clear();
}

QPixmap SpriteCache::pixmap(const MarkerSprite &sprite, qreal pixelRatio)
{
    const Key key{sprite, pixelRatio};
    const auto found = m_pixmaps.constFind(key);
    if (found != m_pixmaps.cend())
        return *found;
    // A 32 by 32 box with bleed 4 makes a 40 by 40 picture, or 80 by 80 device pixels at ratio 2.
    const QSize whole = sprite.size + QSize(2 * sprite.bleed, 2 * sprite.bleed);
    QPixmap picture(whole * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    if (m_painter) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(sprite.bleed, sprite.bleed);
        m_painter(painter, sprite.key, sprite.size);
    }
    return *m_pixmaps.insert(key, std::move(picture));
}

} // namespace platform::map
