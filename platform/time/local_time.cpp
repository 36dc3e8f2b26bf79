#include "platform/time/local_time.h"

#include <QMutexLocker>

#include <algorithm>
#include <limits>
#include <optional>

namespace platform {
namespace {

constexpr size_t keptSpans = 16;
constexpr qint64 never = std::numeric_limits<qint64>::max();

} // namespace

LocalTime::LocalTime(std::chrono::milliseconds poll)
    : m_poll(poll)
{
}

LocalTime &LocalTime::system()
{
    static LocalTime shared;
    return shared;
}

void LocalTime::zoneChanged()
{
    const QMutexLocker locked(&m_lock);
    m_stale = true;
}

void LocalTime::checkZone()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_stale && now - m_polled < m_poll)
        return;
    m_polled = now;
    // The zone's name comes from TZ or the link /etc/localtime: a look, not a read of the zone.
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!m_stale && id == m_zoneId)
        return;
    m_stale = false;
    m_zoneId = id;
    m_zone = QTimeZone::systemTimeZone();
    m_spans.clear();
}

const LocalTime::Span &LocalTime::spanAt(qint64 msecs)
{
    checkZone();
    const auto found = std::find_if(m_spans.rbegin(), m_spans.rend(),
                                    [msecs](const Span &span) { return span.from <= msecs && msecs < span.to; });
    if (found != m_spans.rend())
        return *found;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
    Span span{std::numeric_limits<qint64>::min(), never, 0};
    if (!m_zone.isValid()) {
        // No zone known: the C library's answer for this moment alone.
        span = {msecs, msecs + 1, at.toLocalTime().offsetFromUtc()};
    } else {
        span.offset = m_zone.offsetFromUtc(at);
        if (m_zone.hasTransitions()) {
            const QTimeZone::OffsetData next = m_zone.nextTransition(at);
            if (next.atUtc.isValid())
                span.to = next.atUtc.toMSecsSinceEpoch();
            const QTimeZone::OffsetData previous = m_zone.previousTransition(at.addMSecs(1));
            if (previous.atUtc.isValid())
                span.from = previous.atUtc.toMSecsSinceEpoch();
        }
        // Beyond what the zone's data tells, the span holds just this moment.
        if (span.from > msecs || span.to <= msecs)
            span = {msecs, msecs + 1, span.offset};
    }
    if (m_spans.size() == keptSpans)
        m_spans.erase(m_spans.begin());
    m_spans.push_back(span);
    return m_spans.back();
}

int LocalTime::offsetAt(qint64 msecsSinceEpoch)
{
    const QMutexLocker locked(&m_lock);
    return spanAt(msecsSinceEpoch).offset;
}

QDateTime LocalTime::local(const QDateTime &time)
{
    if (!time.isValid())
        return time;
    const qint64 msecs = time.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offsetAt(msecs));
}

QDateTime LocalTime::fromLocal(QDate date, QTime clock)
{
    const qint64 wall = QDateTime(date, clock, QTimeZone::utc()).toMSecsSinceEpoch();
    const QMutexLocker locked(&m_lock);
    // The offsets of a day before and after cover a transition on the day. An
    // offset fits when its span holds the moment it gives; of two (a clock
    // that comes twice) the earlier moment is taken.
    std::optional<int> fitting;
    for (const qint64 guess : {wall - 86400000, wall, wall + 86400000}) {
        const int offset = spanAt(guess).offset;
        if (spanAt(wall - offset * 1000LL).offset == offset && (!fitting || offset > *fitting))
            fitting = offset;
    }
    if (fitting)
        return QDateTime::fromMSecsSinceEpoch(wall - *fitting * 1000LL, Qt::OffsetFromUTC, *fitting);
    // A clock skipped by a transition: read with the offset before it, shown
    // with the offset after it.
    const qint64 moment = wall - spanAt(wall - 86400000).offset * 1000LL;
    return QDateTime::fromMSecsSinceEpoch(moment, Qt::OffsetFromUTC, spanAt(moment).offset);
}

} // namespace platform
