#include "platform/mail/smtp_client.h"

#include "platform/mail/mail_address.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mail_socket.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr int maxReplyLines = 1000;

bool isReplyCode(QByteArrayView text)
{
    return text.size() == 3 && text[0] >= '2' && text[0] <= '5' && text[1] >= '0' && text[1] <= '9'
           && text[2] >= '0' && text[2] <= '9';
}

QString replyText(const SmtpReply &reply)
{
    QStringList lines;
    for (const QByteArray &line : reply.lines)
        lines.append(QString::fromUtf8(line).trimmed());
    return QString::number(reply.code) % u' ' % lines.join(u' ');
}

// The message with CRLF line ends, lines that begin with "." doubled, and the final ".".
QByteArray dataBlock(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 50 + 8);
    const QList<QByteArray> lines = message.split('\n');
    const qsizetype count = message.endsWith('\n') ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        QByteArrayView line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('.'))
            out += '.';
        out += line;
        out += "\r\n";
    }
    out += ".\r\n";
    return out;
}

} // namespace

SmtpClient::SmtpClient(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

SmtpClient::~SmtpClient() = default;

MailSocket &SmtpClient::socket()
{
    if (!m_socket || !m_socket->isConnected())
        throw MailConnectionError(u"Δεν υπάρχει σύνδεση με τον διακομιστή SMTP."_s);
    return *m_socket;
}

QCoro::Task<> SmtpClient::connectToServer(MailServer server)
{
    m_host = server.host;
    m_extensions.clear();
    m_socket = std::make_unique<MailSocket>(m_timeout);
    co_await m_socket->connectToServer(std::move(server));
    const SmtpReply greeting = co_await readReply();
    if (greeting.code != 220)
        throw SmtpReplyError(u"Ο διακομιστής SMTP "_s % m_host % u" δεν δέχεται σύνδεση: "_s % replyText(greeting),
                             greeting.code);
}

QCoro::Task<> SmtpClient::hello(QString clientName)
{
    const SmtpReply reply = co_await command("EHLO " + clientName.toLatin1(), "EHLO"_ba, 250);
    m_extensions.clear();
    for (qsizetype i = 1; i < reply.lines.size(); ++i) {
        QList<QByteArray> words = reply.lines[i].trimmed().split(' ');
        QByteArray keyword = words.takeFirst().toUpper();
        // The old form "AUTH=LOGIN PLAIN".
        if (keyword.startsWith("AUTH=")) {
            words.prepend(keyword.mid(5));
            keyword = "AUTH";
        }
        for (QByteArray &word : words)
            word = word.toUpper();
        m_extensions[keyword] += words;
    }
}

QCoro::Task<> SmtpClient::startTls()
{
    MailSocket &connection = socket();
    connection.write("STARTTLS\r\n");
    const SmtpReply reply = co_await readReply();
    if (reply.code != 220)
        throw SmtpReplyError(u"Ο διακομιστής SMTP "_s % m_host % u" δεν υποστηρίζει ασφαλή σύνδεση (STARTTLS): "_s
                                 % replyText(reply),
                             reply.code);
    co_await connection.startTls();
    m_extensions.clear();
}

QCoro::Task<> SmtpClient::authenticate(QString user, QString password)
{
    if (!socket().isEncrypted())
        throw MailConnectionError(u"Η σύνδεση με τον διακομιστή SMTP "_s % m_host
                                  % u" δεν είναι κρυπτογραφημένη· ο κωδικός δεν στάλθηκε."_s);
    const QList<QByteArray> mechanisms = m_extensions.value("AUTH");
    if (!mechanisms.contains("LOGIN") && mechanisms.contains("PLAIN")) {
        const QByteArray credentials = '\0' + user.toUtf8() + '\0' + password.toUtf8();
        co_await command("AUTH PLAIN " + credentials.toBase64(), "AUTH"_ba, 235);
        co_return;
    }
    co_await command("AUTH LOGIN"_ba, "AUTH"_ba, 334);
    co_await command(user.toUtf8().toBase64(), "AUTH"_ba, 334);
    co_await command(password.toUtf8().toBase64(), "AUTH"_ba, 235);
}

QCoro::Task<> SmtpClient::sendMessage(QString sender, QStringList recipients, QByteArray message)
{
    const QByteArray eightBit = m_extensions.contains("8BITMIME") ? QByteArray(" BODY=8BITMIME") : QByteArray();
    co_await command("MAIL FROM:<" + checkedMailAddress(sender) + '>' + eightBit, "MAIL"_ba, 250);
    for (const QString &recipient : recipients)
        co_await command("RCPT TO:<" + checkedMailAddress(recipient) + '>', "RCPT"_ba, 250, 251);
    co_await command("DATA"_ba, "DATA"_ba, 354);
    socket().write(dataBlock(message));
    const SmtpReply reply = co_await readReply();
    if (reply.code != 250)
        throw SmtpReplyError(u"Ο διακομιστής SMTP δεν δέχτηκε το μήνυμα: "_s % replyText(reply), reply.code);
}

QCoro::Task<> SmtpClient::quit()
{
    struct CloseAtEnd
    {
        MailSocket *socket;
        ~CloseAtEnd()
        {
            if (socket)
                socket->close();
        }
    } closeAtEnd{m_socket.get()};
    co_await command("QUIT"_ba, "QUIT"_ba, 221);
}

QCoro::Task<SmtpReply> SmtpClient::command(QByteArray line, QByteArray verb, int expected, int alsoExpected)
{
    socket().write(line + "\r\n");
    const SmtpReply reply = co_await readReply();
    if (reply.code != expected && reply.code != alsoExpected)
        throw SmtpReplyError(u"Ο διακομιστής SMTP απέρριψε την εντολή "_s % QString::fromLatin1(verb) % u": "_s
                                 % replyText(reply),
                             reply.code);
    co_return reply;
}

QCoro::Task<SmtpReply> SmtpClient::readReply()
{
    MailSocket &connection = socket();
    SmtpReply reply;
    for (;;) {
        QByteArray line = co_await connection.readLine();
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        const bool valid = line.size() >= 3 && isReplyCode(line.first(3))
                           && (line.size() == 3 || line[3] == ' ' || line[3] == '-')
                           && (reply.lines.isEmpty() || line.first(3).toInt() == reply.code)
                           && reply.lines.size() < maxReplyLines;
        if (!valid) {
            connection.close();
            throw MailConnectionError(u"Ο διακομιστής SMTP "_s % m_host % u" έστειλε απάντηση που δεν αναγνωρίζεται."_s);
        }
        reply.code = line.first(3).toInt();
        reply.lines.append(line.mid(4));
        if (line.size() == 3 || line[3] == ' ')
            co_return reply;
    }
}

QCoro::Task<> deliverMail(SmtpDelivery delivery, std::chrono::milliseconds timeout)
{
    SmtpClient client(timeout);
    std::exception_ptr failure;
    try {
        const bool startTls = delivery.server.security == MailSecurity::StartTls;
        co_await client.connectToServer(delivery.server);
        co_await client.hello(delivery.clientName);
        if (startTls) {
            co_await client.startTls();
            co_await client.hello(delivery.clientName);
        }
        co_await client.authenticate(delivery.user, delivery.password);
        co_await client.sendMessage(delivery.sender, delivery.recipients, delivery.message);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await client.quit();
    } catch (const AppError &) {
        // The session is over either way.
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform
