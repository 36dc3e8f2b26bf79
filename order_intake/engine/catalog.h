#pragma once

#include "order_intake/engine/fuzz.h"
#include "order_intake/engine/item.h"
#include "order_intake/engine/item_index.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {
struct Sheet;
}

namespace order_intake {

// Description words of the active items, for correcting misspelt words.
struct Vocabulary
{
    QSet<QString> words;
    QHash<QChar, QStringList> byFirst; // first character -> words, in ascending order
};

struct BoxesPieces
{
    std::optional<double> boxes;
    std::optional<double> pieces;
    bool operator==(const BoxesPieces &) const = default;
};

// Sheet column roles -> column name (absent: no such column).
using ItemColumns = QHash<QString, QString>;

// The company's items with the lookups matching needs. Built once per load and
// then only read; copies share the data, so a copy for a worker is cheap.
class Catalog
{
public:
    Catalog();

    // Fails with FormatError when the code or the name column is missing.
    static Catalog fromSheet(const platform::Sheet &sheet);

    const QList<ItemPtr> &items() const { return d->items; }
    // code -> item; of rows sharing a code, the last.
    const ItemIndex &byCode() const { return d->byCode; }
    const QList<ItemPtr> &active() const { return d->active; }
    // norm of a code-like value without spaces -> items, active ones first.
    const ItemIndex &codeIndex() const { return d->codeIndex; }
    const Vocabulary &vocab() const { return d->vocab; }
    // The cname of every active item, in active order, prepared for extract.
    const ChoiceSet &choices() const { return d->choices; }

    ItemPtr item(const QString &code) const { return d->byCode.last(code); }

    // Sets the pieces per box of the items whose code is in the map.
    void applyPerBox(const QHash<QString, double> &perBox);

    BoxesPieces boxesPieces(const QString &code, QStringView quantity, QStringView unit) const;
    QList<ItemPtr> search(QStringView query, int limit, bool activeOnly = true) const;
    // An active item like the inactive item with this code.
    ItemPtr activeAlternative(const QString &code) const;

private:
    struct Data
    {
        QList<ItemPtr> items;
        ItemIndex byCode;
        QList<ItemPtr> active;
        ItemIndex codeIndex;
        Vocabulary vocab;
        ChoiceSet choices;
    };
    explicit Catalog(QList<ItemPtr> items);
    // Data that is let go on a worker.
    static std::shared_ptr<Data> newData();

    std::shared_ptr<const Data> d;
};

ItemColumns itemColumns(const QStringList &columns);

// The first column whose norm equals one of the exact names (in their order),
// else the first column whose norm holds a stem and none of the excluded stems.
std::optional<QString> pickCol(const QStringList &columns, const QStringList &exact, const QStringList &stems,
                               const QStringList &excluded = {});

// Pieces per box written in an item name: "ΚΙΒ 24 ΤΜΧ", "6x330ml".
std::optional<int> perBoxFromName(QStringView name);

// Code -> pieces per box from the per-box sheet. Fails with FormatError when its
// columns are missing.
QHash<QString, double> loadPerBox(const platform::Sheet &sheet);

// The text trimmed, "," as ".", as a number.
std::optional<double> toNum(QStringView text);

} // namespace order_intake
