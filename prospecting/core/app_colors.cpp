#include "prospecting/core/app_colors.h"

#include <array>

namespace prospecting {
namespace {

struct Palette
{
    QRgb background, surface, surfaceHigh, accent, accent2, textMuted, textFaint, pinFill;
};

// In the order of AppPalette.
constexpr std::array<Palette, 4> darkPalettes{{
    {0xFF071520, 0xFF0E1F2D, 0xFF16293A, 0xFF22D3EE, 0xFF14B8A6, 0xFF8FA9B8, 0xFF5F7B8C, 0xFF0A1A26},
    {0xFF0C0E1A, 0xFF151829, 0xFF1D2136, 0xFF7C8CFF, 0xFFA774FF, 0xFF9399B2, 0xFF6B7190, 0xFF11142A},
    {0xFF140C14, 0xFF21141E, 0xFF2D1C29, 0xFFFF7A59, 0xFFFF4F8B, 0xFFB49AAB, 0xFF7F6676, 0xFF1A0F18},
    {0xFF0E1014, 0xFF171A20, 0xFF21252D, 0xFF3B82F6, 0xFF6366F1, 0xFF9AA3B2, 0xFF69717F, 0xFF12151B},
}};

// The light accents in the order of AppPalette; the neutral colours are shared.
constexpr std::array<std::pair<QRgb, QRgb>, 4> lightAccents{{
    {0xFF0891B2, 0xFF0D9488},
    {0xFF4F46E5, 0xFF8B5CF6},
    {0xFFEA580C, 0xFFDB2777},
    {0xFF2563EB, 0xFF4F46E5},
}};

Palette lightPalette(AppPalette palette)
{
    const auto [accent, accent2] = lightAccents[size_t(palette)];
    return {0xFFEEF1F6, 0xFFFFFFFF, 0xFFE8ECF3, accent, accent2, 0xFF5B6475, 0xFF8A93A6, 0xFFFFFFFF};
}

struct Current
{
    AppPalette palette = AppPalette::ocean;
    bool light = false;
    Palette colours = darkPalettes[0];
};

Current current;

QColor at(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

void AppColors::apply(AppPalette palette, bool light)
{
    current = {palette, light, light ? lightPalette(palette) : darkPalettes[size_t(palette)]};
}

AppPalette AppColors::palette() { return current.palette; }
bool AppColors::light() { return current.light; }
QColor AppColors::background() { return QColor::fromRgba(current.colours.background); }
QColor AppColors::surface() { return QColor::fromRgba(current.colours.surface); }
QColor AppColors::surfaceHigh() { return QColor::fromRgba(current.colours.surfaceHigh); }
QColor AppColors::accent() { return QColor::fromRgba(current.colours.accent); }
QColor AppColors::accent2() { return QColor::fromRgba(current.colours.accent2); }
QColor AppColors::textMuted() { return QColor::fromRgba(current.colours.textMuted); }
QColor AppColors::textFaint() { return QColor::fromRgba(current.colours.textFaint); }
QColor AppColors::pinFill() { return QColor::fromRgba(current.colours.pinFill); }

QColor AppColors::text()
{
    return QColor::fromRgba(current.light ? 0xFF111827 : 0xFFFFFFFF);
}

QColor AppColors::tint(double opacity)
{
    return current.light ? at(QColor::fromRgba(0xFF0F172A), opacity * 0.9) : at(Qt::white, opacity);
}

QColor AppColors::border() { return tint(0.08); }
QColor AppColors::borderStrong() { return tint(0.14); }
QColor AppColors::track() { return tint(0.12); }

QLinearGradient AppColors::accentGradient()
{
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, accent());
    gradient.setColorAt(1, accent2());
    return gradient;
}

QColor AppColors::swatch(AppPalette palette)
{
    return QColor::fromRgba(darkPalettes[size_t(palette)].accent);
}

QColor AppColors::blend(const QColor &from, const QColor &to, double share)
{
    const auto channel = [share](int a, int b) { return qRound(a + (b - a) * share); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

} // namespace prospecting
