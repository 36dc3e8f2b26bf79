#include "prospecting/widgets/status_badge.h"

#include "platform/ui/icons.h"
#include "prospecting/core/app_colors.h"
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
constexpr QRgb newColor = 0xFFF5B83D;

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
    shadow->setColor(QColor(0, 0, 0, qRound(0.54 * 255)));
    setGraphicsEffect(shadow);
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgba(leadStatus::color(m_status));
    const QColor background = AppColors::background();
    const QRectF round = circle();
    painter.setPen(QPen(colour, ring));
    painter.setBrush(background);
    painter.drawEllipse(round.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    const QRectF iconBox(round.center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize));
    platform::ui::icon(leadStatus::icon(m_status), qRound(iconSize), colour).paint(&painter, iconBox.toAlignedRect());
    if (m_new) {
        const QRectF dot(round.right() + 2 - dotSize, round.top() - 2, dotSize, dotSize);
        painter.setPen(QPen(background, dotRing));
        painter.setBrush(QColor::fromRgba(newColor));
        painter.drawEllipse(dot.adjusted(dotRing / 2, dotRing / 2, -dotRing / 2, -dotRing / 2));
    }
}

} // namespace prospecting
