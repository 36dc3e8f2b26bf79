#pragma once

#include "order_intake/engine/item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <functional>

namespace order_intake {

// Items by text key, read-only once built. The keys are spread over shards by
// hash and the shards are filled side by side, so that building the indexes of
// a large catalogue takes a fraction of one thread's time.
class ItemIndex
{
public:
    enum class Order { sheet, activeFirst };
    using Keys = QVarLengthArray<QString, 4>;
    // The keys of one item, each once.
    using KeysOf = std::function<Keys(const Item &)>;

    ItemIndex() = default;
    // Each key's items in sheet order, or active ones first (each group in sheet order).
    ItemIndex(const QList<ItemPtr> &items, const KeysOf &keysOf, Order order);

    // The same index over items at the same positions (changed copies of them).
    ItemIndex over(const QList<ItemPtr> &items) const;

    QList<ItemPtr> value(const QString &key) const;
    // The last item of the key in the index's order; none for an unknown key.
    ItemPtr last(const QString &key) const;
    bool contains(const QString &key) const;

private:
    static constexpr size_t shardCount = 16;
    using Positions = QVarLengthArray<quint32, 2>;
    using Shard = QHash<QString, Positions>;

    static size_t shardOf(const QString &key);
    const Positions *find(const QString &key) const;

    QList<ItemPtr> m_items;
    std::array<Shard, shardCount> m_shards;
};

} // namespace order_intake
