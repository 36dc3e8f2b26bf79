#include "prospecting/widgets/status_badge.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "prospecting/core/i18n.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

// Room around the circle for the dot (2 px outside it) and the shadow.
constexpr int margin = 4;
constexpr qreal ring = 2;
constexpr qreal iconSize = 18.72;
constexpr qreal dotSize = 9.88;
constexpr qreal dotRing = 1.5;

} // namespace

StatusBadge::StatusBadge(LeadStatus status, bool isNew, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
    , m_new(isNew)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    const QString label = leadStatus::label(status);
    setAccessibleName(isNew ? trf(u"{0}, νέα επιχείρηση"_s, {label}) : label);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
    restyle();
}

QSize StatusBadge::sizeHint() const
{
    return {diameter + 2 * margin, diameter + 2 * margin};
}

QRectF StatusBadge::circle()
{
    return {qreal(margin), qreal(margin), qreal(diameter), qreal(diameter)};
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = theme.roles.leadStatuses.value(int(m_status), QColor::fromRgba(leadStatus::color(m_status)));
    const QColor background = theme.page;
    const QRectF round = circle();
    painter.setPen(QPen(colour, ring));
    painter.setBrush(background);
    painter.drawEllipse(round.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    const QRectF iconBox(round.center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize));
    platform::ui::icon(leadStatus::icon(m_status), qRound(iconSize), colour).paint(&painter, iconBox.toAlignedRect());
    if (m_new) {
        const QRectF dot(round.right() + 2 - dotSize, round.top() - 2, dotSize, dotSize);
        painter.setPen(QPen(background, dotRing));
        painter.setBrush(theme.roles.newItem);
        painter.drawEllipse(dot.adjusted(dotRing / 2, dotRing / 2, -dotRing / 2, -dotRing / 2));
    }
}

void StatusBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme arrives with the parent and with every switch.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange)
        restyle();
}

void StatusBadge::restyle()
{
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()))
        shadow->setColor(platform::ui::withAlpha(platform::ui::themeOf(this).roles.shadow, 0.54));
}

} // namespace prospecting
