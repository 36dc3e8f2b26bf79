#include "platform/ui/icons.h"

#include "platform/ui/theme.h"

#include <QGlyphRun>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

const QString outlinedSuffix = u"_outlined"_s;

struct Glyph
{
    QString ligature;
    bool outlined;
};

Glyph glyphOf(const QString &name)
{
    if (name.endsWith(outlinedSuffix))
        return {name.chopped(outlinedSuffix.size()), true};
    return {name, false};
}

class GlyphIconEngine : public QIconEngine
{
public:
    GlyphIconEngine(QString name, int size, QColor color)
        : m_name(std::move(name))
        , m_size(size)
        , m_color(std::move(color))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        paintIcon(*painter, rect, m_name, mode == QIcon::Disabled ? withAlpha(m_color, 0.38) : m_color);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(QSize(m_size, m_size)).isEmpty() ? QSize(m_size, m_size) : size;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_name, m_size, m_color); }
    QString key() const override { return u"tessaro-glyph"_s; }

private:
    QString m_name;
    int m_size;
    QColor m_color;
};

} // namespace

QFont iconFont(int pixelSize, bool outlined)
{
    QFont font(outlined ? u"Material Icons Outlined"_s : u"Material Icons"_s);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool hasIcon(const QString &name)
{
    const Glyph glyph = glyphOf(name);
    if (glyph.ligature.isEmpty())
        return false;
    const QFont font = iconFont(24, glyph.outlined);
    QTextLayout layout(glyph.ligature, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.size() == 1 && runs.first().glyphIndexes().size() == 1 && runs.first().glyphIndexes().first() != 0
           && runs.first().rawFont().familyName() == font.family();
}

void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const Glyph glyph = glyphOf(name);
    const qreal side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(std::max(1, int(side)), glyph.outlined));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph.ligature);
    painter.restore();
}

QIcon icon(const QString &name, int size, const QColor &color)
{
    return QIcon(new GlyphIconEngine(name, size, color));
}

} // namespace platform::ui
