#pragma once

#include "platform/ui/scheme.h"

#include <QColor>
#include <QMetaType>
#include <QPalette>
#include <QString>

class QWidget;

namespace platform::ui {

// The tokens a screen is drawn from: the colour scheme, three derived surface
// colours and the shapes of the components. The palette and the style sheet
// are generated from them; widgets that paint themselves read them with themeOf.
struct Theme
{
    Scheme scheme;
    bool dark = false;
    bool dense = false; // compact input fields (desktop)

    QColor page;  // page and canvas background
    QColor panel; // cards, fields, dialogs, sheets, menus
    QColor line;  // borders and dividers
    QColor field; // input fields; the panel colour when not set
    QColor tooltipBackground = QColor(0x1F, 0x2A, 0x37);
    QColor tooltipText = Qt::white;

    struct Radii
    {
        int card = 12;
        int button = 20;
        int field = 4;
        int dialog = 28;
        int sheet = 28;
        int messageBar = 4;
        int tooltip = 4;
        int listRow = 0;
        int chip = 8;
        int menu = 4;
        int fab = 16;
    } radius;
    int fieldPadding = 16;
    int tooltipTextPx = 13;

    // The scheme of the seed with Material's default surfaces and shapes.
    static Theme fromSeed(QRgb seed, bool dark);

    QPalette palette() const;
    QString styleSheet() const;
};

// Gives the widget and everything it holds (dialogs too) the theme.
void applyTheme(QWidget *root, const Theme &theme);

// The theme of the nearest widget up the parent chain that has one; the
// default light theme when none has.
Theme themeOf(const QWidget *widget);

// The colour with the opacity (0 to 1) applied.
QColor withAlpha(QColor color, double opacity);

} // namespace platform::ui

Q_DECLARE_METATYPE(platform::ui::Theme)
