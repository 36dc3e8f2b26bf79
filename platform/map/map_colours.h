#pragma once

#include <QColor>

class QWidget;

namespace platform::map {

// The colours the map paints itself, from the theme of the widget.
struct MapColours
{
    QColor background; // where no tile is
    QColor accent;     // lines without a colour of their own
    QColor leg;        // the lines to fanned-out markers
    QColor panel;      // the attribution's button and panel
    QColor outline;
    QColor text;
    QColor link;

    static MapColours of(const QWidget *widget);
};

} // namespace platform::map
