#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace platform::ui {

// Holds the layout that its width calls for: with breakpoints {600, 900}, layout
// 0 below 600, 1 from 600 and 2 from 900. The layout is built anew whenever the
// width crosses a breakpoint.
class ResponsiveHost : public QWidget
{
    Q_OBJECT

public:
    using Build = std::function<QWidget *(int layout)>;

    ResponsiveHost(QList<int> breakpoints, Build build, QWidget *parent = nullptr);

    int layoutIndex() const { return m_layout; }
    QWidget *content() const { return m_content; }
    // The layout for a width.
    int layoutFor(int width) const;
    // Builds the current layout again.
    void rebuild();

Q_SIGNALS:
    void layoutChanged(int layout);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<int> m_breakpoints;
    Build m_build;
    int m_layout = -1;
    QWidget *m_content = nullptr;
};

} // namespace platform::ui
