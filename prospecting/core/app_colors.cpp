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

constexpr QRgb lightText = 0xFF111827;
constexpr QRgb darkText = 0xFFFFFFFF;
// The light mode's overlay: slate, at nine tenths of the opacity asked for.
constexpr QRgb lightOverlay = 0xFF0F172A;
constexpr double lightOverlayShare = 0.9;

Palette record(AppPalette palette, bool light)
{
    if (!light)
        return darkPalettes[size_t(palette)];
    const auto [accent, accent2] = lightAccents[size_t(palette)];
    return {0xFFEEF1F6, 0xFFFFFFFF, 0xFFE8ECF3, accent, accent2, 0xFF5B6475, 0xFF8A93A6, 0xFFFFFFFF};
}

} // namespace

AppColors::AppColors(AppPalette palette, bool light)
    : m_palette(palette)
    , m_light(light)
{
}

QColor AppColors::background() const { return QColor::fromRgba(record(m_palette, m_light).background); }
QColor AppColors::surface() const { return QColor::fromRgba(record(m_palette, m_light).surface); }
QColor AppColors::surfaceHigh() const { return QColor::fromRgba(record(m_palette, m_light).surfaceHigh); }
QColor AppColors::accent() const { return QColor::fromRgba(record(m_palette, m_light).accent); }
QColor AppColors::accent2() const { return QColor::fromRgba(record(m_palette, m_light).accent2); }
QColor AppColors::textMuted() const { return QColor::fromRgba(record(m_palette, m_light).textMuted); }
QColor AppColors::textFaint() const { return QColor::fromRgba(record(m_palette, m_light).textFaint); }
QColor AppColors::pinFill() const { return QColor::fromRgba(record(m_palette, m_light).pinFill); }

QColor AppColors::text() const { return QColor::fromRgba(m_light ? lightText : darkText); }

QColor AppColors::overlay() const { return QColor::fromRgba(m_light ? lightOverlay : darkText); }

double AppColors::overlayShare() const { return m_light ? lightOverlayShare : 1.0; }

QColor AppColors::tint(double opacity) const
{
    QColor colour = overlay();
    colour.setAlphaF(float(opacity * overlayShare()));
    return colour;
}

QColor AppColors::border() const { return tint(0.08); }
QColor AppColors::borderStrong() const { return tint(0.14); }
QColor AppColors::track() const { return tint(0.12); }

QLinearGradient AppColors::accentGradient() const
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
    return QColor::fromRgb(channel(from.red(), to.red()), channel(from.green(), to.green()),
                           channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

} // namespace prospecting
