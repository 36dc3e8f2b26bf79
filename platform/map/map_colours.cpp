/*
 * Takes the map's own colours from a widget's theme.
 */
#include "platform/map/map_colours.h"

#include "platform/ui/theme.h"

namespace platform::map {

MapColours MapColours::of(const QWidget *widget)
{
    const ui::Theme theme = ui::themeOf(widget);
    const ui::Scheme &scheme = theme.scheme;
    // The values are matched to the fields of MapColours by position, so both orders must change
    // together.
    return {theme.page,
            scheme.primary,
            ui::withAlpha(scheme.onSurface, 0.55),
            ui::withAlpha(theme.panel, 0.92),
            theme.line,
            scheme.onSurface,
            scheme.primary};
}

} // namespace platform::map
