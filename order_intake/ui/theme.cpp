#include "order_intake/ui/theme.h"

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// The rules of the application's own components, from the theme's tokens.
QString componentSheet(const platform::ui::Theme &theme)
{
    const platform::ui::Scheme &s = theme.scheme;
    const platform::ui::Roles &roles = theme.roles;
    const auto css = [](const QColor &colour) { return colour.name(QColor::HexArgb); };
    QString sheet;
    // The card of an order row; amber while it needs a check.
    sheet += u"QFrame#rowCard { background: %1; border: 1px solid %2; border-radius: 12px; }\n"
             u"QFrame#rowCard[toCheck=\"true\"] { background: %3; border-color: %4; }\n"
             u"QFrame#rowCard QWidget#quantityBlock { background: %5; border-top-left-radius: 11px; "
             u"border-bottom-left-radius: 11px; }\n"
             u"QFrame#rowCard QLabel#source { font-size: %6px; font-style: italic; }\n"_s
                 .arg(css(theme.dark ? s.surfaceContainerHigh : s.surfaceContainerLowest),
                      css(platform::ui::withAlpha(s.outlineVariant, 0.7)), css(roles.attention.fill),
                      css(roles.attention.mark), css(platform::ui::withAlpha(s.primaryContainer, 0.5)))
                 .arg(theme.type.caption);
    // The order page's touch layouts.
    sheet += u"order_intake--TouchLayout QWidget#actionBar { background: %1; }\n"
             u"order_intake--TouchLayout QPushButton[tonal=\"true\"] { background: %2; border: none; "
             u"border-radius: 12px; }\n"_s.arg(css(s.surfaceContainerLow), css(s.secondaryContainer));
    // The banner of the mail's lines that gave no row.
    sheet += u"QFrame#missBanner { background: %1; border-radius: 8px; }\n"_s.arg(css(roles.lines.error.fill));
    // The tablet home's rail in the band's colour.
    sheet += u"QWidget#rail { background: %1; }\n"_s.arg(css(roles.band));
    // The phone home: its band, its round search field, its bottom bar.
    sheet += u"QWidget#phoneHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }\n"
             u"QWidget#phoneHeader QLabel { color: %3; }\n"
             u"order_intake--PhoneHome QLineEdit#search { border-radius: 22px; padding: 0 10px; }\n"
             u"QWidget#bottomBar { background: %4; border-top: 1px solid %5; }\n"_s.arg(
                 css(roles.band), css(roles.bandEnd), css(roles.onBrand), css(s.surfaceContainer),
                 css(s.outlineVariant));
    // The texts of a chat bubble, on the bubble's own fill.
    sheet += u"order_intake--ChatBubble > QLabel { color: %1; background: transparent; }\n"
             u"order_intake--ChatBubble#mine > QLabel { color: %2; }\n"_s.arg(
                 css(s.onSurface), css(s.onPrimaryContainer));
    return sheet;
}

} // namespace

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
    theme.roles.brand = QColor::fromRgba(brandSeed);
    theme.roles.brandEnd = QColor(0x0E, 0x93, 0x84);
    theme.roles.band = QColor(0x0B, 0x23, 0x4F);
    theme.roles.bandEnd = QColor(0x1D, 0x4E, 0xA8);
    theme.roles.navigation = {QColor(0x0F, 0x2B, 0x46), QColor(0x1F, 0x6F, 0xB2), QColor(0x17, 0x3A, 0x5E),
                              QColor(0xE6, 0xEE, 0xF6), QColor(0x8F, 0xA6, 0xBD), QColor(0xEF, 0x6C, 0x4A)};
    theme.componentSheet = componentSheet(theme);
    return theme;
}

} // namespace order_intake
