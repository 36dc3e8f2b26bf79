/*
 * Walks a list of stops by index, where -1 or any index outside the list means no session. Each
 * change is announced after both list and index are set.
 */
#include "prospecting/browse/call_session.h"

namespace prospecting {

void CallSession::startSession(QList<MapSpot> stops, int start)
{
    m_session = std::move(stops);
    m_sessionIndex = m_session.isEmpty() ? -1 : start;
    announce();
}

bool CallSession::inSession() const
{
    return m_sessionIndex >= 0 && m_sessionIndex < m_session.size();
}

bool CallSession::hasNext() const
{
    return inSession() && m_sessionIndex + 1 < m_session.size();
}

std::optional<MapSpot> CallSession::nextInSession()
{
    // Also taken when no session is running. At index 2 of three stops, 2 + 1 < 3 is false, so the
    // session ends.
    if (!hasNext()) {
        stopSession();
        return std::nullopt;
    }
    ++m_sessionIndex;
    announce();
    return m_session.at(m_sessionIndex);
}

void CallSession::stopSession()
{
    m_session.clear();
    m_sessionIndex = -1;
    announce();
}

void CallSession::syncSession(const QString &id)
{
    if (!inSession())
        return;
    for (int i = 0; i < m_session.size(); ++i) {
        if (m_session.at(i).id == id) {
            // Syncing to the current stop announces nothing; with duplicate ids the first match
            // wins.
            if (i != m_sessionIndex) {
                m_sessionIndex = i;
                announce();
            }
            return;
        }
    }
}

QString CallSession::sessionLabel() const
{
    if (!inSession())
        return QString();
    return QString::number(m_sessionIndex + 1) + u" / " + QString::number(m_session.size());
}

} // namespace prospecting
