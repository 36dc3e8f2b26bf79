#pragma once

#include "order_intake/engine/row.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QStringView>

namespace order_intake {

class Catalog;
class Store;

// The order rows of one message's text lines, in line order: lines prepared,
// lone quantities paired with their lines, stock and return sections skipped,
// tables read by their quantity column, short headings used as hints, repeated
// rows dropped. Pure: safe on a worker with its own copies of the inputs.
QList<Row> analyze(const QStringList &lines, const QString &customer, const Catalog &catalog, const Store &store,
                   const QString &orderNo);

// The most order lines one analysis reads: no real order comes near it, and it
// bounds the work a crafted text (one line listing thousands of items) can cause.
inline constexpr qsizetype maxOrderLines = 2000;

// Lines split into order lines: multi-line cells, comma lists, bullets and
// dots; at most maxOrderLines of them, the first ones.
QStringList prepareLines(const QStringList &lines);

// The rows that came from a message line.
QList<Row> rowsOfLine(QStringView line, const QList<Row> &rows);
// Their positions among the rows, in row order.
QList<int> rowsOfLineAt(QStringView line, const QList<Row> &rows);

// The source texts of rows, prepared to tell for many lines whether some row
// came from a line (rowsOfLine finds one) at the cost of a look-up for a line
// that gave a row.
class LineSources
{
public:
    explicit LineSources(const QList<Row> &rows);
    bool gaveRows(QStringView line) const;

private:
    QSet<QString> m_sources;  // trimmed, not empty
    QStringList m_parts;      // those found inside a longer line: 3 characters or more
};

} // namespace order_intake
