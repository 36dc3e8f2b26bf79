#pragma once

#include "order_intake/engine/quantities.h"
#include "order_intake/engine/row.h"

#include <QSet>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace order_intake {

class Catalog;
class Store;

// What message analysis knows about a line besides its text.
struct LineContext
{
    QSet<QString> hints;             // words of the last short unmatched heading
    QString orderNo;                 // the message's own order number, never an item code
    QString qtyLine;                 // a quantity-only line paired with this one
    std::optional<QtyUnit> tableQty; // the quantity column of a table row
};

inline const QString howLearned = QStringLiteral("μάθηση");
inline const QString howCode = QStringLiteral("κωδικός");
inline const QString howDescription = QStringLiteral("περιγραφή");

// The item a line of an order message orders, with quantity, unit and score:
// learned lines first, then item codes, then the description. None when the
// line orders nothing the catalogue has.
std::optional<Row> matchLine(QStringView line, const Catalog &catalog, const Store &store, const QString &customer,
                             const LineContext &context = {});

// The canonical words that identify an item: no repeats, no short words,
// numbers, sizes, quantities or stop words.
QStringList meaningful(QStringView text);

// meaningful of a text already in canon form (an item's cname).
QStringList meaningfulOfCanon(QStringView canonical);

// At least two different header words ("ΚΩΔΙΚΟΣ", "ΠΟΣΟΤΗΤΑ", "PRICE"…).
bool isHeader(QStringView line);

} // namespace order_intake
