#pragma once

#include "prospecting/browse/browse_part.h"
#include "prospecting/browse/map_spot.h"

#include <QList>
#include <QString>

#include <optional>

namespace prospecting {

// The call session: businesses to call one after another, and where in
// them the user is.
class CallSession : public BrowsePart
{
    Q_OBJECT

public:
    using BrowsePart::BrowsePart;

    // A start at or past the end gives a session that is not running.
    void startSession(QList<MapSpot> stops, int start = 0);
    bool inSession() const;
    bool hasNext() const;
    // The next stop; none, and the session ended, after the last.
    std::optional<MapSpot> nextInSession();
    void stopSession();
    // Moves to the stop of the business when it is one.
    void syncSession(const QString &id);
    // "3 / 12"; empty outside a session.
    QString sessionLabel() const;

    const QList<MapSpot> &session() const { return m_session; }
    int sessionIndex() const { return m_sessionIndex; }

private:
    QList<MapSpot> m_session;
    int m_sessionIndex = -1;
};

} // namespace prospecting
