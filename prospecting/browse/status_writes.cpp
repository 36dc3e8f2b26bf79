#include "prospecting/browse/status_writes.h"

#include <utility>

namespace prospecting {

QJsonObject statusRowWith(const Business &business, const platform::OrderedMembers &changes)
{
    QJsonObject row;
    for (const auto &[key, value] : business.statusRow())
        row.insert(key, value);
    for (const auto &[key, value] : changes)
        row.insert(key, value);
    return row;
}

StatusWrites::Turn::Turn()
    : own(std::make_shared<QPromise<void>>())
{
    own->start();
}

StatusWrites::Turn::~Turn()
{
    if (own)
        own->finish();
}

StatusWrites::Turn StatusWrites::queue(const Business &shown, platform::OrderedMembers changes)
{
    BusinessWrites &writes = m_writes[shown.id];
    if (writes.pending.isEmpty())
        writes.confirmed = statusRowWith(shown, {});
    Turn turn;
    turn.id = shown.id;
    turn.number = ++m_writeNumber;
    turn.changes = std::move(changes);
    turn.before = writes.last;
    writes.pending.append(PendingWrite{turn.number, turn.changes});
    writes.last = turn.own->future();
    return turn;
}

void StatusWrites::confirm(const Turn &turn)
{
    BusinessWrites &writes = withdraw(turn);
    for (const auto &[key, value] : turn.changes)
        writes.confirmed.insert(key, value);
    dropIfIdle(turn.id);
}

QJsonObject StatusWrites::refuse(const Turn &turn)
{
    const BusinessWrites &writes = withdraw(turn);
    QJsonObject held = writes.confirmed;
    for (const PendingWrite &later : writes.pending) {
        for (const auto &[key, value] : later.changes)
            held.insert(key, value);
    }
    dropIfIdle(turn.id);
    return held;
}

StatusWrites::BusinessWrites &StatusWrites::withdraw(const Turn &turn)
{
    BusinessWrites &writes = m_writes[turn.id];
    writes.pending.removeIf([&turn](const PendingWrite &write) { return write.number == turn.number; });
    return writes;
}

void StatusWrites::dropIfIdle(const QString &id)
{
    if (m_writes.value(id).pending.isEmpty())
        m_writes.remove(id);
}

void StatusWrites::keep(UndoRecord change)
{
    m_lastChange = std::move(change);
    mark();
}

bool StatusWrites::startUndo()
{
    if (!m_lastChange || m_undoing)
        return false;
    m_undoing = true;
    mark();
    return true;
}

void StatusWrites::dropLastChange()
{
    m_lastChange.reset();
    mark();
}

void StatusWrites::endUndo()
{
    m_undoing = false;
    mark();
}

} // namespace prospecting
