#pragma once

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QTime>
#include <QTimeZone>

#include <chrono>
#include <vector>

namespace platform {

// Local time of the machine's time zone without the file system on every
// conversion (the C library checks /etc/localtime each time it is asked).
// The zone is read once and its offsets are kept by the spans between its
// transitions. A change of the machine's zone is noticed at the first
// conversion after the poll interval, or at once after zoneChanged() (the
// application's time-zone change event). Safe to use from several threads.
class LocalTime
{
public:
    explicit LocalTime(std::chrono::milliseconds poll = std::chrono::seconds(1));

    // The application's one.
    static LocalTime &system();

    // The offset from UTC in seconds of local time at the moment.
    int offsetAt(qint64 msecsSinceEpoch);
    // The moment in local time: a date-time at the fixed offset of that moment
    // (the same moment; its date and clock are the local ones). An invalid
    // time stays invalid.
    QDateTime local(const QDateTime &time);
    // The moment of a local calendar day and clock, at the fixed offset of
    // that moment. A clock that comes twice gives the earlier moment; one
    // skipped by a transition is read with the offset before it.
    QDateTime fromLocal(QDate date, QTime clock);

    // The machine's zone is read again at the next conversion.
    void zoneChanged();

private:
    // A span between transitions: [from, to) in ms since the epoch, UTC.
    struct Span
    {
        qint64 from;
        qint64 to;
        int offset;
    };

    // Reads the zone again when told to or when the poll finds another one. Locked.
    void checkZone();
    const Span &spanAt(qint64 msecs);

    QMutex m_lock;
    const std::chrono::milliseconds m_poll;
    std::chrono::steady_clock::time_point m_polled;
    bool m_stale = true;
    QByteArray m_zoneId;
    QTimeZone m_zone;
    std::vector<Span> m_spans; // the most recently used last
};

} // namespace platform
