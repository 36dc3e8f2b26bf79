#pragma once

#include "platform/ui/theme.h"

#include <QColor>

namespace order_intake {

enum class Brightness { light, dark };

// The brand colour every theme is seeded from.
inline constexpr QRgb brandSeed = 0xFF2563C9;

// The look of the order-intake application for a brightness: the brand
// scheme, a light blue-grey page (the scheme's surface in the dark), white
// panels (the surface container in the dark), and its component shapes; dense
// input fields for the desktop. Pure.
platform::ui::Theme appTheme(Brightness brightness, bool dense);

} // namespace order_intake
