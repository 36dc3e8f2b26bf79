#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>

namespace test_support {

// Forwards connections from 127.0.0.1:port() to 127.0.0.1:target, leaving
// from `source` (127.0.0.2 makes a server see another client address), and
// can cut every connection at once.
class TcpRelay : public QTcpServer
{
public:
    TcpRelay(const QHostAddress &source, quint16 target);
    quint16 port() const { return serverPort(); }
    void dropConnections();

private:
    void relay();

    QHostAddress m_source;
    quint16 m_target;
    QList<QPair<QTcpSocket *, QTcpSocket *>> m_pairs;
};

} // namespace test_support
