/*
 * Turns a mail line's state into theme colours, and takes the tint of a table row and the dot of a
 * score from those same colours, so that an amber row matches its amber mail line.
 */
#include "order_intake/ui/order_page/line_colours.h"

#include "order_intake/app/order.h"

namespace order_intake {

LineLook lineLook(LineState state, const platform::ui::Theme &theme)
{
    const platform::ui::Roles::Lines &lines = theme.roles.lines;
    switch (state) {
    case LineState::found:
        return {lines.ok.fill, lines.ok.mark};
    case LineState::check:
        return {lines.check.fill, lines.check.mark};
    case LineState::missing:
        return {lines.error.fill, lines.error.mark};
    case LineState::plain:
        break;
    }
    return {};
}

QColor checkRowFill(const platform::ui::Theme &theme)
{
    return platform::ui::withAlpha(theme.roles.lines.check.fill, theme.dark ? 0.6 : 0.55);
}

QColor scoreDot(int score, const platform::ui::Theme &theme)
{
    // A score equal to sureScore already counts as found; only a lower one gets the amber bar.
    return lineLook(score < sureScore ? LineState::check : LineState::found, theme).bar;
}

} // namespace order_intake
