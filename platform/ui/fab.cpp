#include "platform/ui/fab.h"

#include "platform/ui/theme.h"

#include <QPainter>

namespace platform::ui {

Fab::Fab(QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void Fab::setRound(bool round)
{
    m_round = round;
    update();
}

void Fab::setFill(const QColor &fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void Fab::paintEvent(QPaintEvent *)
{
    const Theme theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill.isValid() ? m_fill : theme.roles.brand);
    const QRectF box(rect());
    const qreal radius = m_round ? std::min(box.width(), box.height()) / 2 : theme.radius.fab;
    painter.drawRoundedRect(box, radius, radius);
    const QSize size = iconSize();
    const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&painter, place, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace platform::ui
