/*
 * Forwards row changes announced by PostgreSQL notifications to WebSocket clients that joined a
 * topic for them. A socket enters through accept, is checked in connected and then sends messages
 * to received, where join records what it wants and listens on the matching database channels.
 * When the listening connection becomes readable, notified collects the announcements and deliver
 * sends them on, after reading the database as each subscriber's caller. The subscribers with
 * their joins and the count of users per channel are the shared state; whatever adds or removes a
 * join must also call listen or unlisten.
 */
#include "backend/server/realtime_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

Q_LOGGING_CATEGORY(realtimeLog, "tessaro.backend.realtime")

const QStringList changeEvents{u"*"_s, u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s};

void send(QWebSocket *socket, const QJsonObject &message)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// The answer to a message, with its references.
QJsonObject replyTo(const QJsonObject &message, const QString &status, const QJsonObject &response)
{
    // The references are copied from the message so that the client can match the reply to its
    // request. One that the message lacks is left out of the reply.
    return QJsonObject{{u"topic"_s, message.value("topic"_L1)},
                       {u"event"_s, u"phx_reply"_s},
                       {u"payload"_s, QJsonObject{{u"status"_s, status}, {u"response"_s, response}}},
                       {u"ref"_s, message.value("ref"_L1)},
                       {u"join_ref"_s, message.value("join_ref"_L1)}};
}

} // namespace

// Listening uses a connection of its own, because a channel registration belongs to the session
// that made it and the notifier watches that session's socket. Reads on behalf of callers go
// through the database link passed in.
RealtimeService::RealtimeService(PgLink &database, const QByteArray &conninfo, const Catalogue &catalogue,
                                 const TokenSigner &signer, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_catalogue(catalogue)
    , m_signer(signer)
    , m_server(u"tessaro-backend"_s, QWebSocketServer::NonSecureMode)
    , m_listenerLink(conninfo)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &RealtimeService::connected);
}

RealtimeService::~RealtimeService()
{
    for (const auto &subscriber : m_subscribers) {
        // Disconnected first, because abort can emit the disconnected signal, and drop would then
        // remove the subscriber from the list being walked.
        subscriber->socket->disconnect(this);
        subscriber->socket->abort();
        delete subscriber->socket;
    }
}

void RealtimeService::accept(QTcpSocket *socket)
{
    // The handshake is done by the WebSocket server, which reads the request left unread on the
    // socket and then signals newConnection.
    m_server.handleConnection(socket);
}

// A valid signature is not enough: the role must also be one of the three known ones, so a signed
// token with the role "postgres" gives no caller.
std::optional<Caller> RealtimeService::callerOfToken(const QString &token) const
{
    const std::optional<QJsonObject> claims = m_signer.verify(token);
    if (!claims)
        return std::nullopt;
    const QString role = claims->value("role"_L1).toString();
    if (role != u"anon" && role != u"authenticated" && role != u"service_role")
        return std::nullopt;
    return Caller{role, *claims};
}

