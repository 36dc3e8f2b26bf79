#pragma once

#include "platform/ui/theme.h"
#include "prospecting/core/app_colors.h"

namespace prospecting {

// The theme of the prospecting application for a palette and mode: a scheme
// seeded from the accent with the palette's own surfaces, text and outlines,
// the application's shapes, and the palette installed into the theme's roles
// (muted and faint text, pin fill, the mode's overlay, the accent gradient as
// the brand colours, the lead statuses). A new one each call.
platform::ui::Theme buildTheme(const AppColors &colours);

// The accent gradient of a theme: from accent to accent2, left to right
// across whatever it fills.
QLinearGradient accentGradient(const platform::ui::Theme &theme);

} // namespace prospecting
