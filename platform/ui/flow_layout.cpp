#include "platform/ui/flow_layout.h"

#include <algorithm>

namespace platform::ui {

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        width += item->sizeHint().width() + (width ? m_gap : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    // Items go on a line while they fit; each is centred in its line's height.
    int y = rect.y();
    qsizetype first = 0;
    while (first < m_items.size()) {
        int width = 0;
        int lineHeight = 0;
        qsizetype end = first;
        for (; end < m_items.size(); ++end) {
            const QSize hint = m_items.at(end)->sizeHint();
            const int next = width + (end > first ? m_gap : 0) + hint.width();
            if (end > first && next > rect.width())
                break;
            width = next;
            lineHeight = std::max(lineHeight, hint.height());
        }
        if (apply) {
            int x = rect.x();
            for (qsizetype at = first; at < end; ++at) {
                QLayoutItem *item = m_items.at(at);
                const QSize hint = item->sizeHint();
                item->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2),
                                        QSize(std::min(hint.width(), rect.width()), hint.height())));
                x += hint.width() + m_gap;
            }
        }
        y += lineHeight + m_gap;
        first = end;
    }
    return m_items.isEmpty() ? 0 : y - m_gap - rect.y();
}

} // namespace platform::ui
