#include "prospecting/widgets/app_theme.h"

#include "prospecting/data/records.h"

namespace prospecting {

platform::ui::Theme buildTheme(const AppColors &colours)
{
    const bool dark = !colours.light();
    platform::ui::Theme theme = platform::ui::Theme::fromSeed(colours.accent().rgba(), dark);
    platform::ui::Scheme &s = theme.scheme;
    s.primary = colours.accent();
    s.secondary = colours.accent2();
    s.surface = colours.surface();
    s.onSurface = colours.text();
    s.surfaceContainerHighest = colours.surfaceHigh();
    s.outline = colours.borderStrong();
    s.outlineVariant = colours.border();
    // Selected chips and the message bar.
    s.secondaryContainer = platform::ui::withAlpha(colours.accent(), 0.22);
    s.onSecondaryContainer = colours.text();
    s.inverseSurface = dark ? colours.surfaceHigh() : QColor(0x1F, 0x29, 0x37);
    s.inverseOnSurface = Qt::white;
    theme.page = colours.background();
    theme.panel = colours.surface();
    theme.line = colours.border();
    theme.field = colours.surfaceHigh();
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

    platform::ui::Roles &roles = theme.roles;
    roles.brand = colours.accent();
    roles.brandEnd = colours.accent2();
    roles.textMuted = colours.textMuted();
    roles.textFaint = colours.textFaint();
    roles.pinFill = colours.pinFill();
    roles.overlay = colours.overlay();
    roles.overlayShare = colours.overlayShare();
    roles.newItem = QColor(0xF5, 0xB8, 0x3D);
    roles.leadStatuses.clear();
    for (const LeadStatus status : {LeadStatus::open, LeadStatus::client, LeadStatus::rejected})
        roles.leadStatuses.append(QColor::fromRgba(leadStatus::color(status)));
    return theme;
}

QLinearGradient accentGradient(const platform::ui::Theme &theme)
{
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, theme.roles.brand);
    gradient.setColorAt(1, theme.roles.brandEnd);
    return gradient;
}

} // namespace prospecting
