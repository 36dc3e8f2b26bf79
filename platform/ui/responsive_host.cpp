#include "platform/ui/responsive_host.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

ResponsiveHost::ResponsiveHost(QList<int> breakpoints, Build build, QWidget *parent)
    : QWidget(parent)
    , m_breakpoints(std::move(breakpoints))
    , m_build(std::move(build))
{
    std::sort(m_breakpoints.begin(), m_breakpoints.end());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

int ResponsiveHost::layoutFor(int width) const
{
    return int(std::count_if(m_breakpoints.begin(), m_breakpoints.end(), [width](int b) { return width >= b; }));
}

void ResponsiveHost::rebuild()
{
    if (m_layout < 0)
        m_layout = layoutFor(width());
    QWidget *next = m_build(m_layout);
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = next;
    if (m_content)
        layout()->addWidget(m_content);
}

void ResponsiveHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int next = layoutFor(event->size().width());
    if (next == m_layout && m_content)
        return;
    m_layout = next;
    rebuild();
    Q_EMIT layoutChanged(m_layout);
}

} // namespace platform::ui
