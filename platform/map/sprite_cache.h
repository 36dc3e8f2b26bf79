#pragma once

#include "platform/map/map_marker.h"

#include <QHash>
#include <QPixmap>

namespace platform::map {

// The pictures of sprites, each painted once per key, size and pixel ratio.
class SpriteCache
{
public:
    // Another painter: every picture is painted again.
    void setPainter(SpritePainter painter);
    void clear() { m_pixmaps.clear(); }

    // The sprite's picture, bleed included.
    QPixmap pixmap(const MarkerSprite &sprite, qreal pixelRatio);

private:
    struct Key
    {
        MarkerSprite sprite;
        qreal pixelRatio;

        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed)
    {
        return qHashMulti(seed, key.sprite.key, key.sprite.size.width(), key.sprite.size.height(), key.sprite.bleed,
                          key.pixelRatio);
    }

    SpritePainter m_painter;
    QHash<Key, QPixmap> m_pixmaps;
};

} // namespace platform::map
