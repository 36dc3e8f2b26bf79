#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/mail/sources.h"
#include "platform/errors/app_error.h"
#include "platform/process/process_runner.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The mail source of the classic Outlook of this PC: every operation runs the
// Outlook script in PowerShell, which answers in compact JSON.
namespace order_intake {

// The script failed (Outlook not installed or not open, an unknown folder or
// message) or answered with something other than the expected JSON.
class OutlookError : public platform::AppError
{
public:
    using AppError::AppError;
};

class OutlookSource final : public MailSource
{
public:
    // folder: the names from a store's top folder down, joined by "/"; empty
    // for the default Inbox.
    OutlookSource(QString folder, AttachmentsFactory attachments, std::shared_ptr<platform::ProcessRunner> runner);

    QCoro::Task<QList<MailHeader>> list(int days) override;
    QCoro::Task<MailRead> read(QString id) override;
    // Flags the message for follow-up and marks it read.
    QCoro::Task<> markOpened(QString id) override;
    QString label() const override;

private:
    const QString m_folder;
    const AttachmentsFactory m_attachments;
    const std::shared_ptr<platform::ProcessRunner> m_runner;
};

std::unique_ptr<OutlookSource> createOutlook(QString folder, AttachmentsFactory attachments,
                                             std::shared_ptr<platform::ProcessRunner> runner
                                             = std::make_shared<platform::ProcessRunner>());

// Shows Outlook's folder dialog: the chosen folder's path, nothing when the
// user cancels. Throws OutlookError.
QCoro::Task<std::optional<QString>> pickOutlookFolder(std::shared_ptr<platform::ProcessRunner> runner
                                                      = std::make_shared<platform::ProcessRunner>());

// The Outlook script, without its byte-order mark. Its parameters: -Op
// ("list", "read", "pick", "mark"), -Folder, -Days, -Id, -Out.
QString outlookScript();

} // namespace order_intake
