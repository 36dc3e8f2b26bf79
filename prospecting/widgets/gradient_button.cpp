#include "prospecting/widgets/gradient_button.h"

#include "platform/ui/durations.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "prospecting/widgets/app_theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace prospecting {
namespace {

constexpr int iconPx = 20;
constexpr int gapPx = 8;

} // namespace

GradientButton::GradientButton(std::function<void()> action, const QString &text, const QString &icon,
                               GradientButtonLook look, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_look(std::move(look))
    , m_fade(new QVariantAnimation(this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_fade->setDuration(int(platform::ui::Durations::of(200ms).count()));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    m_action = std::move(action);
    setEnabled(bool(m_action));
    m_opacity = isEnabled() ? 1 : 0.5;
}

void GradientButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    const bool enabled = bool(m_action);
    if (enabled == isEnabled())
        return;
    setEnabled(enabled);
    const double target = enabled ? 1 : 0.5;
    m_fade->stop();
    if (!platform::ui::Durations::animated()) {
        m_opacity = target;
        update();
        return;
    }
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

QFont GradientButton::textFont() const
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize GradientButton::sizeHint() const
{
    int content = int(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(text())));
    if (!m_icon.isEmpty())
        content += iconPx + (text().isEmpty() ? 0 : gapPx);
    return {content + m_look.padding.left() + m_look.padding.right(), m_look.height};
}

void GradientButton::paintEvent(QPaintEvent *)
{
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    const QColor ink = theme.roles.onBrand;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF box(0, (height() - m_look.height) / 2.0, width(), m_look.height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.gradient.value_or(accentGradient(theme)));
    painter.drawRoundedRect(box, m_look.radius, m_look.radius);
    if (hasFocus()) {
        painter.setPen(QPen(platform::ui::withAlpha(ink, 160 / 255.0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), m_look.radius - 2, m_look.radius - 2);
    }
    // The content at its own width, centred inside the padding.
    const QRectF inside = box.marginsRemoved(QMarginsF(m_look.padding));
    const QFontMetricsF metrics(textFont());
    const double textWidth = std::min(metrics.horizontalAdvance(text()), inside.width());
    const double iconWidth = m_icon.isEmpty() ? 0 : iconPx + (text().isEmpty() ? 0 : gapPx);
    double x = inside.left() + std::max(0.0, (inside.width() - iconWidth - textWidth) / 2);
    if (!m_icon.isEmpty()) {
        platform::ui::paintIcon(painter, QRectF(x, inside.center().y() - iconPx / 2.0, iconPx, iconPx), m_icon,
                                ink);
        x += iconWidth;
    }
    painter.setPen(ink);
    painter.setFont(textFont());
    const double room = inside.right() - x;
    const QString shown = metrics.horizontalAdvance(text()) > room + 0.5 ? metrics.elidedText(text(), Qt::ElideRight, room)
                                                                         : text();
    painter.drawText(QRectF(x, inside.top(), room + 1, inside.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace prospecting
