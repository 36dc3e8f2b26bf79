/*
 * Steps through a list of call stops with an index, and refreshes day figures and notifications
 * through the repository. Stepping, syncing and labelling all rest on inSession(), where an index
 * outside the list means no session. Members are written before notify(), so the signal goes out
 * on finished state. Where a repository call is awaited here, it passes through a lifetime guard,
 * and an empty result ends the coroutine before it touches a member.
 */
#include "prospecting/browse/browse_controller.h"

#include "platform/concurrency/lifetime_guard.h"
#include "prospecting/data/lead_repository.h"

#include <QDateTime>

// The call session, the day figures, the notifications, the map's focus and
// the categories of the team's interests.
namespace prospecting {

void BrowseController::startSession(QList<MapSpot> stops, int start)
{
    m_session = std::move(stops);
    // An empty list gets -1 whatever start says; otherwise inSession() decides whether start
    // points at a stop.
    m_sessionIndex = m_session.isEmpty() ? -1 : start;
    notify();
}

bool BrowseController::inSession() const
{
    return m_sessionIndex >= 0 && m_sessionIndex < m_session.size();
}

bool BrowseController::hasNext() const
{
    return inSession() && m_sessionIndex + 1 < m_session.size();
}

std::optional<MapSpot> BrowseController::nextInSession()
{
    // With three stops, index 1 moves to 2 and the last stop is returned; the call after that
    // finds 2 + 1 < 3 false, empties the session and returns nothing.
    if (!hasNext()) {
        stopSession();
        return std::nullopt;
    }
    ++m_sessionIndex;
    notify();
    return m_session.at(m_sessionIndex);
}

void BrowseController::stopSession()
{
    m_session.clear();
    m_sessionIndex = -1;
    notify();
}

void BrowseController::syncSession(const QString &id)
{
    if (!inSession())
        return;
    for (int i = 0; i < m_session.size(); ++i) {
        if (m_session.at(i).id == id) {
            if (i != m_sessionIndex) {
                m_sessionIndex = i;
                notify();
            }
            return;
        }
    }
}

QString BrowseController::sessionLabel() const
{
    if (!inSession())
        return QString();
    return QString::number(m_sessionIndex + 1) + u" / " + QString::number(m_session.size());
}

QCoro::Task<> BrowseController::refreshDay()
{
    const platform::LifetimeGuard alive(this);
    try {
        // Both reads are requested before either is awaited, so they overlap. The members change
        // only once both have answered, so a failure of one leaves both old figures.
        auto agendaRead = m_repository.todayAgenda();
        auto dayRead = m_repository.myDay();
        auto agenda = co_await alive(std::move(agendaRead));
        if (!agenda)
            co_return;
        auto day = co_await alive(std::move(dayRead));
        if (!day)
            co_return;
        m_agendaCount = int(agenda->size());
        m_myDay = std::move(*day);
        notify();
    } catch (const std::exception &) {
        // The previous figures stay.
    }
}

QCoro::Task<> BrowseController::setDailyCallGoal(int goal)
{
    const platform::LifetimeGuard alive(this);
    if (co_await alive(m_repository.setDailyCallGoal(goal)))
        co_await refreshDay();
}

QCoro::Task<> BrowseController::refreshNotifications()
{
    return keepRead(m_repository.notifications(), &BrowseController::m_notifications);
}

QCoro::Task<> BrowseController::markRead(QSet<QString> ids)
{
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.markNotificationsRead(ids)))
        co_return;
    const QDateTime now = QDateTime::currentDateTime();
    for (AppNotification &notification : m_notifications) {
        // A notification that was already read keeps its earlier time.
        if (ids.contains(notification.id) && !notification.readAt)
            notification.readAt = now;
    }
    notify();
}

int BrowseController::unreadCount() const
{
    return int(std::count_if(m_notifications.begin(), m_notifications.end(),
                             [](const AppNotification &notification) { return !notification.readAt; }));
}

void BrowseController::focusOn(const QString &id, double lat, double lng)
{
    m_focusRequest = MapSpot{id, lat, lng};
    notify();
}

QList<BusinessCategory> BrowseController::visibleCategories() const
{
    // No interests means no filter, not an empty result.
    if (m_interests.isEmpty())
        return m_categories;
    QList<BusinessCategory> visible;
    for (const BusinessCategory &category : m_categories) {
        if (m_interests.contains(category.id))
            visible.append(category);
    }
    return visible;
}

} // namespace prospecting
