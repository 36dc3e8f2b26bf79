#pragma once

#include "platform/mail/mail_server.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSslError>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QSslSocket;

namespace platform {

class SocketActivity;

// Why a server's certificate is refused, in Greek: expired, not yet valid,
// self-signed, of an unknown issuer, for another host, revoked, or other.
QString certificateProblem(const QSslError &error);

// A line-oriented client connection to a mail server over TLS, shared by the
// IMAP and SMTP clients. Every wait ends after `timeout` without any progress
// (nothing read, nothing written), and once an exchange is started, also when
// the exchange is slower than `pace` allows; failures throw
// MailConnectionError and close the connection.
class MailSocket
{
public:
    static constexpr qsizetype maxLineLength = 1024 * 1024;

    explicit MailSocket(std::chrono::milliseconds timeout, MailPace pace = {});
    ~MailSocket();
    MailSocket(const MailSocket &) = delete;
    MailSocket &operator=(const MailSocket &) = delete;

    // Connects; with ImplicitTls returns once the handshake is done and the
    // certificate chain and host name are verified.
    QCoro::Task<> connectToServer(MailServer server);
    // Upgrades a clear connection to TLS after the server agreed to it.
    // Clear text the server sent after its agreement is refused.
    QCoro::Task<> startTls();

    // One line including its line feed.
    QCoro::Task<QByteArray> readLine();
    // Exactly `size` bytes.
    QCoro::Task<QByteArray> read(qsizetype size);
    void write(const QByteArray &bytes);
    // Starts the clock of the pace over again: a command is sent, its answer awaited.
    void startExchange();

    bool isConnected() const;
    bool isEncrypted() const;
    // Drops the connection at once.
    void close();

private:
    // Moves what the socket received into the buffer.
    void takeArrived();
    // The next `size` buffered bytes, read.
    QByteArray take(qsizetype size);
    // Returns once more bytes are buffered.
    QCoro::Task<> waitForData();
    QCoro::Task<> waitForProgress();
    // The time the current exchange has left at its pace; none outside an exchange.
    std::optional<std::chrono::milliseconds> exchangeTimeLeft() const;
    [[noreturn]] void fail(const QString &message);
    QString failureText() const;

    std::chrono::milliseconds m_timeout;
    MailPace m_pace;
    QElapsedTimer m_exchange; // since the exchange started; invalid before the first
    qint64 m_exchangeBytes = 0; // received in the exchange
    MailServer m_server;
    std::unique_ptr<QSslSocket> m_socket;
    std::unique_ptr<SocketActivity> m_activity;
    QList<QSslError> m_sslErrors;
    QByteArray m_buffer;
    qsizetype m_start = 0; // the bytes before it are read
};

} // namespace platform
