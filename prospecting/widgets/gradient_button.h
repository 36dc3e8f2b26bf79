#pragma once

#include <QAbstractButton>
#include <QGradient>
#include <QMargins>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace prospecting {

struct GradientButtonLook
{
    std::optional<QGradient> gradient; // the theme's accent gradient when not given
    int height = 44;
    int radius = 12;
    QMargins padding{16, 0, 16, 0};
};

// A button filled with a gradient, its icon (20 px) and text centred in the
// theme's colour on the brand (white).
// Without an action it is disabled and drawn at half opacity; the change of
// opacity animates.
class GradientButton : public QAbstractButton
{
public:
    GradientButton(std::function<void()> action, const QString &text, const QString &icon = {},
                   GradientButtonLook look = {}, QWidget *parent = nullptr);

    // An empty action disables the button.
    void setAction(std::function<void()> action);
    QString iconName() const { return m_icon; }
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;

    std::function<void()> m_action;
    QString m_icon;
    GradientButtonLook m_look;
    double m_opacity = 1;
    QVariantAnimation *m_fade;
};

} // namespace prospecting
