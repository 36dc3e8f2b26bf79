#pragma once

#include "prospecting/core/app_palette.h"

#include <QColor>
#include <QLinearGradient>

namespace prospecting {

// The colours of the prospecting application in one of four palettes, dark or
// light: the palette the theme (buildTheme) installs its roles from. A value;
// the appearance settings hold the current one.
class AppColors
{
public:
    explicit AppColors(AppPalette palette = AppPalette::ocean, bool light = false);

    AppPalette palette() const { return m_palette; }
    bool light() const { return m_light; }

    QColor background() const;  // page background
    QColor surface() const;     // panels, cards, dialogs, menus, sheets
    QColor surfaceHigh() const; // raised or filled areas: text fields, chips
    QColor accent() const;
    QColor accent2() const; // end of the accent gradient
    QColor textMuted() const;
    QColor textFaint() const;
    QColor pinFill() const;

    // The colour of text on surfaces: near-black in light mode, white in dark mode.
    QColor text() const;
    // The overlay colour of the mode at full strength, and the share of an
    // opacity it is drawn at (tint).
    QColor overlay() const;
    double overlayShare() const;
    // The overlay colour of the mode at the opacity (hairlines, hover fills).
    QColor tint(double opacity) const;
    QColor border() const;
    QColor borderStrong() const;
    QColor track() const; // the empty part of progress bars and rings
    // From accent to accent2, left to right across whatever it fills.
    QLinearGradient accentGradient() const;

    // The dark accent of a palette, whatever the mode (its colour chip).
    static QColor swatch(AppPalette palette);
    // The colour moved the share (0 to 1) of the way towards another, channel by channel.
    static QColor blend(const QColor &from, const QColor &to, double share);

private:
    AppPalette m_palette;
    bool m_light;
};

} // namespace prospecting
