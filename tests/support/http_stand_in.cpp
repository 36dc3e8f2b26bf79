#include "tests/support/http_stand_in.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace test_support {
namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// One client connection: reads requests one after the other and answers
// each through the server's routes.
class HttpStandIn::Connection
{
public:
    Connection(HttpStandIn &server, QTcpSocket *socket)
        : m_server(server)
        , m_socket(socket)
    {
        m_reading = QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] { readRequests(); });
    }

    ~Connection() { delete m_socket; }

private:
    void readRequests()
    {
        if (m_buffer.isEmpty() && m_server.m_upgrade && handedOver())
            return;
        m_buffer += m_socket->readAll();
        while (!m_waiting) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request request;
            const QList<QByteArray> headLines = m_buffer.left(headEnd).split('\n');
            const QList<QByteArray> requestLine = headLines.first().trimmed().split(' ');
            if (requestLine.size() < 2) {
                m_socket->disconnectFromHost();
                return;
            }
            request.method = requestLine[0];
            request.target = requestLine[1];
            const qsizetype queryStart = request.target.indexOf('?');
            request.path = queryStart < 0 ? request.target : request.target.left(queryStart);
            if (queryStart >= 0)
                request.query.setQuery(QString::fromUtf8(request.target.mid(queryStart + 1)));
            for (qsizetype i = 1; i < headLines.size(); ++i) {
                const QByteArray line = headLines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            const qsizetype length = request.header("content-length").toLongLong();
            if (m_buffer.size() < headEnd + 4 + length)
                return;
            request.body = m_buffer.mid(headEnd + 4, length);
            m_buffer.remove(0, headEnd + 4 + length);
            if (m_server.holds(request)) {
                hold(request);
                return;
            }
            respond(m_server.answer(request));
        }
    }

    // Keeps the request, and those behind it on this connection, until the server releases it.
    void hold(const Request &request)
    {
        m_waiting = true;
        QPointer<QTcpSocket> socket = m_socket;
        m_server.m_held.append([this, socket, request] {
            if (!socket)
                return;
            m_waiting = false;
            respond(m_server.answer(request));
            readRequests();
        });
    }

    void respond(const Reply &reply)
    {
        if (!reply.pieces.isEmpty()) {
            stream(reply);
            return;
        }
        if (reply.silent) {
            m_waiting = true;
            return;
        }
        if (reply.dropped) {
            m_waiting = true;
            m_socket->disconnectFromHost();
            return;
        }
        QByteArray message = head(reply);
        message += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
        if (reply.delayMs <= 0) {
            m_socket->write(message);
            return;
        }
        m_waiting = true;
        QPointer<QTcpSocket> socket = m_socket;
        QTimer::singleShot(reply.delayMs, m_socket, [this, socket, message] {
            if (!socket)
                return;
            socket->write(message);
            m_waiting = false;
            readRequests();
        });
    }

    // Whether the next request is a WebSocket upgrade, handed over with the
    // connection (or incomplete yet: nothing is read until its head is there).
    bool handedOver()
    {
        const QByteArray pending = m_socket->peek(m_socket->bytesAvailable());
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return true;
        if (!pending.left(headEnd).toLower().contains("\r\nupgrade: websocket"))
            return false;
        QObject::disconnect(m_reading);
        m_server.m_upgrade(std::exchange(m_socket, nullptr));
        return true;
    }

    // The status line and the header lines, without the body's length.
    static QByteArray head(const Reply &reply)
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
        if (!reply.contentType.isEmpty())
            text += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto &[name, value] : reply.headers)
            text += name + ": " + value + "\r\n";
        return text;
    }

    // Writes the head at once and each piece after its delay; ends the body
    // unless the reply is silent.
    void stream(const Reply &reply)
    {
        m_waiting = true;
        m_socket->write(head(reply) + "Transfer-Encoding: chunked\r\n\r\n");
        QPointer<QTcpSocket> socket = m_socket;
        int at = 0;
        for (const auto &[delayMs, piece] : reply.pieces) {
            at += delayMs;
            if (piece.isEmpty()) // an empty chunk would end the body
                continue;
            const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            QTimer::singleShot(at, m_socket, [socket, chunk] {
                if (socket)
                    socket->write(chunk);
            });
        }
        if (reply.silent)
            return;
        QTimer::singleShot(at, m_socket, [this, socket] {
            if (!socket)
                return;
            socket->write("0\r\n\r\n");
            m_waiting = false;
            readRequests();
        });
    }

    HttpStandIn &m_server;
    QTcpSocket *m_socket;
    QMetaObject::Connection m_reading;
    QByteArray m_buffer;
    bool m_waiting = false;
};

HttpStandIn::Reply HttpStandIn::Reply::json(const QJsonDocument &document, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = document.toJson(QJsonDocument::Compact);
    return reply;
}

HttpStandIn::Reply HttpStandIn::Reply::text(int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = body;
    return reply;
}

HttpStandIn::Reply HttpStandIn::Reply::silence()
{
    Reply reply;
    reply.silent = true;
    return reply;
}

HttpStandIn::Reply HttpStandIn::Reply::drop()
{
    Reply reply;
    reply.dropped = true;
    return reply;
}

HttpStandIn::Reply HttpStandIn::Reply::trickle(const QByteArray &body, int intervalMs)
{
    Reply reply;
    for (const char byte : body)
        reply.pieces.append({intervalMs, QByteArray(1, byte)});
    return reply;
}

HttpStandIn::HttpStandIn()
{
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the HTTP stand-in cannot listen on 127.0.0.1");
}

HttpStandIn::~HttpStandIn()
{
    close();
    m_connections.clear();
}

void HttpStandIn::on(const QByteArray &method, const QByteArray &path, Handler handler)
{
    m_routes.push_back({method, path, std::move(handler), false});
}

void HttpStandIn::onPrefix(const QByteArray &method, const QByteArray &prefix, Handler handler)
{
    m_routes.push_back({method, prefix, std::move(handler), true});
}

void HttpStandIn::on(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    on(method, path, [reply](const Request &) { return reply; });
}

void HttpStandIn::hold(const QByteArray &method, const QByteArray &path)
{
    m_holds.append({method, path});
}

bool HttpStandIn::holds(const Request &request) const
{
    return m_holds.contains(std::pair(request.method, request.path));
}

bool HttpStandIn::release(qsizetype at)
{
    if (at < 0 || at >= m_held.size())
        return false;
    const std::function<void()> answer = m_held.takeAt(at);
    answer();
    return true;
}

QUrl HttpStandIn::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(serverPort()) + path);
}

QList<HttpStandIn::Request> HttpStandIn::requestsTo(const QByteArray &method, const QByteArray &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

void HttpStandIn::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    socket->setSocketDescriptor(descriptor);
    m_connections.push_back(std::make_unique<Connection>(*this, socket));
}

HttpStandIn::Reply HttpStandIn::answer(const Request &request)
{
    m_requests.append(request);
    for (const Route &route : m_routes) {
        if (!route.prefix && route.method == request.method && route.path == request.path)
            return route.handler(request);
    }
    for (const Route &route : m_routes) {
        if (route.prefix && route.method == request.method && request.path.startsWith(route.path))
            return route.handler(request);
    }
    return Reply::text(404, {});
}

} // namespace test_support
