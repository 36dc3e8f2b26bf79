#include "platform/ui/figure_tile.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace platform::ui {

KpiCard::KpiCard(const QString &icon, const QString &value, const QString &label, const QColor &color,
                 const QString &tip, QWidget *parent)
    : QFrame(parent)
    , m_icon(icon)
    , m_value(value)
    , m_label(label)
    , m_color(color)
{
    setProperty("card", true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(value + u' ' + label);
    if (!tip.isEmpty())
        setTip(this, tip);
}

void KpiCard::setValue(const QString &value)
{
    m_value = value;
    setAccessibleName(value + u' ' + m_label);
    update();
}

QSize KpiCard::sizeHint() const { return {200, 72}; }

QSize KpiCard::minimumSizeHint() const { return {120, 72}; }

void KpiCard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const Theme theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr int pad = 14, square = 40;
    const QRectF box(pad, (height() - square) / 2.0, square, square);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(m_color, theme.dark ? 0.25 : 0.12));
    painter.drawRoundedRect(box, 10, 10);
    paintIcon(painter, box.adjusted(9, 9, -9, -9), m_icon, m_color);
    const int left = pad + square + 12;
    const int textWidth = width() - left - pad;
    QFont valueFont = font();
    valueFont.setPixelSize(20);
    valueFont.setBold(true);
    QFont labelFont = font();
    labelFont.setPixelSize(12);
    const QFontMetrics valueMetrics(valueFont), labelMetrics(labelFont);
    const int top = (height() - valueMetrics.height() - labelMetrics.height()) / 2;
    painter.setFont(valueFont);
    painter.setPen(theme.scheme.onSurface);
    painter.drawText(QRect(left, top, textWidth, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     valueMetrics.elidedText(m_value, Qt::ElideRight, textWidth));
    painter.setFont(labelFont);
    painter.setPen(theme.scheme.onSurfaceVariant);
    painter.drawText(QRect(left, top + valueMetrics.height(), textWidth, labelMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, labelMetrics.elidedText(m_label, Qt::ElideRight, textWidth));
}

} // namespace platform::ui
