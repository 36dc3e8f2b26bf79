#pragma once

#include "backend/server/catalogue.h"
#include "backend/server/pg_connection.h"
#include "backend/server/rest_service.h"
#include "backend/server/token_signer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QWebSocketServer>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTcpSocket;
class QWebSocket;

namespace backend {

// The realtime channels (Phoenix messages over a WebSocket): a join with a
// change filter "column=eq.value" listens on the triggers' notification
// channel "<table>:<value>", and each change goes only to subscribers whose
// claims may read the row (read as them, in a transaction of their role).
class RealtimeService : public QObject
{
public:
    RealtimeService(PgLink &database, const QByteArray &conninfo, const Catalogue &catalogue,
                    const TokenSigner &signer, QObject *parent = nullptr);
    ~RealtimeService() override;

    // Takes a connection whose first request is a WebSocket upgrade.
    void accept(QTcpSocket *socket);

private:
    struct Join
    {
        QString topic;
        QString joinRef;
        int id = 0;
        QString table;
        QString event;  // "*", "INSERT", "UPDATE" or "DELETE"
        QString column; // of the filter; empty: the join gets no changes
        QString value;
        QString channel;
    };
    struct Subscriber
    {
        QWebSocket *socket = nullptr;
        Caller caller;
        std::vector<Join> joins;
    };

    void connected();
    void received(Subscriber &subscriber, const QString &text);
    void join(Subscriber &subscriber, const QJsonObject &message);
    void leave(Subscriber &subscriber, const QString &topic);
    void drop(QWebSocket *socket);
    void listen(const QString &channel);
    void unlisten(const QString &channel);
    void notified();
    void deliver(const QString &channel, const QJsonObject &event);
    // The row as the caller reads it, or nothing when the caller may not.
    std::optional<QJsonObject> rowAs(const Caller &caller, const TableInfo &table, const QJsonObject &key);
    bool mayReadScope(const Caller &caller, const TableInfo &table, const Join &join);
    std::optional<Caller> callerOfToken(const QString &token) const;

    PgLink &m_database;
    const Catalogue &m_catalogue;
    const TokenSigner &m_signer;
    QWebSocketServer m_server;
    PgLink m_listenerLink;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<QString, int> m_listening; // channel → joins that use it
    std::vector<std::unique_ptr<Subscriber>> m_subscribers;
    int m_nextJoinId = 1;
};

} // namespace backend
