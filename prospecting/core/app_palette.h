#pragma once

#include <QString>

namespace prospecting {

// The colour palettes of the prospecting application, in their order.
enum class AppPalette { ocean, indigo, sunset, blue };

// The stored name ("ocean", …).
QString appPaletteName(AppPalette palette);
// The palette of a name; ocean for anything else.
AppPalette parseAppPalette(const QString &name);

} // namespace prospecting
