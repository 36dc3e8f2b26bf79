#pragma once

#include "platform/mail/mail_server.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace platform {

class MailSocket;

struct SmtpReply
{
    int code = 0;
    QList<QByteArray> lines; // the text of each line, without code and separator
};

// An asynchronous SMTP client (RFC 5321) for one session. Arguments are taken
// by value so that they outlive the caller's temporaries. Every wait for the
// server ends after the time-out without progress.
//
// Failures: MailConnectionError (connection failed, dropped, timed out, not
// secured, unreadable reply), SmtpReplyError (an unexpected reply code),
// MailAddressError (an address that is not one).
class SmtpClient
{
public:
    explicit SmtpClient(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~SmtpClient();
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Connects (with StartTls: in the clear) and reads the greeting.
    QCoro::Task<> connectToServer(MailServer server);
    // EHLO; remembers the extensions the server names.
    QCoro::Task<> hello(QString clientName);
    // STARTTLS and the TLS handshake; send hello() again afterwards.
    QCoro::Task<> startTls();
    // AUTH LOGIN, or AUTH PLAIN when the server offers PLAIN but not LOGIN.
    // Refuses to send credentials over a connection that is not encrypted.
    QCoro::Task<> authenticate(QString user, QString password);
    // MAIL FROM, RCPT TO for each recipient, DATA with the message dot-stuffed.
    QCoro::Task<> sendMessage(QString sender, QStringList recipients, QByteArray message);
    // QUIT, then the connection is closed.
    QCoro::Task<> quit();

private:
    // Sends one command line and expects one of the reply codes.
    QCoro::Task<SmtpReply> command(QByteArray line, QByteArray verb, int expected, int alsoExpected = 0);
    QCoro::Task<SmtpReply> readReply();
    MailSocket &socket();

    std::chrono::milliseconds m_timeout;
    std::unique_ptr<MailSocket> m_socket;
    QString m_host;
    // The EHLO keywords in upper case with their parameters ("AUTH" → {"LOGIN", "PLAIN"}).
    QMap<QByteArray, QList<QByteArray>> m_extensions;
};

struct SmtpDelivery
{
    MailServer server;
    QString clientName; // announced in EHLO
    QString user;
    QString password;
    QString sender;
    QStringList recipients;
    QByteArray message;
};

// One whole session: connect, EHLO, with StartTls STARTTLS and EHLO again,
// authenticate, send, QUIT. QUIT is sent also when a step fails (its own
// failure ignored) and the step's failure is raised.
QCoro::Task<> deliverMail(SmtpDelivery delivery, std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace platform
