#include "platform/ui/icon_button.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QPainter>

namespace platform::ui {

IconButton::IconButton(const QString &icon, const QString &tip, QWidget *parent)
    : QToolButton(parent)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setTipText(tip);
}

void IconButton::setTipText(const QString &tip)
{
    setAccessibleName(tip);
    setTip(this, tip);
}

void IconButton::setIconName(const QString &icon)
{
    m_icon = icon;
    update();
}

QSize IconButton::sizeHint() const { return {40, 40}; }

void IconButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    const Theme theme = themeOf(this);
    QPainter painter(this);
    const QColor ink = isEnabled() ? theme.scheme.onSurfaceVariant : withAlpha(theme.scheme.onSurface, 0.38);
    paintIcon(painter, QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24), m_icon, ink);
}

} // namespace platform::ui
