#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/mail/sources.h"
#include "platform/net/http_client.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// The Viber and WhatsApp messages of the messaging relay, polled over HTTPS.
namespace order_intake {

class MessagesSource final : public MailSource
{
public:
    // baseUrl: the relay's address as configured (trailing "/" are dropped);
    // it must be https, or http to the loopback interface.
    MessagesSource(QString baseUrl, QString key, AttachmentsFactory attachments,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

    QCoro::Task<QList<MailHeader>> list(int days) override;
    // Reads a message listed earlier by this source.
    QCoro::Task<MailRead> read(QString id) override;
    QString label() const override;

private:
    QCoro::Task<QByteArray> get(QString path, platform::QueryItems query);

    const QString m_baseUrl;
    const QString m_key;
    const AttachmentsFactory m_attachments;
    const std::chrono::milliseconds m_timeout;
    QHash<QString, QJsonObject> m_cache; // message id → the message as last listed
};

std::unique_ptr<MessagesSource> createMessages(QString baseUrl, QString key, AttachmentsFactory attachments);

} // namespace order_intake
