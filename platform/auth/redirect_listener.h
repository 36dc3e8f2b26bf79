#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

// The HTTP listener on 127.0.0.1 that receives a browser's sign-in redirect.
namespace platform {

// One complete request received by the listener.
struct RedirectRequest
{
    QPointer<QTcpSocket> socket;
    QString path; // percent-decoded, without the query
    QUrlQuery query;
};

// Reads every connection at once and hands out complete requests one after
// the other; each answer closes its connection. Destroying it closes the
// listener with every connection still open.
class RedirectListener : public QObject
{
    Q_OBJECT

public:
    RedirectListener();
    ~RedirectListener() override;

    // Port 0 takes a free one. False when the port cannot be bound.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }

    // The next complete request; none when `wait` passes without one or the listener fails.
    QCoro::Task<std::optional<RedirectRequest>> next(std::chrono::milliseconds wait);

    // Answers a request with an HTML page (200) or an empty one, and closes its
    // connection once the answer is sent.
    void answer(const RedirectRequest &request, int status, const QString &html);

Q_SIGNALS:
    void arrived();

private:
    void accept();
    void read(QTcpSocket *socket, QByteArray &buffer);

    QTcpServer m_server;
    std::vector<QPointer<QTcpSocket>> m_sockets;
    std::deque<RedirectRequest> m_ready;
    bool m_failed = false;
};

} // namespace platform
