#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <vector>

class QWebSocket;

// Realtime channels of the hosted backend: Phoenix channels over one WebSocket
// (protocol 1.0.0, JSON text frames), each channel subscribed to the changes
// of one table.
namespace platform {

struct RealtimeTiming
{
    std::chrono::milliseconds heartbeat{25000};
    std::chrono::milliseconds joinTimeout{10000};
    // The waits before each further try to connect or join; the last one repeats.
    QList<std::chrono::milliseconds> backOff{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                             std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
};

// Which changes a channel receives: every kind ("*") of change of one table,
// optionally only of rows that match the filter ("column=eq.value").
struct ChangeFilter
{
    QString table;
    QString filter;
    QString schema = QStringLiteral("public");
    QString event = QStringLiteral("*");

    static ChangeFilter equals(const QString &table, const QString &column, const QString &value);
};

// One change of a row: its kind ("INSERT", "UPDATE", "DELETE"), the new row
// (empty for a delete) and the old one as far as the server sends it.
struct TableChange
{
    QString type;
    QString schema;
    QString table;
    QJsonObject record;
    QJsonObject oldRecord;
};

class RealtimeChannel : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Joining, // waiting for the connection or for the server's answer to a join
        Joined,
        Leaving,
        Closed,
    };

    const QString &topic() const { return m_topic; }
    State state() const { return m_state; }

Q_SIGNALS:
    void changed(const platform::TableChange &change);
    void stateChanged(platform::RealtimeChannel::State state);

private:
    friend class RealtimeClient;

    RealtimeChannel(QString topic, ChangeFilter filter, QObject *parent);
    void setState(State state);

    QString m_topic;
    ChangeFilter m_filter;
    State m_state = State::Joining;
    QString m_joinRef;
    QString m_leaveRef;
    int m_attempt = 0;
    QTimer m_joinTimer; // the join's time-out, then the wait before the next try
};

// The most one message (or one frame of it) from the server may hold; a
// larger one drops the connection.
inline constexpr qint64 maxRealtimeMessageBytes = 4LL << 20;

// The one socket of the channels: opened with the first channel, closed with
// the last; kept alive by heartbeats; after a drop it connects again with
// growing waits and joins every channel anew. The waits start again only once
// the server has let a channel join, so that a server that drops every
// connection it accepts is tried less and less often.
class RealtimeClient : public QObject
{
    Q_OBJECT

public:
    // The socket's address (wss, or ws on the loopback interface) and the
    // access token that joins carry.
    RealtimeClient(QUrl url, RealtimeTiming timing, std::function<QString()> accessToken,
                   QObject *parent = nullptr);
    ~RealtimeClient() override;

    // A channel named `name` that receives the filter's changes; it joins as
    // soon as the socket is open. Owned by the client until removed.
    RealtimeChannel *subscribe(const QString &name, const ChangeFilter &filter);
    // Leaves the channel (waiting for the server's answer, at most the join
    // time-out) and deletes it.
    QCoro::Task<> remove(RealtimeChannel *channel);
    // Tells every joined channel the current access token.
    void refreshAccessToken();

    bool isConnected() const;

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    void open();
    void opened(QWebSocket *socket);
    void closed(QWebSocket *socket);
    void received(const QString &text);
    void join(RealtimeChannel *channel);
    void retryJoin(RealtimeChannel *channel);
    void beat();
    void push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef = {});
    QString nextRef();
    std::chrono::milliseconds backOff(int attempt) const;
    RealtimeChannel *channelOf(const QString &topic) const;

    QUrl m_url;
    RealtimeTiming m_timing;
    std::function<QString()> m_accessToken;
    QPointer<QWebSocket> m_socket;
    bool m_open = false;
    std::vector<RealtimeChannel *> m_channels;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    QString m_pendingHeartbeat;
    int m_attempt = 0;
    quint64 m_ref = 0;
};

} // namespace platform