void RealtimeService::connected()
{
    // One signal may stand for several waiting sockets, so all of them are taken.
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        const QUrlQuery query(socket->requestUrl());
        const std::optional<Caller> anonymous = callerOfToken(query.queryItemValue(u"apikey"_s));
        if (socket->requestUrl().path() != u"/realtime/v1/websocket" || !anonymous) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"invalid API key"_s);
            socket->deleteLater();
            continue;
        }
        auto subscriber = std::make_unique<Subscriber>();
        subscriber->socket = socket;
        subscriber->caller = *anonymous;
        // The subscriber lives on the heap, so its address stays the same when the list grows or
        // shrinks, and the message handler can keep this pointer until drop.
        Subscriber *raw = subscriber.get();
        m_subscribers.push_back(std::move(subscriber));
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString &text) { received(*raw, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void RealtimeService::drop(QWebSocket *socket)
{
    const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                    [socket](const auto &subscriber) { return subscriber->socket == socket; });
    if (found == m_subscribers.end())
        return;
    // The channels are released while the joins still exist; erasing the subscriber first would
    // leave their counts too high.
    for (const Join &join : (*found)->joins)
        unlisten(join.channel);
    m_subscribers.erase(found);
    // Ends the handler that holds a pointer to the erased subscriber. The socket is deleted later,
    // since this runs inside one of its own signals.
    socket->disconnect(this);
    socket->deleteLater();
}

void RealtimeService::received(Subscriber &subscriber, const QString &text)
{
    // Text that is not a JSON object becomes an empty object, matches no branch below and is
    // ignored without a reply.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = message.value("topic"_L1).toString();
    const QString event = message.value("event"_L1).toString();
    const auto reply = [&](const QString &status, const QJsonObject &response) {
        send(subscriber.socket, replyTo(message, status, response));
    };
    if (topic == u"phoenix" && event == u"heartbeat") {
        reply(u"ok"_s, {});
    } else if (event == u"phx_join") {
        join(subscriber, message);
    } else if (event == u"phx_leave") {
        leave(subscriber, topic);
        reply(u"ok"_s, {});
    } else if (event == u"access_token") {
        // A valid token replaces the caller for the whole connection, so joins already made are
        // checked against it from the next delivery on. An invalid one changes nothing, and
        // neither case is answered.
        const QString token = message.value("payload"_L1).toObject().value("access_token"_L1).toString();
        if (const std::optional<Caller> caller = callerOfToken(token))
            subscriber.caller = *caller;
    }
}

void RealtimeService::join(Subscriber &subscriber, const QJsonObject &message)
{
    const QString topic = message.value("topic"_L1).toString();
    const QJsonObject payload = message.value("payload"_L1).toObject();
    const auto reply = [&](const QString &status, const QJsonObject &response) {
        send(subscriber.socket, replyTo(message, status, response));
    };
    // Without a token the caller set earlier on this connection stays. An invalid token ends the
    // join here, before leave, so earlier joins of the topic remain.
    const QString token = payload.value("access_token"_L1).toString();
    if (!token.isEmpty()) {
        const std::optional<Caller> caller = callerOfToken(token);
        if (!caller) {
            reply(u"error"_s, {{u"reason"_s, u"invalid access token"_s}});
            return;
        }
        subscriber.caller = *caller;
    }
    // Joining a topic again replaces its earlier joins instead of adding to them.
    leave(subscriber, topic);
    QJsonArray granted;
    // Collected apart from the subscriber until each requested change has passed its checks: one
    // invalid change refuses the whole request, and no channel has been listened on by then.
    std::vector<Join> joins;
    for (const QJsonValue &value : payload.value("config"_L1).toObject().value("postgres_changes"_L1).toArray()) {
        QJsonObject change = value.toObject();
        Join join;
        join.topic = topic;
        join.joinRef = message.value("join_ref"_L1).toString();
        join.table = change.value("table"_L1).toString();
        join.event = change.value("event"_L1).toString(u"*"_s);
        const QString filter = change.value("filter"_L1).toString();
        // For the filter user_id=eq.42 the operator is found at 7, so the column is the first 7
        // characters and the value starts at 11, after the 4 characters of "=eq.". On the table
        // orders this gives the channel orders:42.
        const qsizetype equals = filter.indexOf(u"=eq."_s);
        const TableInfo *table = m_catalogue.table(join.table);
        // A filter must have a column before the operator and the table must know it, so "=eq.5"
        // is refused with equals at 0. This check matters later too, as mayReadScope puts the
        // column's name into SQL.
        if (change.value("schema"_L1).toString(u"public"_s) != u"public" || !table || !changeEvents.contains(join.event)
            || (!filter.isEmpty() && (equals <= 0 || !table->hasColumn(filter.left(equals))))) {
            const QString reason = u"invalid postgres_changes: "_s
                                   + QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact));
            reply(u"error"_s, {{u"reason"_s, reason}});
            return;
        }
        if (equals > 0) {
            join.column = filter.left(equals);
            join.value = filter.mid(equals + 4);
            join.channel = join.table + u':' + join.value;
        }
        // The id goes back to the client with the granted change, and deliver repeats it in "ids"
        // to tell which join a message belongs to.
        join.id = m_nextJoinId++;
        change.insert(u"id"_s, join.id);
        granted.append(change);
        joins.push_back(join);
    }
    for (Join &join : joins) {
        // The channel is read before the join is moved away in the next statement.
        if (!join.channel.isEmpty())
            listen(join.channel);
        subscriber.joins.push_back(std::move(join));
    }
    reply(u"ok"_s, {{u"postgres_changes"_s, granted}});
}

