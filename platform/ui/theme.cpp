#include "platform/ui/theme.h"

#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

constexpr const char *themeProperty = "tessaroTheme";

QString css(const QColor &color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb)
                                : u"rgba(%1, %2, %3, %4)"_s.arg(color.red())
                                      .arg(color.green())
                                      .arg(color.blue())
                                      .arg(color.alpha());
}

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

// The kit's semantic colours in the light or the dark.
Roles defaultRoles(const Scheme &scheme, bool dark)
{
    Roles roles;
    roles.status = dark ? Roles::Status{rgb(0xFF47CD89), rgb(0xFFF5A524), scheme.error, rgb(0xFF8DB6F5)}
                        : Roles::Status{rgb(0xFF067647), rgb(0xFFB54708), scheme.error, rgb(0xFF2563C9)};
    roles.lines = {{rgb(dark ? 0xFF1D3A2A : 0xFFE6F4EA), rgb(0xFF12B76A)},
                   {rgb(dark ? 0xFF4A3D12 : 0xFFFFF1C2), rgb(0xFFF79009)},
                   {rgb(dark ? 0xFF4A2020 : 0xFFFDE4E1), rgb(0xFFF04438)}};
    roles.warning = rgb(0xFFF59E0B);
    roles.newItem = roles.lines.check.mark;
    roles.opened = rgb(dark ? 0xFF4A3D12 : 0xFFFFF4C4);
    roles.attention = dark ? Roles::Tint{rgb(0xFF3A2E12), rgb(0xFF8A6116)} : Roles::Tint{rgb(0xFFFFFAF0), rgb(0xFFF5C26B)};
    // In the order of PillKind: ok, warn, blue, grey, red.
    static constexpr QRgb pills[5][4] = {
        {0xFFE7F6EC, 0xFF067647, 0xFF173B2A, 0xFF6CE9A6},
        {0xFFFFF4E0, 0xFFB54708, 0xFF4A3412, 0xFFF5B84D},
        {0xFFE8F0FC, 0xFF2563C9, 0xFF1D3357, 0xFF8DB6F5},
        {0xFFF0F2F5, 0xFF667085, 0xFF2A3340, 0xFFB0BAC7},
        {0xFFFDECEA, 0xFFB42318, 0xFF4A2020, 0xFFFDA29B},
    };
    for (size_t kind = 0; kind < roles.pills.size(); ++kind)
        roles.pills[kind] = {rgb(pills[kind][dark ? 2 : 0]), rgb(pills[kind][dark ? 3 : 1])};
    for (const QRgb colour : {0xFF2563C9, 0xFF7C3AED, 0xFF0E9384, 0xFFC4320A, 0xFFDD2590, 0xFF1570EF, 0xFF4E5BA6,
                              0xFFB54708, 0xFF099250})
        roles.avatars.append(rgb(colour));
    roles.figures = {rgb(0xFF2563C9), rgb(0xFF099250), rgb(0xFFDC6803), rgb(0xFF7A5AF8)};
    roles.avatarGrey = rgb(0xFF98A2B3);
    roles.avatarDone = rgb(0xFF067647);
    roles.brand = scheme.primary;
    roles.brandEnd = scheme.tertiary;
    roles.band = scheme.primaryContainer;
    roles.bandEnd = scheme.primary;
    roles.navigation = {scheme.inverseSurface,         scheme.primary, withAlpha(scheme.inverseOnSurface, 0.12),
                        scheme.inverseOnSurface,       scheme.outline, scheme.error};
    roles.textMuted = scheme.onSurfaceVariant;
    roles.textFaint = scheme.outline;
    roles.pinFill = scheme.surfaceContainerLowest;
    roles.overlay = dark ? QColor(Qt::white) : rgb(0xFF0F172A);
    roles.overlayShare = dark ? 1 : 0.9;
    return roles;
}

} // namespace

QColor Roles::tint(double opacity) const
{
    QColor colour = overlay;
    colour.setAlphaF(float(opacity * overlayShare));
    return colour;
}

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

Theme Theme::fromSeed(QRgb seed, bool dark)
{
    Theme theme;
    theme.scheme = Scheme::tonalSpot(seed, dark);
    theme.dark = dark;
    theme.page = theme.scheme.surface;
    theme.panel = theme.scheme.surfaceContainerLow;
    theme.line = theme.scheme.outlineVariant;
    theme.roles = defaultRoles(theme.scheme, dark);
    return theme;
}

