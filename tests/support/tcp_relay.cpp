#include "tests/support/tcp_relay.h"

#include <stdexcept>

namespace test_support {

TcpRelay::TcpRelay(const QHostAddress &source, quint16 target)
    : m_source(source)
    , m_target(target)
{
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("relay cannot listen");
    connect(this, &QTcpServer::newConnection, this, &TcpRelay::relay);
}

void TcpRelay::dropConnections()
{
    for (const auto &[inner, outer] : std::as_const(m_pairs)) {
        inner->abort();
        outer->abort();
    }
}

void TcpRelay::relay()
{
    while (QTcpSocket *inner = nextPendingConnection()) {
        auto *outer = new QTcpSocket(this);
        if (!outer->bind(m_source, 0))
            throw std::runtime_error("relay cannot bind its source address");
        outer->connectToHost(QHostAddress::LocalHost, m_target);
        connect(inner, &QTcpSocket::readyRead, outer, [inner, outer] { outer->write(inner->readAll()); });
        connect(outer, &QTcpSocket::readyRead, inner, [inner, outer] { inner->write(outer->readAll()); });
        connect(inner, &QTcpSocket::disconnected, outer, &QTcpSocket::disconnectFromHost);
        connect(outer, &QTcpSocket::disconnected, inner, &QTcpSocket::disconnectFromHost);
        m_pairs.append(qMakePair(inner, outer));
    }
}

} // namespace test_support
