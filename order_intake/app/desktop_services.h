#pragma once

#include "order_intake/app/update.h"
#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace order_intake {

// The failure of what this system does not offer.
platform::AppError notAvailable();

// What the order-intake application takes from the desktop it runs on. The
// defaults are what holds where the desktop offers nothing more.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // This computer's identifier, the same for every start of its installation,
    // or nothing off the desktop. By default, on Linux, a code derived from the
    // machine id (never the id itself); elsewhere nothing.
    virtual std::optional<QString> desktopMachineCode() const;

    // Starts the local model server; yes once it answers. Never fails. By
    // default there is no server program to start: no.
    virtual QCoro::Task<bool> startOllama();

    // The folder order workbooks go to unless the settings name one: the
    // user's documents folder and "Παραγγελίες Excel" in it.
    virtual QString defaultExportDir() const;

    // One page from the scanner as JPEG bytes, or nothing when the user
    // cancelled. By default there is no scanner dialog: throws platform::AppError.
    virtual QCoro::Task<std::optional<QByteArray>> scanFromScanner();

    // Files handed to the user and the desktop's programs. By default none of
    // these is available: each throws platform::AppError.

    // Writes the bytes into the folder (created when missing) as a new file
    // only this user reads, under the file name or a numbered copy of it when
    // taken, never through a link, and opens the file. The path written.
    virtual QString saveExport(const QString &folder, const QString &fileName, const QByteArray &bytes);
    // Writes the file, as saveExport does, into a new folder of its own in the
    // folder (made private) and opens a mail message with it ("email"), or
    // hands it on for sharing ("share") when shareOnly is set or the message
    // cannot be opened.
    virtual QCoro::Task<QString> sendWithAttachment(QString folder, QString fileName, QByteArray bytes, QString body,
                                                    bool shareOnly, QString subject, QString recipient);
    // Packs the problem report and the settings into a zip and opens an unsent
    // message to the support mailbox with it: (zip path, "outlook"), or
    // (zip path, "") when the zip was shown in its folder instead.
    virtual QCoro::Task<std::pair<QString, QString>> makeReport(QString reportText, QString settingsJson,
                                                                QString message, QString code);
    // Starts remote help (Windows Quick Assist) without waiting for it.
    virtual void openQuickAssist();
    // Downloads the release's package, checks its size and SHA-256 while it
    // arrives and starts its installer; the application then exits.
    virtual QCoro::Task<> installUpdate(AppUpdate update, std::function<void(double)> progress);
};

} // namespace order_intake