QPalette Theme::palette() const
{
    const Scheme &s = scheme;
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor &color) { p.setColor(QPalette::All, role, color); };
    set(QPalette::Window, page);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, panel);
    set(QPalette::AlternateBase, s.surfaceContainerLow);
    set(QPalette::Text, s.onSurface);
    set(QPalette::PlaceholderText, s.onSurfaceVariant);
    set(QPalette::Button, panel);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.onPrimary);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.tertiary);
    set(QPalette::ToolTipBase, tooltipBackground);
    set(QPalette::ToolTipText, tooltipText);
    set(QPalette::Light, s.surfaceContainerLowest);
    set(QPalette::Midlight, s.surfaceContainerHigh);
    set(QPalette::Mid, s.outlineVariant);
    set(QPalette::Dark, s.outline);
    set(QPalette::Shadow, s.shadow);
    const QColor disabled = withAlpha(s.onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// Selectors the screens use: QPushButton with kind "filled", "tonal" or "text"
// (else outlined), QFrame with card or divider true, QLabel with role "title",
// "subtitle", "heading" (a section's, in the primary colour) or "caption",
// QLineEdit with flat true (no border, in a title bar).
QString Theme::styleSheet() const
{
    const Scheme &s = scheme;
    const QString padding = dense ? u"%1px %2px"_s.arg(fieldPadding * 5 / 7).arg(fieldPadding)
                                       : u"%1px"_s.arg(fieldPadding);
    const QString focusPadding = dense ? u"%1px %2px"_s.arg(fieldPadding * 5 / 7 - 1).arg(fieldPadding - 1)
                                       : u"%1px"_s.arg(fieldPadding - 1);
    QString sheet;
    // Widgets under a style sheet take no palette from their parents: colours
    // and backgrounds come from the sheet.
    sheet += u"* { color: %1; selection-background-color: %2; selection-color: %3; }\n"_s.arg(
        css(s.onSurface), css(s.primary), css(s.onPrimary));
    sheet += u"[themeRoot=\"true\"], platform--ui--Page { background: %1; }\n"_s.arg(css(page));
    sheet += u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }\n"_s;
    sheet += u"QFrame[card=\"true\"] { background: %1; border: 1px solid %2; border-radius: %3px; }\n"_s.arg(
        css(panel), css(line), QString::number(radius.card));
    sheet += u"QFrame[divider=\"true\"] { background: %1; border: none; min-height: 1px; max-height: 1px; }\n"_s.arg(
        css(line));
    sheet += u"QLabel[role=\"title\"] { font-size: 22px; font-weight: 700; color: %1; }\n"_s.arg(css(s.onSurface));
    sheet += u"QLabel[role=\"subtitle\"] { font-size: 16px; font-weight: 600; color: %1; }\n"_s.arg(css(s.onSurface));
    sheet += u"QLabel[role=\"caption\"] { font-size: 12px; color: %1; }\n"_s.arg(css(s.onSurfaceVariant));
    sheet += u"QLabel[role=\"heading\"] { font-size: 14px; font-weight: 600; color: %1; }\n"_s.arg(css(s.primary));
    // The type scale and the inks of text_style.h; after the label roles, so
    // that a label's own style wins.
    const std::pair<const char16_t *, int> sizes[] = {{u"caption", type.caption}, {u"small", type.small}, {u"body", type.body},
                                                      {u"label", type.label},     {u"title", type.title},
                                                      {u"headline", type.headline}, {u"display", type.display},
                                                      {u"hero", type.hero}};
    for (const auto &[name, px] : sizes)
        sheet += u"*[textSize=\"%1\"], QLabel[textSize=\"%1\"] { font-size: %2px; }\n"_s.arg(QString::fromUtf16(name))
                     .arg(px);
    const std::pair<const char16_t *, int> weights[] = {{u"semibold", 600}, {u"bold", 700}, {u"heavy", 800}};
    for (const auto &[name, weight] : weights)
        sheet += u"*[textWeight=\"%1\"], QLabel[textWeight=\"%1\"] { font-weight: %2; }\n"_s.arg(
            QString::fromUtf16(name)).arg(weight);
    const std::pair<const char16_t *, QColor> inks[] = {
        {u"muted", roles.textMuted},    {u"faint", roles.textFaint},      {u"accent", s.primary},
        {u"ok", roles.status.ok},       {u"check", roles.status.check},   {u"error", roles.status.error},
        {u"onBrand", roles.onBrand}};
    for (const auto &[name, colour] : inks)
        sheet += u"*[ink=\"%1\"], QLabel[ink=\"%1\"] { color: %2; }\n"_s.arg(QString::fromUtf16(name), css(colour));
    sheet += u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; "
             u"padding: 9px 18px; font-weight: 600; }\n"_s.arg(css(panel), css(s.primary), css(s.outlineVariant),
                                                            QString::number(radius.button));
    sheet += u"QPushButton:hover { background: %1; }\n"_s.arg(css(s.surfaceContainerHigh));
    sheet += u"QPushButton:focus { border: 2px solid %1; padding: 8px 17px; }\n"_s.arg(css(s.primary));
    sheet += u"QPushButton:disabled { color: %1; border-color: %2; }\n"_s.arg(css(withAlpha(s.onSurface, 0.38)),
                                                                           css(withAlpha(s.onSurface, 0.12)));
    sheet += u"QPushButton[kind=\"filled\"] { background: %1; color: %2; border: none; padding: 10px 18px; }\n"_s.arg(
        css(s.primary), css(s.onPrimary));
    sheet += u"QPushButton[kind=\"filled\"]:hover { background: %1; }\n"_s.arg(css(s.primary.lighter(112)));
    sheet += u"QPushButton[kind=\"filled\"]:focus { border: 2px solid %1; padding: 8px 16px; }\n"_s.arg(
        css(s.primaryContainer));
    sheet += u"QPushButton[kind=\"filled\"]:disabled { background: %1; color: %2; }\n"_s.arg(
        css(withAlpha(s.onSurface, 0.12)), css(withAlpha(s.onSurface, 0.38)));
    sheet += u"QPushButton[kind=\"tonal\"] { background: %1; color: %2; border: none; padding: 10px 18px; }\n"_s.arg(
        css(s.secondaryContainer), css(s.onSecondaryContainer));
    sheet += u"QPushButton[kind=\"tonal\"]:hover { background: %1; }\n"_s.arg(css(s.secondaryContainer.darker(106)));
    sheet += u"QPushButton[kind=\"tonal\"]:focus { border: 2px solid %1; padding: 8px 16px; }\n"_s.arg(css(s.primary));
    // A part of a two-part switch, on.
    sheet += u"QPushButton[kind=\"segment\"]:checked { background: %1; color: %2; }\n"_s.arg(
        css(s.secondaryContainer), css(s.onSecondaryContainer));
    sheet += u"QPushButton[kind=\"text\"] { background: transparent; border: none; padding: 6px 10px; }\n"_s;
    sheet += u"QPushButton[kind=\"text\"]:hover { background: %1; }\n"_s.arg(css(withAlpha(s.primary, 0.08)));
    sheet += u"QPushButton[kind=\"text\"]:focus { border: 2px solid %1; padding: 4px 8px; }\n"_s.arg(css(s.primary));
    sheet += u"QToolButton { background: transparent; border: none; border-radius: %1px; padding: 6px; }\n"_s.arg(
        radius.button);
    sheet += u"QToolButton:hover { background: %1; }\n"_s.arg(css(withAlpha(s.onSurface, 0.08)));
    sheet += u"QToolButton:focus { border: 2px solid %1; padding: 4px; }\n"_s.arg(css(s.primary));
    sheet += u"QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QPlainTextEdit, QTextEdit { "
             u"background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: %5; }\n"_s.arg(
                 css(field.isValid() ? field : panel), css(s.onSurface), css(line), QString::number(radius.field),
                 padding);
    sheet += u"QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus, "
             u"QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %1; padding: %2; }\n"_s.arg(css(s.primary),
                                                                                                  focusPadding);
    sheet += u"QLineEdit[flat=\"true\"], QLineEdit[flat=\"true\"]:focus { border: none; background: transparent; "
             u"padding: 6px 4px; font-size: 16px; }\n"_s;
    // The drop-down is the field itself with its arrow: no bevel of its own.
    sheet += u"QComboBox::drop-down { border: none; width: 28px; }\n"_s;
    sheet += u"QComboBox::down-arrow { image: url(:/platform/ui/images/arrow_drop_down_%1.svg); }\n"_s.arg(
        dark ? u"dark"_s : u"light"_s);
    sheet += u"QComboBox QAbstractItemView { background: %1; border: 1px solid %2; selection-background-color: %3; "
             u"selection-color: %4; }\n"_s.arg(css(panel), css(line), css(s.secondaryContainer),
                                               css(s.onSecondaryContainer));
    sheet += u"QDialog { background: %1; }\n"_s.arg(css(panel));
    sheet += u"QMenu { background: %1; border: 1px solid %2; border-radius: %3px; padding: 4px; }\n"_s.arg(
        css(panel), css(line), QString::number(radius.menu));
    sheet += u"QMenu::item { padding: 8px 16px; border-radius: 8px; }\n"_s;
    sheet += u"QMenu::item:selected { background: %1; }\n"_s.arg(css(withAlpha(s.onSurface, 0.08)));
    sheet += u"QListView, QTreeView, QTableView { background: %1; border: none; outline: none; }\n"_s.arg(
        css(panel));
    // A tool button with a border (a drop-down of choices) and its menu without an indicator.
    sheet += u"QToolButton[kind=\"outlined\"] { border: 1px solid %1; border-radius: %2px; padding: 6px 10px; }\n"
             u"QToolButton[kind=\"outlined\"]::menu-indicator { image: none; }\n"_s.arg(css(s.outlineVariant))
                 .arg(radius.button);
    // Menus for fingers; with icons, the icon closer to the edge.
    sheet += u"QMenu[touch=\"true\"]::item { padding: 14px 18px; }\n"
             u"QMenu[touch=\"icons\"]::item { padding: 14px 18px 14px 12px; }\n"_s;
    // A round count of 26 px.
    sheet += u"QLabel[badge=\"true\"] { background: %1; color: %2; border-radius: 13px; font-size: %3px; }\n"_s.arg(
        css(s.secondaryContainer), css(s.onSecondaryContainer)).arg(type.caption);
    // The cells of a small table: a tinted header row over its values.
    sheet += u"QLabel[cell=\"header\"] { font-weight: bold; padding: 6px 10px; background: %1; }\n"
             u"QLabel[cell=\"value\"] { padding: 6px 10px; }\n"_s.arg(css(withAlpha(s.primaryContainer, 0.5)));
    sheet += u"QLineEdit[secret=\"true\"] { lineedit-password-character: 8226; }\n"_s;
    // Calendars: the month bar in the selection colours, the dates out of
    // range in the text colour of the view's disabled state.
    sheet += u"QCalendarWidget QWidget#qt_calendar_navigationbar { selection-background-color: %1; "
             u"selection-color: %2; }\n"
             u"QCalendarWidget QWidget#qt_calendar_navigationbar QToolButton { color: %2; background: transparent; "
             u"border: none; font-weight: 600; }\n"
             u"QCalendarWidget QTableView#qt_calendar_calendarview:disabled { color: %3; }\n"_s.arg(
                 css(s.surfaceContainerHigh), css(s.onSurface), css(s.outlineVariant));
    sheet += u"QToolTip { background: %1; color: %2; border: none; border-radius: %3px; padding: 8px 12px; "
             u"font-size: %4px; }\n"_s.arg(css(tooltipBackground), css(tooltipText), QString::number(radius.tooltip),
                                          QString::number(tooltipTextPx));
    sheet += u"QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
             u"QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }\n"
             u"QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
             u"QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }\n"
             u"QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             u"QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"_s.arg(
                 css(withAlpha(s.onSurfaceVariant, 0.45)));
    sheet += componentSheet;
    return sheet;
}

void applyTheme(QWidget *root, const Theme &theme)
{
    root->setProperty(themeProperty, QVariant::fromValue(theme));
    root->setAttribute(Qt::WA_WindowPropagation);
    root->setAttribute(Qt::WA_StyledBackground);
    root->setProperty("themeRoot", true);
    root->setStyleSheet(theme.styleSheet());
    root->setPalette(theme.palette());
}

Theme themeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(themeProperty);
        if (value.isValid())
            return value.value<Theme>();
    }
    static const Theme fallback = Theme::fromSeed(0xFF6750A4, false);
    return fallback;
}

} // namespace platform::ui
