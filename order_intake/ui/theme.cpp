#include "order_intake/ui/theme.h"

namespace order_intake {

platform::ui::Theme appTheme(Brightness brightness, bool dense)
{
    const bool dark = brightness == Brightness::dark;
    platform::ui::Theme theme = platform::ui::Theme::fromSeed(brandSeed, dark);
    theme.dense = dense;
    theme.page = dark ? theme.scheme.surface : QColor(0xF5, 0xF7, 0xFB);
    theme.panel = dark ? theme.scheme.surfaceContainer : QColor(Qt::white);
    theme.line = platform::ui::withAlpha(theme.scheme.outlineVariant, dark ? 0.5 : 0.7);
    theme.radius = {.card = 16,
                    .button = 10,
                    .field = 10,
                    .dialog = 20,
                    .sheet = 24,
                    .messageBar = 12,
                    .tooltip = 8,
                    .listRow = 12,
                    .chip = 10,
                    .menu = 12,
                    .fab = 18};
    theme.fieldPadding = 14;
    return theme;
}

} // namespace order_intake
