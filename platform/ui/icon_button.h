#pragma once

#include <QToolButton>

namespace platform::ui {

// An icon-only button: the Material icon drawn in the theme's colour whatever
// the theme is when it paints, with the tooltip and accessible name given.
class IconButton : public QToolButton
{
    Q_OBJECT

public:
    IconButton(const QString &icon, const QString &tip, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    void setIconName(const QString &icon);
    // The tooltip, also read out as the button's name.
    void setTipText(const QString &tip);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

} // namespace platform::ui
