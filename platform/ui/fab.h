#pragma once

#include <QColor>
#include <QPushButton>

namespace platform::ui {

// A floating action button: its icon on a rounded square (the theme's fab
// radius) or a circle, filled with the brand colour unless given another.
class Fab : public QPushButton
{
    Q_OBJECT

public:
    explicit Fab(QWidget *parent = nullptr);

    void setRound(bool round);
    // An invalid colour fills with the brand colour of the theme.
    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_round = false;
    QColor m_fill;
};

} // namespace platform::ui
