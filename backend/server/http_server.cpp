/*
 * Turns the bytes of each TCP connection into requests, passes them to one handler and writes back
 * what it returns. A new socket starts in firstRead, which only peeks at the head and either hands
 * the untouched connection to the upgrade handler or switches it for good to serve. From then on
 * serve runs on each arrival of data and takes complete requests from the socket's buffer. Partial
 * requests stay in that buffer, so no parsing state is kept between calls.
 */
#include "backend/server/http_server.h"

#include <QTcpSocket>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

// The plus signs are replaced before percent-decoding, so an encoded plus survives: a+b%2Bc
// becomes "a b+c".
QString decodedPart(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The length is taken from the body itself, and a client on a kept-alive connection relies on it
// to find the start of the next response. A handler's extra headers should therefore not repeat
// the ones written here.
void write(QTcpSocket *socket, const HttpResponse &response, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head + response.body);
}

} // namespace

QString HttpRequest::queryValue(const QString &name) const
{
    // A parameter given without "=" is stored with a null value; it is returned as an empty
    // string, because null means that the parameter is absent.
    for (const auto &[key, value] : query) {
        if (key == name)
            return value.isNull() ? u""_s : value;
    }
    return {};
}

HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    return {status, "application/json; charset=utf-8", body, {}};
}

HttpResponse HttpResponse::redirect(const QByteArray &location)
{
    return {302, "text/plain", {}, {{"Location", location}}};
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QTcpServer(parent)
    , m_handler(std::move(handler))
{
}

void HttpServer::incomingConnection(qintptr descriptor)
{
    // The server is the parent and so owns the socket until it disconnects or is handed over in
    // firstRead.
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { firstRead(socket); });
}

void HttpServer::firstRead(QTcpSocket *socket)
{
    // The head of the first request decides: a WebSocket upgrade leaves
    // the connection unread for the WebSocket server.
    const QByteArray peeked = socket->peek(64 * 1024);
    const qsizetype end = peeked.indexOf(headEnd);
    // An incomplete head stays in the socket and is looked at again when more arrives. The limit
    // of 64 KiB ends connections that never finish their head.
    if (end < 0) {
        if (peeked.size() >= 64 * 1024)
            socket->abort();
        return;
    }
    // Without this, later data would still reach firstRead besides serve.
    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (m_upgrade && peeked.left(end).toLower().contains("\r\nupgrade: websocket")) {
        // Ownership passes to the upgrade handler: neither the server's destruction nor the
        // disconnected signal may delete the socket from here on.
        socket->setParent(nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_upgrade(socket);
        return;
    }
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
    // Called directly, because the request may already be complete and then no further readyRead
    // would come.
    serve(socket);
}

void HttpServer::serve(QTcpSocket *socket)
{
    // One arrival of data can hold several requests; they are answered one after another until the
    // rest is incomplete.
    for (;;) {
        const QByteArray buffered = socket->peek(socket->bytesAvailable());
        const qsizetype end = buffered.indexOf(headEnd);
        if (end < 0) {
            if (buffered.size() > 64 * 1024)
                socket->abort();
            return;
        }
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes.
        const QList<QByteArray> lines = buffered.left(end).split('\n');
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        if (start.size() != 3) {
            write(socket, HttpResponse::json(400, R"({"message":"bad request"})"), false);
            socket->disconnectFromHost();
            return;
        }
        HttpRequest request;
        request.method = start[0];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a name before the colon are skipped. A repeated header replaces the
            // earlier value.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // Only Content-Length tells where a body ends here, so a chunked body could not be
        // separated from the next request.
        if (!request.header("transfer-encoding").isEmpty()) {
            write(socket, HttpResponse::json(411, R"({"message":"a body needs a Content-Length"})"), false);
            socket->disconnectFromHost();
            return;
        }
        // A missing header means no body. A value that is not a number, is negative or exceeds the
        // limit is refused before waiting for any of the body.
        bool numeric = true;
        const qsizetype length = request.header("content-length").isEmpty()
                                     ? 0
                                     : request.header("content-length").toLongLong(&numeric);
        if (!numeric || length < 0 || length > maxRequestBytes) {
            write(socket, HttpResponse::json(413, R"({"message":"request too large"})"), false);
            socket->disconnectFromHost();
            return;
        }
        // Nothing is consumed until the whole request is there. With the head ending at 100 and a
        // length of 20, that takes 124 bytes, 4 of them for the blank line.
        if (buffered.size() < end + 4 + length)
            return;
        socket->read(end + 4);
        request.body = socket->read(length);
        const QByteArray target = start[1];
        const qsizetype question = target.indexOf('?');
        // The target is cut at the question mark before decoding, so an encoded %3F remains part
        // of the path.
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question)));
        if (question >= 0) {
            for (const QByteArray &pair : target.mid(question + 1).split('&')) {
                if (pair.isEmpty())
                    continue;
                const qsizetype equals = pair.indexOf('=');
                request.query.append({decodedPart(pair.left(equals)),
                                      equals < 0 ? QString() : decodedPart(pair.mid(equals + 1))});
            }
        }
        const bool keepAlive = request.header("connection").toLower() != "close";
        // The handler runs to its end before the next request is read, which keeps the responses
        // in the order of the requests.
        write(socket, m_handler(request), keepAlive);
        if (!keepAlive) {
            socket->disconnectFromHost();
            return;
        }
    }
}

} // namespace backend
