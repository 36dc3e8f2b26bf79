/*
 * Tracks whether the server answers and keeps two live channels joined for the signed-in member. A
 * repeating timer drives checkConnection(), which races a ping against a time limit through
 * answerWithin() and then stores and announces the result. The controller calls startChecks(),
 * later watch() once it knows the team and user, and stop() at the end. After stop() a new check
 * returns at once, as nothing sets m_stopped back.
 */
#include "prospecting/browse/browse_connection.h"

#include "platform/concurrency/lifetime_guard.h"
#include "prospecting/data/lead_repository.h"

#include <QCoro/QCoroTimer>

#include <array>
#include <exception>
#include <memory>
#include <utility>

namespace prospecting {
namespace {

// The work's answer; false when it fails or takes longer than the limit.
QCoro::Task<bool> answerWithin(QCoro::Task<bool> work, std::chrono::milliseconds limit)
{
    // Shared ownership lets the timer and the answer outlive this coroutine: after a timeout the
    // work still runs on and settles into them later, with nobody reading the result.
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    auto answer = std::make_shared<std::optional<bool>>();
    auto settle = [](QCoro::Task<bool> pending, std::shared_ptr<QTimer> wake,
                     std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<> {
        bool value = false;
        try {
            value = co_await std::move(pending);
        } catch (const std::exception &) {
            value = false;
        }
        *result = value;
        // Restarting the timer with 0 ends the wait below early instead of at the full limit.
        wake->start(0);
    };
    // The limit must be started before the work is settled. Work that finishes immediately calls
    // start(0), and a later start(limit) would replace that and hold a ready answer back for the
    // whole limit.
    timer->start(limit);
    auto settling = settle(std::move(work), timer, answer);
    co_await timer.get();
    co_return answer->value_or(false);
}

} // namespace

BrowseConnection::BrowseConnection(LeadRepository &repository, std::chrono::milliseconds checkEvery,
                                   std::chrono::milliseconds pingTimeout)
    : m_repository(repository)
    , m_pingTimeout(pingTimeout)
{
    m_checkTimer.setInterval(checkEvery);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] { checkConnection(); });
}

BrowseConnection::~BrowseConnection()
{
    leaveChannels();
}

QCoro::Task<> BrowseConnection::checkConnection()
{
    if (m_checking || m_stopped)
        co_return;
    m_checking = true;
    mark();
    const platform::LifetimeGuard alive(this);
    const std::optional<bool> answer = co_await alive(answerWithin(m_repository.ping(), m_pingTimeout));
    // An empty answer means this object was destroyed during the wait, so no member may be
    // touched; a failed or late ping arrives as false instead.
    if (!answer)
        co_return;
    m_reachable = *answer;
    m_checking = false;
    announce();
}

void BrowseConnection::startChecks()
{
    if (!m_checkTimer.isActive())
        m_checkTimer.start();
    checkConnection();
}

QCoro::Task<bool> BrowseConnection::watch(QString teamId, QString userId, std::function<bool()> current)
{
    const platform::LifetimeGuard alive(this);
    const std::array channels{&m_statusChannel, &m_notificationsChannel};
    for (platform::RealtimeChannel **channel : channels) {
        // The member is cleared before the wait, so a stop(), destructor or second watch() running
        // meanwhile does not leave the same channel twice.
        if (auto *old = std::exchange(*channel, nullptr)) {
            if (!co_await alive(m_repository.unwatch(old)) || !current())
                co_return false;
        }
    }
    m_statusChannel = m_repository.watchTeamStatus(teamId);
    m_notificationsChannel = m_repository.watchNotifications(userId);
    co_return true;
}

void BrowseConnection::stop()
{
    m_checkTimer.stop();
    m_stopped = true;
    leaveChannels();
}

void BrowseConnection::leaveChannels()
{
    for (platform::RealtimeChannel **channel : {&m_statusChannel, &m_notificationsChannel}) {
        if (auto *old = std::exchange(*channel, nullptr))
            m_repository.unwatch(old);
    }
}

} // namespace prospecting
