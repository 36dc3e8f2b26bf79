#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace prospecting {

// A rounded translucent panel with a soft shadow: the content clipped to the
// rounded rectangle, over the background (surface at 0.98 unless given) with a
// hairline outline. Colours are read from AppColors when it is built.
class Glass : public QWidget
{
public:
    Glass(QWidget *content, int radius, std::optional<QMargins> padding = std::nullopt,
          std::optional<QColor> background = std::nullopt, QWidget *parent = nullptr);

    QColor background() const { return m_background; }

private:
    class Clip;
    QColor m_background;
};

} // namespace prospecting
