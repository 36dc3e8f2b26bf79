#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace order_intake {

enum class Brightness { light, dark };

// The look of the order-intake application for one brightness.
struct AppTheme
{
    QPalette palette;
    QString styleSheet; // control density
};

// The brand colour every theme is seeded from.
inline const QColor brandSeed = QColor(0x25, 0x63, 0xC9);

// The theme for a brightness, seeded from the brand colour; dense input fields
// for the desktop. Pure: no side effects.
AppTheme appTheme(Brightness brightness, bool denseFields);

} // namespace order_intake
