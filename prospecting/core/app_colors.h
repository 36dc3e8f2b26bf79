#pragma once

#include "prospecting/core/app_palette.h"

#include <QColor>
#include <QLinearGradient>

// The colours of the prospecting application: one of four palettes, dark or
// light. Every getter reads the current palette when it is called, so screens
// built after apply() show the new colours.
namespace prospecting::AppColors {

// Makes the palette in the mode the current one; notifies nobody.
void apply(AppPalette palette, bool light);
AppPalette palette();
bool light();

QColor background();  // page background
QColor surface();     // panels, cards, dialogs, menus, sheets
QColor surfaceHigh(); // raised or filled areas: text fields, chips
QColor accent();
QColor accent2(); // end of the accent gradient
QColor textMuted();
QColor textFaint();
QColor pinFill();

// The colour of text on surfaces: near-black in light mode, white in dark mode.
QColor text();
// The overlay colour of the mode at the opacity (hairlines, hover fills).
QColor tint(double opacity);
QColor border();
QColor borderStrong();
QColor track(); // the empty part of progress bars and rings
// From accent to accent2, left to right across whatever it fills.
QLinearGradient accentGradient();
// The dark accent of a palette, whatever the mode (its colour chip).
QColor swatch(AppPalette palette);

// The colour moved the share (0 to 1) of the way towards another, channel by channel.
QColor blend(const QColor &from, const QColor &to, double share);

} // namespace prospecting::AppColors
