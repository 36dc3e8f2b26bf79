#include "platform/backend/realtime_client.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

const QString phoenixTopic = u"phoenix"_s;

} // namespace

ChangeFilter ChangeFilter::equals(const QString &table, const QString &column, const QString &value)
{
    ChangeFilter filter;
    filter.table = table;
    filter.filter = column + u"=eq."_s + value;
    return filter;
}

RealtimeChannel::RealtimeChannel(QString topic, ChangeFilter filter, QObject *parent)
    : QObject(parent)
    , m_topic(std::move(topic))
    , m_filter(std::move(filter))
{
    m_joinTimer.setSingleShot(true);
}

void RealtimeChannel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

RealtimeClient::RealtimeClient(QUrl url, RealtimeTiming timing, std::function<QString()> accessToken,
                               QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_timing(std::move(timing))
    , m_accessToken(std::move(accessToken))
{
    m_heartbeat.setInterval(m_timing.heartbeat);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::beat);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeClient::open);
}

RealtimeClient::~RealtimeClient()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

bool RealtimeClient::isConnected() const
{
    return m_open;
}

RealtimeChannel *RealtimeClient::subscribe(const QString &name, const ChangeFilter &filter)
{
    auto *channel = new RealtimeChannel(u"realtime:"_s + name, filter, this);
    connect(&channel->m_joinTimer, &QTimer::timeout, channel, [this, channel] {
        if (channel->m_state == RealtimeChannel::State::Joining && m_open)
            join(channel);
    });
    m_channels.push_back(channel);
    if (m_open)
        join(channel);
    else if (!m_socket && !m_reconnect.isActive())
        open();
    return channel;
}

QCoro::Task<> RealtimeClient::remove(RealtimeChannel *channel)
{
    const auto found = std::find(m_channels.begin(), m_channels.end(), channel);
    if (found == m_channels.end())
        co_return;
    QPointer<RealtimeChannel> guard = channel;
    if (m_open && channel->m_state == RealtimeChannel::State::Joined) {
        channel->m_leaveRef = nextRef();
        channel->setState(RealtimeChannel::State::Leaving);
        push(channel->m_topic, u"phx_leave"_s, {}, channel->m_leaveRef, channel->m_joinRef);
        // The answer, a drop of the socket (both close the channel) or the time-out.
        co_await qCoro(channel, &RealtimeChannel::stateChanged, m_timing.joinTimeout);
    }
    if (!guard)
        co_return;
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
    channel->m_joinTimer.stop();
    channel->setState(RealtimeChannel::State::Closed);
    channel->deleteLater();
    if (m_channels.empty()) {
        m_reconnect.stop();
        m_heartbeat.stop();
        m_open = false;
        if (m_socket) {
            QWebSocket *socket = m_socket;
            m_socket = nullptr;
            socket->disconnect(this);
            socket->close();
            socket->deleteLater();
        }
    }
}

void RealtimeClient::refreshAccessToken()
{
    const QJsonObject payload{{u"access_token"_s, m_accessToken()}};
    for (RealtimeChannel *channel : m_channels) {
        if (channel->m_state == RealtimeChannel::State::Joined)
            push(channel->m_topic, u"access_token"_s, payload, nextRef(), channel->m_joinRef);
    }
}