// Counts are lowered first and the joins erased afterwards, as the channel names are stored in the
// joins. A topic that was never joined changes nothing.
void RealtimeService::leave(Subscriber &subscriber, const QString &topic)
{
    auto &joins = subscriber.joins;
    for (const Join &join : joins) {
        if (join.topic == topic)
            unlisten(join.channel);
    }
    joins.erase(std::remove_if(joins.begin(), joins.end(), [&topic](const Join &join) { return join.topic == topic; }),
                joins.end());
}

void RealtimeService::listen(const QString &channel)
{
    // Counts the joins per channel: the first finds 0 and sends the statement, the second finds 1
    // and returns. The increment happens in both cases.
    if (channel.isEmpty() || m_listening[channel]++ > 0)
        return;
    try {
        PgConnection &listener = m_listenerLink.get();
        listener.exec(u"listen "_s + quotedName(channel));
        // A reopened connection usually has another socket, and a notifier on the old one would
        // not report its notifications.
        if (!m_notifier || m_notifier->socket() != listener.socket()) {
            m_notifier = std::make_unique<QSocketNotifier>(listener.socket(), QSocketNotifier::Read);
            connect(m_notifier.get(), &QSocketNotifier::activated, this, &RealtimeService::notified);
        }
    } catch (const PgError &error) {
        qCWarning(realtimeLog).noquote() << "cannot listen on" << channel << error.message();
    }
}

void RealtimeService::unlisten(const QString &channel)
{
    // The test for the channel comes before the decrement, because operator[] would create a
    // missing entry. With two joins the count goes from 2 to 1 and the channel stays; at 0 the
    // database is told.
    if (channel.isEmpty() || !m_listening.contains(channel) || --m_listening[channel] > 0)
        return;
    m_listening.remove(channel);
    try {
        m_listenerLink.get().exec(u"unlisten "_s + quotedName(channel));
    } catch (const PgError &) {
        // A new connection listens on nothing.
    }
}

void RealtimeService::notified()
{
    PgConnection &listener = m_listenerLink.get();
    // Read before the state is tested, since reading is what reveals a closed connection.
    // Announcements that still arrived are kept and delivered at the end.
    const auto notifications = listener.notifications();
    if (listener.isBroken()) {
        // Opened again on the next use, listening on every channel still joined.
        m_notifier.reset();
        const QList<QString> channels = m_listening.keys();
        m_listening.clear();
        for (const QString &channel : channels)
            listen(channel);
    }
    for (const auto &[channel, payload] : notifications)
        deliver(channel, QJsonDocument::fromJson(payload).object());
}

// Reads the row with the caller's rights, so an empty result can mean that the row is gone or that
// the caller may not see it; both are treated alike. The key's values must be JSON strings,
// because toString() gives an empty text for a number.
std::optional<QJsonObject> RealtimeService::rowAs(const Caller &caller, const TableInfo &table, const QJsonObject &key)
{
    QStringList conditions;
    QList<PgParam> params;
    for (auto it = key.begin(); it != key.end(); ++it) {
        // The names in the key come from the notification, so each is looked up in the catalogue
        // before it becomes part of the statement.
        if (!table.hasColumn(it.key()))
            return std::nullopt;
        // The value is appended first, so the list's new size is its parameter number. The key
        // {"id":"7"} gives t."id"::text = $1; comparing as text lets one statement form serve
        // columns of different types.
        params.append(it.value().toString().toUtf8());
        conditions.append(u"t."_s + quotedName(it.key()) + u"::text = $"_s + QString::number(params.size()));
    }
    // Without a condition the statement would have an empty where clause.
    if (conditions.isEmpty())
        return std::nullopt;
    try {
        PgConnection &connection = m_database.get();
        // Never committed: the transaction only surrounds the read and rolls back at the end of
        // the scope.
        PgTransaction transaction(connection);
        const PgResult found = runAs(connection, caller,
                                     u"select row_to_json(t)::text from public."_s + quotedName(table.name)
                                         + u" t where "_s + conditions.join(u" and "_s),
                                     params);
        if (found.rows() == 0)
            return std::nullopt;
        return QJsonDocument::fromJson(found.value(0, 0)).object();
    } catch (const PgError &) {
        return std::nullopt;
    }
}

