#pragma once

#include "platform/concurrency/lifetime_guard.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

namespace prospecting {

// One part of the browse state with a signal of its own. The parts are
// announced by their owner, together and only once the whole state is
// consistent again: changed() goes out for each part written since the last
// announcement. A part that changes by its own work (a read that answers, a
// step of the call session) asks its owner for the announcement.
class BrowsePart : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
    // The part changed by its own work; the owner announces it.
    void announceRequested();

protected:
    // Written; announced with the owner's next announcement.
    void mark() { m_marked = true; }
    // Written; announced now.
    void announce()
    {
        mark();
        Q_EMIT announceRequested();
    }
    // Keeps the read's answer and announces it; a failed read keeps the old value.
    template<typename T, typename Keep>
    QCoro::Task<> keepRead(QCoro::Task<T> read, Keep keep);

private:
    friend class BrowseController;
    // Emits changed() when the part was written since the last call.
    void publish()
    {
        if (std::exchange(m_marked, false))
            Q_EMIT changed();
    }

    bool m_marked = false;
};

template<typename T, typename Keep>
QCoro::Task<> BrowsePart::keepRead(QCoro::Task<T> read, Keep keep)
{
    const platform::LifetimeGuard alive(this);
    try {
        std::optional<T> value = co_await alive(std::move(read));
        if (!value)
            co_return;
        keep(std::move(*value));
        announce();
    } catch (const std::exception &) {
        // The old value stays.
    }
}

} // namespace prospecting
