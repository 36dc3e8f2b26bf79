/*
 * Builds a hash index from text keys to item positions in two parallel passes: the first stores
 * each item's keys and shard numbers in that item's own slots, the second lets each shard's task
 * collect its keys. Lookups pick the shard by the same hash and resolve positions through m_items,
 * so over can swap the list and keep the tables.
 */
#include "order_intake/engine/item_index.h"

#include "platform/concurrency/parallel_for.h"

#include <algorithm>
#include <vector>

namespace order_intake {

size_t ItemIndex::shardOf(const QString &key)
{
    // The fixed seed makes building and lookup agree on a key's shard.
    return qHash(key, 0) % shardCount;
}

ItemIndex::ItemIndex(const QList<ItemPtr> &items, const KeysOf &keysOf, Order order)
    : m_items(items)
{
    // Every item's keys with their shards, and a mask of those shards: a
    // shard's thread then reads only the keys that are its own.
    struct Key
    {
        QString text;
        size_t shard;
    };
    // Each shard needs its own bit in the quint16 masks.
    static_assert(shardCount <= 16);
    std::vector<QVarLengthArray<Key, 4>> keys(size_t(items.size()));
    std::vector<quint16> shardsOf(size_t(items.size()));
    platform::parallelFor(items.size(), [&](qsizetype i) {
        for (const QString &key : keysOf(*items.at(i))) {
            const size_t shard = shardOf(key);
            keys[size_t(i)].append({key, shard});
            // Keys in shards 3 and 5 give the mask 8 + 32 = 40.
            shardsOf[size_t(i)] |= quint16(1u << shard);
        }
    });
    platform::parallelFor(qsizetype(shardCount), [&](qsizetype number) {
        const quint16 bit = quint16(1u << number);
        Shard &shard = m_shards[size_t(number)];
        // Counts items, not keys, so this is only a size hint.
        shard.reserve(std::count_if(shardsOf.begin(), shardsOf.end(), [bit](quint16 mask) { return mask & bit; }));
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!(shardsOf[i] & bit))
                continue;
            for (const Key &key : keys[i]) {
                // The mask bit proves just one matching key; the item's others may belong
                // elsewhere. Ascending i yields sheet order.
                if (key.shard == size_t(number))
                    shard[key.text].append(quint32(i));
            }
        }
        if (order == Order::activeFirst) {
            for (Positions &positions : shard) {
                std::stable_partition(positions.begin(), positions.end(),
                                      [&](quint32 at) { return m_items.at(at)->active; });
            }
        }
    });
}

ItemIndex ItemIndex::over(const QList<ItemPtr> &items) const
{
    // Keys and active-first order are not recomputed; the new items must still fit them.
    Q_ASSERT(items.size() == m_items.size());
    ItemIndex index = *this;
    index.m_items = items;
    return index;
}

const ItemIndex::Positions *ItemIndex::find(const QString &key) const
{
    const Shard &shard = m_shards[shardOf(key)];
    const auto it = shard.constFind(key);
    return it == shard.cend() ? nullptr : &*it;
}

QList<ItemPtr> ItemIndex::value(const QString &key) const
{
    QList<ItemPtr> out;
    if (const Positions *positions = find(key)) {
        out.reserve(positions->size());
        for (const quint32 at : *positions)
            out.append(m_items.at(at));
    }
    return out;
}

ItemPtr ItemIndex::last(const QString &key) const
{
    const Positions *positions = find(key);
    // A stored list is never empty, as entries arise only by appending. Under activeFirst, an
    // inactive item, if present, comes last.
    return positions ? m_items.at(positions->back()) : nullptr;
}

bool ItemIndex::contains(const QString &key) const
{
    return find(key) != nullptr;
}

} // namespace order_intake
