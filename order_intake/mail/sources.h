#pragma once

#include "order_intake/mail/attachment_collector.h"
#include "order_intake/mail/model.h"
#include "platform/mail/imap_client.h"
#include "platform/mail/mail_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The mail source of an ordinary IMAP account, sending through the SMTP
// server of the same provider.
namespace order_intake {

// Makes the collector that reads one message's attachments.
using AttachmentsFactory = std::function<std::unique_ptr<AttachmentCollector>()>;

// The SMTP server (host, port) of the provider of an IMAP host.
std::pair<QString, int> smtpFor(const QString &imapHost);

// How a port is secured: IMAP upgrades with STARTTLS on 143 and is TLS from
// the first byte on every other port; SMTP is TLS from the first byte on 465
// and upgrades with STARTTLS on every other port.
platform::MailServer imapServer(const QString &host, int port);
platform::MailServer smtpServer(const QString &host, int port);

// Sends the order workbook as an e-mail from `user` through one SMTP server:
// EHLO, STARTTLS and EHLO again unless the server is TLS already, AUTH, the
// message, QUIT.
QCoro::Task<> sendOrderMail(platform::MailServer smtp, QString user, QString password, QString to, QString subject,
                            QString body, QString fileName, QByteArray bytes);

class ImapSource final : public MailSource
{
public:
    ImapSource(QString host, int port, QString user, QString password, QString folder,
               AttachmentsFactory attachments);
    ~ImapSource() override;

    QCoro::Task<QList<MailHeader>> list(int days) override;
    QCoro::Task<MailRead> read(QString id) override;
    // Sets \Seen on the message.
    QCoro::Task<> markOpened(QString id) override;
    QCoro::Task<> sendOrder(QString to, QString subject, QString body, QString fileName,
                            QByteArray bytes) override;
    // Logs out; failures are ignored.
    QCoro::Task<> close() override;
    QString label() const override;

    // Every selectable mailbox of the account as (path, path), INBOX first.
    QCoro::Task<QList<std::pair<QString, QString>>> folders();

private:
    using Action = std::function<QCoro::Task<>(platform::ImapClient &)>;

    QCoro::Task<platform::ImapClient *> connect();
    QCoro::Task<> run(Action action);
    QCoro::Task<platform::ImapMailbox> mailbox(platform::ImapClient &client);

    const QString m_host;
    const int m_port;
    const QString m_user;
    const QString m_password;
    const QString m_folder;
    const AttachmentsFactory m_attachments;
    std::unique_ptr<platform::ImapClient> m_connection;
    std::optional<platform::ImapMailbox> m_mailbox;
};

std::unique_ptr<ImapSource> createImap(QString host, int port, QString user, QString password, QString folder,
                                       AttachmentsFactory attachments);

} // namespace order_intake
