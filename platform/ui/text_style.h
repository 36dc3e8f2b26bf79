#pragma once

class QVariant;
class QWidget;

namespace platform::ui {

// Sizes of the theme's type scale (TypeScale), smallest first.
enum class TextSize { inherit, caption, small, body, label, title, headline, display, hero };
enum class TextWeight { inherit, semibold, bold, heavy };
// What a text tells, coloured by the theme's roles.
enum class Ink { inherit, muted, faint, accent, ok, check, error, onBrand };

// Draws the widget's text at a size and weight of the theme; the generated
// style sheet holds the rules, so a switch of theme restyles it.
void setTextStyle(QWidget *widget, TextSize size, TextWeight weight = TextWeight::inherit);
void setInk(QWidget *widget, Ink ink);
// Sets a property the style sheet selects on and restyles the widget when it changed.
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

} // namespace platform::ui
