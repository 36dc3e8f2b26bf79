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

} // namespace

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
