#pragma once

#include "prospecting/browse/browse_part.h"

#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace platform {
class RealtimeChannel;
}

namespace prospecting {

class LeadRepository;

// The connection to the backend: the periodic server check with its answer,
// and the two live channels of the signed-in member (the team's status rows
// and the user's notifications).
class BrowseConnection : public BrowsePart
{
    Q_OBJECT

public:
    BrowseConnection(LeadRepository &repository, std::chrono::milliseconds checkEvery,
                     std::chrono::milliseconds pingTimeout);
    ~BrowseConnection() override;

    // One server check; none while one runs or once the connection stopped.
    QCoro::Task<> checkConnection();

    // Unknown until the first check has answered.
    std::optional<bool> reachable() const { return m_reachable; }
    bool checking() const { return m_checking; }

private:
    friend class BrowseController;

    // Starts the periodic check (once) and one check now.
    void startChecks();
    // Leaves the channels of an earlier start, then joins the team's and the
    // user's; false, joining nothing, when `current` turns false meanwhile.
    QCoro::Task<bool> watch(QString teamId, QString userId, std::function<bool()> current);
    // No more checks; the channels are left without waiting.
    void stop();
    void leaveChannels();

    LeadRepository &m_repository;
    std::chrono::milliseconds m_pingTimeout;
    QTimer m_checkTimer;
    std::optional<bool> m_reachable;
    bool m_checking = false;
    bool m_stopped = false;
    platform::RealtimeChannel *m_statusChannel = nullptr;
    platform::RealtimeChannel *m_notificationsChannel = nullptr;
};

} // namespace prospecting
