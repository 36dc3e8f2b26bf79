#include "platform/auth/redirect_listener.h"

#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <memory>

namespace platform {

namespace {

constexpr qsizetype maxRequestHead = 16 * 1024;
constexpr int answeredSocketLinger = 5'000;

} // namespace

RedirectListener::RedirectListener()
{
    connect(&m_server, &QTcpServer::newConnection, this, &RedirectListener::accept);
    connect(&m_server, &QTcpServer::acceptError, this, [this] {
        m_failed = true;
        Q_EMIT arrived();
    });
}

RedirectListener::~RedirectListener()
{
    m_server.close();
    for (QTcpSocket *socket : m_sockets) {
        if (socket)
            socket->abort();
    }
}

bool RedirectListener::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

QCoro::Task<std::optional<RedirectRequest>> RedirectListener::next(std::chrono::milliseconds wait)
{
    if (m_ready.empty() && !m_failed) {
        const auto signalled = co_await qCoro(this, &RedirectListener::arrived, wait);
        if (!signalled)
            co_return std::nullopt;
    }
    if (m_failed || m_ready.empty())
        co_return std::nullopt;
    RedirectRequest request = m_ready.front();
    m_ready.pop_front();
    co_return request;
}

void RedirectListener::answer(const RedirectRequest &request, int status, const QString &html)
{
    QTcpSocket *socket = request.socket;
    if (!socket)
        return;
    std::erase(m_sockets, request.socket);
    const QByteArray body = html.toUtf8();
    QByteArray message = status == 200 ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                       : "HTTP/1.1 404 Not Found\r\n";
    message += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(answeredSocketLinger, socket, &QObject::deleteLater);
    socket->write(message);
    socket->disconnectFromHost();
}

void RedirectListener::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_sockets.emplace_back(socket);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { read(socket, *buffer); });
    }
}

void RedirectListener::read(QTcpSocket *socket, QByteArray &buffer)
{
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > maxRequestHead)
            socket->abort();
        return;
    }
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    QByteArray target = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
    const qsizetype queryStart = target.indexOf('?');
    // A form-encoded query: "+" stands for a space.
    const QByteArray query = queryStart < 0 ? QByteArray() : target.mid(queryStart + 1).replace('+', "%20");
    const QString path = QUrl::fromPercentEncoding(queryStart < 0 ? target : target.left(queryStart));
    m_ready.push_back({socket, path, QUrlQuery(QString::fromLatin1(query))});
    Q_EMIT arrived();
}

} // namespace platform
