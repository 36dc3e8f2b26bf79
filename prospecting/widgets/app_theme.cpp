#include "prospecting/widgets/app_theme.h"

#include "prospecting/core/app_colors.h"

namespace prospecting {

platform::ui::Theme buildTheme()
{
    const bool dark = !AppColors::light();
    platform::ui::Theme theme = platform::ui::Theme::fromSeed(AppColors::accent().rgba(), dark);
    platform::ui::Scheme &s = theme.scheme;
    s.primary = AppColors::accent();
    s.secondary = AppColors::accent2();
    s.surface = AppColors::surface();
    s.onSurface = AppColors::text();
    s.surfaceContainerHighest = AppColors::surfaceHigh();
    s.outline = AppColors::borderStrong();
    s.outlineVariant = AppColors::border();
    // Selected chips and the message bar.
    s.secondaryContainer = platform::ui::withAlpha(AppColors::accent(), 0.22);
    s.onSecondaryContainer = AppColors::text();
    s.inverseSurface = dark ? AppColors::surfaceHigh() : QColor::fromRgba(0xFF1F2937);
    s.inverseOnSurface = Qt::white;
    theme.page = AppColors::background();
    theme.panel = AppColors::surface();
    theme.line = AppColors::border();
    theme.field = AppColors::surfaceHigh();
    theme.dense = true;
    theme.radius = {.card = 16,
                    .button = 12,
                    .field = 12,
                    .dialog = 20,
                    .sheet = 20,
                    .messageBar = 12,
                    .tooltip = 8,
                    .listRow = 12,
                    .chip = 16, // stadium at the chips' height of 32
                    .menu = 12,
                    .fab = 16};
    return theme;
}

} // namespace prospecting