// Stands in for rowAs on a deletion, when the row itself can no longer be read. The caller must
// still be able to read at least one row with the joined value; an error from the database counts
// as no.
bool RealtimeService::mayReadScope(const Caller &caller, const TableInfo &table, const Join &join)
{
    try {
        PgConnection &connection = m_database.get();
        PgTransaction transaction(connection);
        return runAs(connection, caller,
                     u"select 1 from public."_s + quotedName(table.name) + u" t where t."_s + quotedName(join.column)
                         + u"::text = $1 limit 1"_s,
                     {join.value.toUtf8()})
                   .rows()
               > 0;
    } catch (const PgError &) {
        return false;
    }
}

void RealtimeService::deliver(const QString &channel, const QJsonObject &event)
{
    const QString tableName = event.value("table"_L1).toString();
    const QString type = event.value("type"_L1).toString();
    const QJsonObject key = event.value("key"_L1).toObject();
    const TableInfo *table = m_catalogue.table(tableName);
    if (!table)
        return;
    // Taken once, so the subscribers get the same time for one change. It is the time of delivery
    // by this server's clock.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // One read per caller and level, however many of their joins want the change.
    QHash<QString, std::optional<QJsonObject>> seen;
    for (const auto &subscriber : m_subscribers) {
        for (const Join &join : subscriber->joins) {
            // The channel alone is not enough, since the event names its table and type itself. A
            // join for "*" takes each type, one for INSERT skips an UPDATE.
            if (join.channel != channel || join.table != tableName || (join.event != u"*" && join.event != type))
                continue;
            // Two sockets of one user share a result only when their "aal" claims agree too,
            // because the database may decide differently for different claims.
            const QString who = subscriber->caller.role + u'/' + subscriber->caller.userId() + u'/'
                                + subscriber->caller.claims.value("aal"_L1).toString();
            if (!seen.contains(who)) {
                if (type == u"DELETE") {
                    // The empty object only says that the deletion may be announced. A refusal is
                    // stored as well, so contains() prevents a second query for either outcome.
                    seen.insert(who, mayReadScope(subscriber->caller, *table, join) ? std::optional(QJsonObject())
                                                                                    : std::nullopt);
                } else {
                    seen.insert(who, rowAs(subscriber->caller, *table, key));
                }
            }
            const std::optional<QJsonObject> row = seen.value(who);
            if (!row)
                continue;
            // A record carried by the event takes precedence over the row just read, but that read
            // has still decided whether this subscriber gets the message at all.
            const QJsonObject record = type == u"DELETE"               ? QJsonObject()
                                       : event.value("record"_L1).isObject() ? event.value("record"_L1).toObject()
                                                                             : *row;
            const QJsonObject data{{u"schema"_s, u"public"_s},
                                   {u"table"_s, tableName},
                                   {u"commit_timestamp"_s, stamp},
                                   {u"type"_s, type},
                                   {u"record"_s, record},
                                   {u"old_record"_s, key},
                                   {u"columns"_s, QJsonArray()},
                                   {u"errors"_s, QJsonValue()}};
            // Each matching join gets a message of its own with its single id, so a socket with
            // two matching joins receives two.
            send(subscriber->socket, QJsonObject{{u"topic"_s, join.topic},
                                                 {u"event"_s, u"postgres_changes"_s},
                                                 {u"payload"_s, QJsonObject{{u"data"_s, data}, {u"ids"_s, QJsonArray{join.id}}}},
                                                 {u"ref"_s, QJsonValue()}});
        }
    }
}

} // namespace backend
