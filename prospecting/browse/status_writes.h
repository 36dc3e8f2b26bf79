#pragma once

#include "platform/json/ordered_json.h"
#include "prospecting/browse/browse_part.h"
#include "prospecting/data/records.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>

namespace prospecting {

// The one change that can be undone: what the written keys held before and
// what was written.
struct UndoRecord
{
    platform::OrderedMembers before;
    platform::OrderedMembers expected;
    QString id;
    QString teamId;
};

// The business's status row with the changes laid over it.
QJsonObject statusRowWith(const Business &business, const platform::OrderedMembers &changes);

// The status writes still under way, one business's after another's, and
// the one undo of the last tracked change.
class StatusWrites : public BrowsePart
{
    Q_OBJECT

public:
    const std::optional<UndoRecord> &lastChange() const { return m_lastChange; }
    bool undoing() const { return m_undoing; }

private:
    friend class BrowseController;

    // One write in its business's queue; its turn ends however the write ends.
    class Turn
    {
    public:
        Turn();
        Turn(Turn &&) = default;
        ~Turn();

        QString id;
        quint64 number = 0;
        platform::OrderedMembers changes;
        QFuture<void> before; // ends when the write before this one has ended
        std::shared_ptr<QPromise<void>> own; // ends with the turn
    };

    // The status writes of one business still under way, in the order they
    // were made, over what the server last confirmed of the written keys.
    struct PendingWrite
    {
        quint64 number = 0;
        platform::OrderedMembers changes;
    };
    struct BusinessWrites
    {
        QJsonObject confirmed;
        QList<PendingWrite> pending;
        QFuture<void> last; // ends when the newest write has ended
    };

    // Queues the write behind the business's earlier ones; `shown` is the
    // business as it was before the first of them.
    Turn queue(const Business &shown, platform::OrderedMembers changes);
    // The server took the write.
    void confirm(const Turn &turn);
    // The server refused the write: what it holds of the business with the
    // later writes on top.
    QJsonObject refuse(const Turn &turn);
    void keep(UndoRecord change);
    // Starts the undo; false without a record or while one runs.
    bool startUndo();
    // The backend answered the undo: the record is spent.
    void dropLastChange();
    void endUndo();

    // Takes the write out of its business's queue.
    BusinessWrites &withdraw(const Turn &turn);
    // Drops the business's queue once no write of it is under way.
    void dropIfIdle(const QString &id);

    QHash<QString, BusinessWrites> m_writes;
    quint64 m_writeNumber = 0;
    std::optional<UndoRecord> m_lastChange;
    bool m_undoing = false;
};

} // namespace prospecting
