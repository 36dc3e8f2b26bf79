#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/mail/ms_loopback.h"
#include "order_intake/mail/sources.h"
#include "platform/net/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The mail source of a Microsoft 365 or consumer mailbox through Microsoft Graph.
namespace order_intake {

// Receives every new refresh token; the caller keeps it in the secure store.
using TokenCallback = std::function<void(const QString &)>;

// The signed-in mailbox and the folder that list reads.
struct MicrosoftMailbox
{
    QString account;
    QString folderId = QStringLiteral("inbox");
    QString folderName = QStringLiteral("Εισερχόμενα");
};

class MicrosoftSource final : public MailSource
{
public:
    MicrosoftSource(QString clientId, std::optional<QString> refreshToken, TokenCallback onToken,
                    AttachmentsFactory attachments, MicrosoftMailbox mailbox = {}, MicrosoftService service = {});

    // Interactive sign-in through the browser; returns the account's address.
    QCoro::Task<QString> signIn();
    // Every mail folder of the mailbox as (Graph id, path), each parent before its children.
    QCoro::Task<QList<std::pair<QString, QString>>> folders();

    QCoro::Task<QList<MailHeader>> list(int days) override;
    QCoro::Task<MailRead> read(QString id) override;
    QCoro::Task<> sendOrder(QString to, QString subject, QString body, QString fileName,
                            QByteArray bytes) override;
    QString label() const override;

    QString account() const { return m_mailbox.account; }

private:
    QCoro::Task<QString> validAccessToken();
    void keep(const MicrosoftTokens &tokens);
    // A Graph address: the base address, the path and the query.
    QUrl graphUrl(const QString &path, const platform::QueryItems &query = {}) const;
    QCoro::Task<QJsonObject> get(QUrl url, bool wantText = false);
    QCoro::Task<QList<std::pair<QString, QString>>> walkFolders(QString path, QString prefix);

    const QString m_clientId;
    std::optional<QString> m_refreshToken;
    const TokenCallback m_onToken;
    const AttachmentsFactory m_attachments;
    MicrosoftMailbox m_mailbox;
    const MicrosoftService m_service;
    std::optional<QString> m_accessToken;
    QDateTime m_expiry;
};

std::unique_ptr<MicrosoftSource> createMicrosoft(QString clientId, std::optional<QString> refreshToken,
                                                 TokenCallback onToken, AttachmentsFactory attachments,
                                                 MicrosoftMailbox mailbox = {}, MicrosoftService service = {});

} // namespace order_intake
