#include "order_intake/ui/theme.h"

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// A tone of the seed's hue: lightness 0 (black) to 100 (white), with the
// saturation scaled for neutral surfaces.
QColor tone(int lightness, double saturationScale = 1.0)
{
    const QColor hsl = brandSeed.toHsl();
    const int saturation = int(hsl.hslSaturation() * saturationScale);
    return QColor::fromHsl(hsl.hslHue(), saturation, lightness * 255 / 100);
}

constexpr double neutral = 0.12;

} // namespace

AppTheme appTheme(Brightness brightness, bool denseFields)
{
    const bool dark = brightness == Brightness::dark;
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, dark ? tone(10, neutral) : tone(98, neutral));
    set(QPalette::WindowText, dark ? tone(90, neutral) : tone(10, neutral));
    set(QPalette::Base, dark ? tone(13, neutral) : QColor(Qt::white));
    set(QPalette::AlternateBase, dark ? tone(17, neutral) : tone(95, neutral));
    set(QPalette::Text, dark ? tone(90, neutral) : tone(10, neutral));
    set(QPalette::PlaceholderText, dark ? tone(60, neutral) : tone(45, neutral));
    set(QPalette::Button, dark ? tone(20, neutral) : tone(94, neutral));
    set(QPalette::ButtonText, dark ? tone(90, neutral) : tone(10, neutral));
    set(QPalette::Highlight, dark ? tone(75) : brandSeed);
    set(QPalette::HighlightedText, dark ? tone(15) : QColor(Qt::white));
    set(QPalette::Link, dark ? tone(75) : brandSeed);
    set(QPalette::LinkVisited, dark ? tone(65) : tone(35));
    set(QPalette::ToolTipBase, dark ? tone(90, neutral) : tone(20, neutral));
    set(QPalette::ToolTipText, dark ? tone(10, neutral) : tone(95, neutral));
    set(QPalette::Mid, dark ? tone(30, neutral) : tone(80, neutral));
    set(QPalette::Midlight, dark ? tone(25, neutral) : tone(90, neutral));
    set(QPalette::Dark, dark ? tone(5, neutral) : tone(60, neutral));
    set(QPalette::Light, dark ? tone(35, neutral) : QColor(Qt::white));
    set(QPalette::Shadow, Qt::black);
    const QColor disabled = dark ? tone(45, neutral) : tone(65, neutral);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);

    const QString padding = denseFields ? u"2px 6px"_s : u"6px 10px"_s;
    const QString styleSheet =
        u"QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QPlainTextEdit { padding: %1; }"_s.arg(
            padding);
    return {palette, styleSheet};
}

} // namespace order_intake
