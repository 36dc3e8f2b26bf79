#include "prospecting/widgets/glass.h"

#include "prospecting/core/app_colors.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>

namespace prospecting {

// The box inside the shadow: paints the background and the outline and clips
// its children to its rounded rectangle.
class Glass::Clip : public QWidget
{
public:
    Clip(int radius, QColor background, QWidget *parent)
        : QWidget(parent)
        , m_radius(radius)
        , m_background(std::move(background))
        , m_border(AppColors::border())
    {
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius(), radius());
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(m_background);
        const double r = radius();
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    // A pill's radius is cut to half the height.
    double radius() const { return std::min<double>(m_radius, std::min(width(), height()) / 2.0); }

    int m_radius;
    QColor m_background;
    QColor m_border;
};

Glass::Glass(QWidget *content, int radius, std::optional<QMargins> padding, std::optional<QColor> background,
             QWidget *parent)
    : QWidget(parent)
    , m_background(background.value_or([] {
        QColor surface = AppColors::surface();
        surface.setAlphaF(0.98f);
        return surface;
    }()))
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(AppColors::light() ? QColor::fromRgba(0x220F172A) : QColor::fromRgba(0x73000000));
    shadow->setOffset(0, 5);
    shadow->setBlurRadius(12);
    setGraphicsEffect(shadow);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *clip = new Clip(radius, m_background, this);
    outer->addWidget(clip);
    auto *inner = new QVBoxLayout(clip);
    inner->setContentsMargins(padding.value_or(QMargins()));
    inner->addWidget(content);
}

} // namespace prospecting