void RealtimeClient::open()
{
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingFrameSize(quint64(maxRealtimeMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(maxRealtimeMessageBytes));
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] { opened(socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { closed(socket); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            closed(socket);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::received);
    socket->open(m_url);
}

void RealtimeClient::opened(QWebSocket *socket)
{
    if (socket != m_socket)
        return;
    m_open = true;
    m_pendingHeartbeat.clear();
    m_heartbeat.start();
    Q_EMIT connectedChanged(true);
    for (RealtimeChannel *channel : m_channels)
        join(channel);
}

void RealtimeClient::closed(QWebSocket *socket)
{
    if (socket != m_socket)
        return;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
    m_heartbeat.stop();
    m_pendingHeartbeat.clear();
    const bool wasOpen = std::exchange(m_open, false);
    for (RealtimeChannel *channel : m_channels) {
        channel->m_joinTimer.stop();
        channel->m_attempt = 0;
        channel->setState(channel->m_state == RealtimeChannel::State::Leaving ? RealtimeChannel::State::Closed
                                                                             : RealtimeChannel::State::Joining);
    }
    if (wasOpen)
        Q_EMIT connectedChanged(false);
    if (!m_channels.empty())
        m_reconnect.start(backOff(m_attempt++));
}

void RealtimeClient::join(RealtimeChannel *channel)
{
    QJsonObject change{{u"event"_s, channel->m_filter.event},
                       {u"schema"_s, channel->m_filter.schema},
                       {u"table"_s, channel->m_filter.table}};
    if (!channel->m_filter.filter.isEmpty())
        change.insert(u"filter"_s, channel->m_filter.filter);
    const QJsonObject config{{u"broadcast"_s, QJsonObject{{u"self"_s, false}}},
                             {u"presence"_s, QJsonObject{{u"key"_s, QString()}}},
                             {u"postgres_changes"_s, QJsonArray{change}}};
    channel->m_joinRef = nextRef();
    channel->setState(RealtimeChannel::State::Joining);
    push(channel->m_topic, u"phx_join"_s, {{u"config"_s, config}, {u"access_token"_s, m_accessToken()}},
         channel->m_joinRef, channel->m_joinRef);
    channel->m_joinTimer.start(m_timing.joinTimeout);
}

void RealtimeClient::retryJoin(RealtimeChannel *channel)
{
    channel->setState(RealtimeChannel::State::Joining);
    channel->m_joinTimer.start(backOff(channel->m_attempt++));
}

void RealtimeClient::beat()
{
    if (!m_socket)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // No answer to the last heartbeat: the connection is dead.
        m_socket->abort();
        return;
    }
    m_pendingHeartbeat = nextRef();
    push(phoenixTopic, u"heartbeat"_s, {}, m_pendingHeartbeat);
}

void RealtimeClient::received(const QString &text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = message.value("topic"_L1).toString();
    const QString event = message.value("event"_L1).toString();
    const QString ref = message.value("ref"_L1).toString();
    const QJsonObject payload = message.value("payload"_L1).toObject();
    if (topic == phoenixTopic) {
        if (event == u"phx_reply" && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    RealtimeChannel *channel = channelOf(topic);
    if (!channel)
        return;
    if (event == u"phx_reply") {
        const bool ok = payload.value("status"_L1).toString() == u"ok";
        if (ref == channel->m_leaveRef && channel->m_state == RealtimeChannel::State::Leaving) {
            channel->setState(RealtimeChannel::State::Closed);
        } else if (ref == channel->m_joinRef && channel->m_state == RealtimeChannel::State::Joining) {
            if (ok) {
                channel->m_joinTimer.stop();
                channel->m_attempt = 0;
                m_attempt = 0;
                channel->setState(RealtimeChannel::State::Joined);
            } else {
                retryJoin(channel);
            }
        }
    } else if (event == u"postgres_changes" && channel->m_state == RealtimeChannel::State::Joined) {
        const QJsonObject data = payload.value("data"_L1).toObject();
        Q_EMIT channel->changed({data.value("type"_L1).toString(), data.value("schema"_L1).toString(),
                                 data.value("table"_L1).toString(), data.value("record"_L1).toObject(),
                                 data.value("old_record"_L1).toObject()});
    } else if ((event == u"phx_error" || event == u"phx_close") && channel->m_state == RealtimeChannel::State::Joined) {
        // The server dropped the channel: join it again.
        retryJoin(channel);
    }
}

void RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef)
{
    if (!m_socket || !m_open)
        return;
    QJsonObject message{{u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload}, {u"ref"_s, ref}};
    if (!joinRef.isEmpty())
        message.insert(u"join_ref"_s, joinRef);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

std::chrono::milliseconds RealtimeClient::backOff(int attempt) const
{
    if (m_timing.backOff.isEmpty())
        return std::chrono::milliseconds(0);
    return m_timing.backOff.at(std::min<qsizetype>(attempt, m_timing.backOff.size() - 1));
}

RealtimeChannel *RealtimeClient::channelOf(const QString &topic) const
{
    const auto found = std::find_if(m_channels.begin(), m_channels.end(),
                                    [&topic](const RealtimeChannel *channel) { return channel->m_topic == topic; });
    return found == m_channels.end() ? nullptr : *found;
}

} // namespace platform
