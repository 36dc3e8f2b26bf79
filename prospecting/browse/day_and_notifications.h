#pragma once

#include "prospecting/browse/browse_part.h"
#include "prospecting/data/records.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

namespace prospecting {

class LeadRepository;

// The user's day (today's agenda count and the day's figures with the call
// goal) and the user's latest notifications. Reads keep the old values when
// they fail; writes pass the failure on.
class DayAndNotifications : public BrowsePart
{
    Q_OBJECT

public:
    explicit DayAndNotifications(LeadRepository &repository);

    QCoro::Task<> refreshDay();
    // Stores the goal, then reads the day again.
    QCoro::Task<> setDailyCallGoal(int goal);
    QCoro::Task<> refreshNotifications();
    QCoro::Task<> markRead(QSet<QString> ids);
    // Loaded notifications without a read time.
    int unreadCount() const;

    int agendaCount() const { return m_agendaCount; }
    const QJsonObject &myDay() const { return m_myDay; }
    const QList<AppNotification> &notifications() const { return m_notifications; }

private:
    LeadRepository &m_repository;
    int m_agendaCount = 0;
    QJsonObject m_myDay;
    QList<AppNotification> m_notifications;
};

} // namespace prospecting
