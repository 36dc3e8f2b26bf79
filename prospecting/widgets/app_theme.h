#pragma once

#include "platform/ui/theme.h"

namespace prospecting {

// The theme of the prospecting application for the current palette and mode
// of AppColors: a scheme seeded from the accent with the palette's own
// surfaces, text and outlines, and the application's shapes. A new one each call.
platform::ui::Theme buildTheme();

} // namespace prospecting
