#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace test_support {

// A stand-in HTTP/1.1 server on 127.0.0.1 (a free port) that answers routes
// by method and path with canned answers, keeps a log of every request, and
// can delay an answer or never give it (for time-outs). Connections are kept
// alive; unrouted requests get 404.
class HttpStandIn : public QTcpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;                   // as sent: path and query, percent-encoded
        QByteArray path;                     // the target without its query, percent-encoded
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    struct Reply
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0;     // answer after this delay
        bool silent = false; // never answer; with pieces, never end the body
        bool dropped = false; // close the connection without an answer
        // A streamed body (chunked): each piece written this many milliseconds
        // after the one before it (the first after the head); body is not sent.
        QList<std::pair<int, QByteArray>> pieces;
        QList<std::pair<QByteArray, QByteArray>> headers; // more header lines ("Location", "Set-Cookie")

        static Reply json(const QJsonDocument &document, int status = 200);
        static Reply text(int status, const QByteArray &body);
        static Reply silence();
        static Reply drop();
        // The body streamed one byte every intervalMs milliseconds.
        static Reply trickle(const QByteArray &body, int intervalMs);
    };

    using Handler = std::function<Reply(const Request &)>;

    HttpStandIn();
    ~HttpStandIn() override;

    // Every request with this method and path gets the handler's answer.
    void on(const QByteArray &method, const QByteArray &path, Handler handler);
    // Every request with this method and path gets the same answer.
    void on(const QByteArray &method, const QByteArray &path, const Reply &reply);
    // Every request with this method whose path begins with the prefix gets
    // the handler's answer (routes with a whole path go first).
    void onPrefix(const QByteArray &method, const QByteArray &prefix, Handler handler);
    // A WebSocket upgrade request is handed over with its connection, unread
    // (to QWebSocketServer::handleConnection); it is not logged.
    void onUpgrade(std::function<void(QTcpSocket *)> handler) { m_upgrade = std::move(handler); }

    // Requests with this method and path wait unread until released, each
    // then answered as if it had just come (as by a server that took them in
    // another order).
    void hold(const QByteArray &method, const QByteArray &path);
    // Answers the held request at that place, oldest first; false when there
    // is none there.
    bool release(qsizetype at = 0);
    qsizetype heldCount() const { return qsizetype(m_held.size()); }

    // "http://127.0.0.1:<port>" followed by the path.
    QUrl url(const QString &path = {}) const;
    const QList<Request> &requests() const { return m_requests; }
    // How many connections the server has accepted.
    qsizetype connectionCount() const { return qsizetype(m_connections.size()); }
    // The logged requests with this method and path.
    QList<Request> requestsTo(const QByteArray &method, const QByteArray &path) const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Connection;
    struct Route
    {
        QByteArray method;
        QByteArray path;
        Handler handler;
        bool prefix = false; // the path is a prefix
    };

    Reply answer(const Request &request);
    bool holds(const Request &request) const;

    std::vector<Route> m_routes;
    std::function<void(QTcpSocket *)> m_upgrade;
    QList<Request> m_requests;
    QList<std::pair<QByteArray, QByteArray>> m_holds;
    QList<std::function<void()>> m_held;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace test_support
