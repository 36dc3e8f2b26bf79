#include "platform/map/attribution.h"

#include "platform/ui/icons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform::map {
namespace {

constexpr double padding = 8;
constexpr double gap = 6;
constexpr double lineHeight = 20;

} // namespace

void AttributionBadge::layOut(const QSizeF &view, const QFont &font)
{
    m_font = font;
    m_lines.clear();
    m_button = QRectF(view.width() - margin - buttonSize, view.height() - margin - m_lift - buttonSize, buttonSize,
                      buttonSize);
    m_panel = {};
    if (!m_expanded || m_entries.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    const double widest = std::max(view.width() - 2 * margin - 2 * padding, 40.0);
    double width = 0;
    for (const AttributionEntry &entry : std::as_const(m_entries)) {
        const QString text = metrics.elidedText(entry.text, Qt::ElideRight, widest);
        width = std::max(width, metrics.horizontalAdvance(text));
        m_lines.append({text, {}, entry.link});
    }
    const double height = lineHeight * double(m_lines.size()) + padding;
    m_panel = QRectF(m_button.right() - width - 2 * padding, m_button.top() - gap - height, width + 2 * padding,
                     height);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        m_lines[i].rect = QRectF(m_panel.left() + padding, m_panel.top() + padding / 2 + lineHeight * double(i),
                                 width, lineHeight);
    }
}

void AttributionBadge::paint(QPainter &painter, const MapColours &colours) const
{
    if (m_entries.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours.outline, 1));
    painter.setBrush(colours.panel);
    painter.drawEllipse(m_button.adjusted(0.5, 0.5, -0.5, -0.5));
    ui::paintIcon(painter, m_button.adjusted(5, 5, -5, -5), m_expanded ? u"close"_s : u"info_outlined"_s,
                  colours.text);
    if (!m_panel.isEmpty()) {
        painter.drawRoundedRect(m_panel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        for (const Line &line : m_lines) {
            QFont font = m_font;
            font.setUnderline(!line.link.isEmpty());
            painter.setFont(font);
            painter.setPen(line.link.isEmpty() ? colours.text : colours.link);
            painter.drawText(line.rect, Qt::AlignLeft | Qt::AlignVCenter, line.text);
        }
    }
    painter.restore();
}

AttributionBadge::Hit AttributionBadge::hitAt(const QPointF &point) const
{
    if (m_entries.isEmpty())
        return {};
    if (m_button.contains(point))
        return {true, true, {}};
    if (!m_panel.contains(point))
        return {};
    for (const Line &line : m_lines) {
        if (!line.link.isEmpty() && line.rect.contains(point))
            return {true, false, line.link};
    }
    return {true, false, {}};
}

} // namespace platform::map
