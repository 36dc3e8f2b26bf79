/*
 * Reads the day's figures and notifications into members and writes the call goal and read marks
 * back. Members change only after the repository has answered, and each successful change is
 * announced. The reads swallow exceptions, while the writes let those of the repository reach the
 * caller.
 */
#include "prospecting/browse/day_and_notifications.h"

#include "platform/concurrency/lifetime_guard.h"
#include "prospecting/data/lead_repository.h"

#include <QDateTime>

#include <algorithm>
#include <exception>

namespace prospecting {

DayAndNotifications::DayAndNotifications(LeadRepository &repository)
    : m_repository(repository)
{
}

QCoro::Task<> DayAndNotifications::refreshDay()
{
    const platform::LifetimeGuard alive(this);
    try {
        auto agendaRead = m_repository.todayAgenda();
        auto dayRead = m_repository.myDay();
        auto agenda = co_await alive(std::move(agendaRead));
        if (!agenda)
            co_return;
        auto day = co_await alive(std::move(dayRead));
        if (!day)
            co_return;
        // Reached only with both answers in hand, so count and figures change together or not at
        // all.
        m_agendaCount = int(agenda->size());
        m_myDay = std::move(*day);
        announce();
    } catch (const std::exception &) {
        // The previous figures stay.
    }
}

QCoro::Task<> DayAndNotifications::setDailyCallGoal(int goal)
{
    const platform::LifetimeGuard alive(this);
    // Only a failure to store the goal reaches the caller; refreshDay() handles its own, so the
    // old figures may remain after a stored goal.
    if (co_await alive(m_repository.setDailyCallGoal(goal)))
        co_await refreshDay();
}

QCoro::Task<> DayAndNotifications::refreshNotifications()
{
    return keepRead(m_repository.notifications(),
                    [this](QList<AppNotification> notifications) { m_notifications = std::move(notifications); });
}

QCoro::Task<> DayAndNotifications::markRead(QSet<QString> ids)
{
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.markNotificationsRead(ids)))
        co_return;
    // One local time is shared by all entries marked in this call.
    const QDateTime now = QDateTime::currentDateTime();
    for (AppNotification &notification : m_notifications) {
        if (ids.contains(notification.id) && !notification.readAt)
            notification.readAt = now;
    }
    announce();
}

int DayAndNotifications::unreadCount() const
{
    return int(std::count_if(m_notifications.begin(), m_notifications.end(),
                             [](const AppNotification &notification) { return !notification.readAt; }));
}

} // namespace prospecting
