#pragma once

#include <QWidget>

class QVariantAnimation;

namespace platform::ui {

// An indeterminate circular progress indicator in the theme's primary colour;
// it turns only while animations are on (Durations) and it is shown.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(int diameter = 40, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_turn;
    double m_angle = 0;
};

} // namespace platform::ui
