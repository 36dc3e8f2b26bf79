#pragma once

#include "platform/map/map_colours.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

class QPainter;

namespace platform::map {

// A source named by the map's attribution; one with a link is underlined
// and can be tapped.
struct AttributionEntry
{
    QString text;
    QUrl link;
};

// The attribution at the bottom right of the map: a round button that
// opens and closes a panel of the sources above it.
class AttributionBadge
{
public:
    static constexpr int buttonSize = 28;
    static constexpr int margin = 8;

    // What a point of the map is on.
    struct Hit
    {
        bool badge = false;  // the button or the panel
        bool button = false;
        QUrl link; // a source's link
    };

    void setEntries(QList<AttributionEntry> entries) { m_entries = std::move(entries); }
    // Raises the badge by the pixels (above something at the map's foot).
    void setLift(int pixels) { m_lift = pixels; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

    // Places the badge on a map of the size, its texts in the font.
    void layOut(const QSizeF &view, const QFont &font);
    void paint(QPainter &painter, const MapColours &colours) const;
    Hit hitAt(const QPointF &point) const;

private:
    struct Line
    {
        QString text; // elided to the view's width
        QRectF rect;
        QUrl link;
    };

    QList<AttributionEntry> m_entries;
    int m_lift = 0;
    bool m_expanded = false;
    QFont m_font;
    QRectF m_button;
    QRectF m_panel;
    QList<Line> m_lines;
};

} // namespace platform::map
