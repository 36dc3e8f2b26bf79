#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace prospecting {

// A rounded translucent panel with a soft shadow: the content clipped to the
// rounded rectangle, over the background (the theme's surface at 0.98 unless
// given) with a hairline outline. Colours are read from the theme it is shown in.
class Glass : public QWidget
{
public:
    Glass(QWidget *content, int radius, std::optional<QMargins> padding = std::nullopt,
          std::optional<QColor> background = std::nullopt, QWidget *parent = nullptr);

    QColor background() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    class Clip;

    // The shadow in the colour of the theme's mode.
    void restyle();

    std::optional<QColor> m_background;
};

} // namespace prospecting
