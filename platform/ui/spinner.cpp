#include "platform/ui/spinner.h"

#include "platform/ui/durations.h"
#include "platform/ui/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace platform::ui {

Spinner::Spinner(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Durations::animated()) {
        m_turn->setDuration(int(Durations::of(std::chrono::milliseconds(1100)).count()));
        m_turn->start();
    }
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(3.0, width() / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(themeOf(this).scheme.primary, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles anticlockwise in 1/16 degree from three o'clock.
    painter.drawArc(ring, int((90 - m_angle) * 16), -270 * 16);
}

} // namespace platform::ui
