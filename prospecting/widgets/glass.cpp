#include "prospecting/widgets/glass.h"

#include "platform/ui/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>

namespace prospecting {

// The box inside the shadow: paints the glass's background and the theme's
// outline and clips its children to its rounded rectangle.
class Glass::Clip : public QWidget
{
public:
    Clip(int radius, Glass *glass)
        : QWidget(glass)
        , m_radius(radius)
        , m_glass(glass)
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
        painter.setPen(QPen(platform::ui::themeOf(this).line, 1));
        painter.setBrush(m_glass->background());
        const double r = radius();
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    // A pill's radius is cut to half the height.
    double radius() const { return std::min<double>(m_radius, std::min(width(), height()) / 2.0); }

    int m_radius;
    Glass *m_glass;
};

Glass::Glass(QWidget *content, int radius, std::optional<QMargins> padding, std::optional<QColor> background,
             QWidget *parent)
    : QWidget(parent)
    , m_background(std::move(background))
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 5);
    shadow->setBlurRadius(12);
    setGraphicsEffect(shadow);
    restyle();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *clip = new Clip(radius, this);
    outer->addWidget(clip);
    auto *inner = new QVBoxLayout(clip);
    inner->setContentsMargins(padding.value_or(QMargins()));
    inner->addWidget(content);
}

QColor Glass::background() const
{
    return m_background.value_or(platform::ui::withAlpha(platform::ui::themeOf(this).panel, 0.98));
}

void Glass::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme arrives with the parent and with every switch.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange)
        restyle();
}

void Glass::restyle()
{
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    // Black in the dark, slate in the light.
    const QColor shadow = theme.dark ? platform::ui::withAlpha(theme.roles.shadow, 0x73 / 255.0)
                                     : platform::ui::withAlpha(theme.roles.overlay, 0x22 / 255.0);
    if (auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()))
        effect->setColor(shadow);
}

} // namespace prospecting
