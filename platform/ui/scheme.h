#pragma once

#include <QColor>
#include <QList>
#include <QRgb>

#include <utility>

namespace platform::ui {

// The colour of a hue and chroma (CAM16 under the default viewing conditions)
// at a tone (L*, 0 black to 100 white); the chroma is cut to what sRGB can show.
QRgb hctColor(double hue, double chroma, double tone);

// The CAM16 hue of a colour, in degrees.
double hctHue(QRgb color);

// The colour roles of a Material 3 "tonal spot" scheme (standard contrast)
// seeded from one colour, for light or dark.
struct Scheme
{
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest, onSurface;
    QColor surfaceVariant, onSurfaceVariant, inverseSurface, inverseOnSurface;
    QColor outline, outlineVariant, shadow, scrim, surfaceTint;

    static Scheme tonalSpot(QRgb seed, bool dark);

    // Every role with its name as the reference library spells it ("onPrimary").
    static const QList<std::pair<const char *, QColor Scheme::*>> &roles();
};

} // namespace platform::ui
