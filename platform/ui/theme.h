#pragma once

#include "platform/ui/scheme.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPalette>
#include <QString>

#include <array>

class QWidget;

namespace platform::ui {

// The kinds of status labels, each a pair of colours.
enum class PillKind { ok, warn, blue, grey, red };

// What colours mean, whatever they are: each application's theme fills them.
struct Roles
{
    // Text and icons that tell a state: sure, to check, failed, informative.
    struct Status
    {
        QColor ok, check, error, info;
    } status;
    // A warning sign.
    QColor warning;
    // Drop shadows.
    QColor shadow = Qt::black;
    // A line's tint and its mark (bar, dot, legend square) by state.
    struct Tint
    {
        QColor fill, mark;
    };
    struct Lines
    {
        Tint ok, check, error;
    } lines;
    // An item that needs the user: fill, outline.
    Tint attention;
    // The fill of a listed item that was opened.
    QColor opened;
    // Status labels: background and text, by PillKind.
    struct Pair
    {
        QColor background, text;
    };
    std::array<Pair, 5> pills;
    Pair pill(PillKind kind) const { return pills[size_t(kind)]; }
    // The accents of figure tiles: waiting, done, to check, done by itself.
    struct Figures
    {
        QColor waiting, done, check, automatic;
    } figures;
    // The avatar set, picked by name; the grey of an item without one.
    QList<QColor> avatars;
    QColor avatarGrey;
    // The avatar of a finished item.
    QColor avatarDone;
    // The statuses of leads in the order of their enumeration, and the mark of a new item.
    QList<QColor> leadStatuses;
    QColor newItem;
    // The brand colour and the end of its gradient; text and icons on them.
    QColor brand, brandEnd;
    // A dark band of the brand (headers, rails), top to bottom.
    QColor band, bandEnd;
    QColor onBrand = Qt::white;
    // A dark navigation column: its fill, the selected and the hovered entry,
    // its text, muted text and count badges.
    struct Navigation
    {
        QColor fill, selected, hover, text, muted, badge;
    } navigation;
    // Secondary and tertiary text, the fill of map pins.
    QColor textMuted, textFaint, pinFill;
    // The overlay of the mode (hairlines, hover fills) at full strength and
    // how much of an opacity it takes.
    QColor overlay = Qt::white;
    double overlayShare = 1;
    QColor tint(double opacity) const;
};

// Text sizes in pixels, and the gaps of layouts.
struct TypeScale
{
    int caption = 12;
    int small = 13;
    int body = 14;
    int label = 15;
    int title = 18;
    int headline = 20;
    int display = 22;
    int hero = 24;
};

struct Spacing
{
    int tight = 4;
    int small = 8;
    int medium = 12;
    int large = 16;
    int wide = 24;
};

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
    Roles roles;
    TypeScale type;
    Spacing spacing;
    // Rules for the application's own components, generated from the tokens
    // by its theme and appended to the style sheet.
    QString componentSheet;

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
