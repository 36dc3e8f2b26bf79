#include "order_intake/ui/order_page/clamped_label.h"

#include <QPainter>
#include <QTextLayout>

namespace order_intake {

ClampedLabel::ClampedLabel(const QString &text, int lines, QWidget *parent)
    : QLabel(text, parent)
    , m_lines(lines)
{
    setWordWrap(true);
}

int ClampedLabel::heightForWidth(int width) const
{
    return int(clamped(width).size() * fontMetrics().lineSpacing());
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {80, fontMetrics().lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString &line : clamped(width())) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fontMetrics().lineSpacing();
    }
}

QStringList ClampedLabel::clamped(int width) const
{
    QTextLayout layout(text(), font());
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == m_lines - 1) {
            lines.append(fontMetrics().elidedText(text().mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace order_intake
