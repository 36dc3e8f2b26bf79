#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace platform::ui {

// Material Icons by name ("inbox", "map_outlined"): a name ending "_outlined"
// is drawn with the outlined style, any other with the filled one. installKit
// must have run.

QFont iconFont(int pixelSize, bool outlined = false);
// The font can draw the icon of that name.
bool hasIcon(const QString &name);
// Draws the icon centred in the rectangle, as large as its shorter side.
void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
// The icon at the size in logical pixels (it scales to any other), in the
// colour; disabled it is drawn at 38 % opacity.
QIcon icon(const QString &name, int size, const QColor &color);

} // namespace platform::ui
