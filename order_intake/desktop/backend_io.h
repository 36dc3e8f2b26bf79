#pragma once

#include "order_intake/app/desktop_services.h"
#include "platform/errors/app_error.h"
#include "platform/process/process_runner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The services that reach the desktop by starting other programs: exported
// files, the mail composer, the problem report, the scanner, Quick Assist,
// the local model server, updates and the computer's identifier. Each has a
// Windows path (PowerShell scripts, Explorer, Outlook) and a Linux path
// (xdg-open, xdg-email, SANE, libzip), or says it is not available here.
namespace order_intake {

// A desktop service failed; the message is the text shown.
class DesktopError : public platform::AppError
{
public:
    using AppError::AppError;
};

enum class DesktopPlatform { Windows, Linux };

// The platform this program was built for.
DesktopPlatform thisDesktop();

// Where the services run and what they start. Tests take the Windows path on
// Linux with a stand-in runner.
struct Desktop
{
    std::shared_ptr<platform::ProcessRunner> runner = std::make_shared<platform::ProcessRunner>();
    DesktopPlatform platform = thisDesktop();
};

// Opens files and folders with the desktop's own programs, without waiting.
class FileOpener
{
public:
    explicit FileOpener(Desktop desktop)
        : m_desktop(std::move(desktop))
    {
    }

    // Opens the file with the program associated with its type.
    void open(const QString &path) const;
    // Shows the file in a window of its folder.
    void showInFolder(const QString &path) const;
    // Starts Windows Quick Assist; elsewhere throws DesktopError.
    void openQuickAssist() const;

private:
    Desktop m_desktop;
};

// Opens a new, unsent message with one attachment in the desktop's mail
// program: the classic Outlook on Windows, the user's mail client through
// xdg-email on Linux.
class MailComposer
{
public:
    explicit MailComposer(Desktop desktop)
        : m_desktop(std::move(desktop))
    {
    }

    // Yes when the message window opened. Never fails.
    QCoro::Task<bool> compose(QString to, QString subject, QString body, QString attachment) const;

private:
    Desktop m_desktop;
};

// Exported files: saved without overwriting and opened, or handed on.
class ExportFiles
{
public:
    explicit ExportFiles(Desktop desktop)
        : m_desktop(std::move(desktop))
    {
    }

    // Writes the bytes into the folder (created when missing) as a new file
    // (io_files::writeNewFile) under the name, or under "name (2).ext",
    // "name (3).ext", … when taken; opens the file. The path written. Throws
    // io_files::FileError, platform::ProcessStartError.
    QString saveExport(const QString &folder, const QString &fileName, const QByteArray &bytes) const;

    // Writes the file as a new file into a new folder of its own inside the
    // folder, made private (io_files::makePrivateFolder), and opens a mail
    // message with it ("email"), or shows it for sharing ("share") when
    // shareOnly is set or the message cannot be opened.
    QCoro::Task<QString> sendWithAttachment(QString folder, QString fileName, QByteArray bytes, QString body,
                                            bool shareOnly, QString subject, QString recipient) const;

    // The problem report as a zip on the desktop (or in handOffFolder()),
    // opened as an unsent message to the support mailbox: (zip path, "outlook"),
    // or shown in its folder when that fails: (zip path, "").
    QCoro::Task<std::pair<QString, QString>> makeReport(QString reportText, QString settingsJson, QString message,
                                                        QString code, QString supportMailbox) const;

private:
    Desktop m_desktop;
};

// The user's documents folder with "Παραγγελίες Excel" in it.
QString defaultExportDir(DesktopPlatform platform = thisDesktop());

// One page from the scanner: the system's scan dialog on Windows (WIA),
// SANE's scanimage on Linux.
class Scanner
{
public:
    explicit Scanner(Desktop desktop)
        : m_desktop(std::move(desktop))
    {
    }

    // JPEG bytes, or nothing when the user cancelled. Throws DesktopError.
    QCoro::Task<std::optional<QByteArray>> scan() const;

private:
    Desktop m_desktop;
};

// Starts the local model server (Ollama) and waits until it answers.
class OllamaStarter
{
public:
    // An empty program means the platform's place of the server program.
    explicit OllamaStarter(Desktop desktop, QString program = {},
                           QUrl probe = QUrl(QStringLiteral("http://127.0.0.1:11434/api/tags")));

    // Yes once the server answers; no when it has no program or does not
    // answer after 30 tries. Never fails.
    QCoro::Task<bool> start() const;

private:
    Desktop m_desktop;
    QString m_program;
    QUrl m_probe;
};

// Downloads, checks, unpacks and starts an update package.
class UpdateInstaller
{
public:
    // quit ends the application once the installer runs; by default the
    // process exits with code 0.
    explicit UpdateInstaller(Desktop desktop, std::function<void()> quit = {});

    // Downloads the release's package into a folder of its own in the
    // temporary folder, checking its size and SHA-256 as it arrives, and
    // installs it. Throws UpdateError, DesktopError.
    QCoro::Task<> installUpdate(AppUpdate update, std::function<void(double)> progress) const;

private:
    // Unpacks the package beside it and starts its installer. Throws DesktopError.
    QCoro::Task<> installWindows(QString zipPath) const;
    QCoro::Task<bool> unpack(QString zipPath, QString folder) const;

    Desktop m_desktop;
    std::function<void()> m_quit;
};

// The computer's code: derived from the Windows installation's machine GUID
// or from /etc/machine-id, never the identifier itself; nothing without one.
std::optional<QString> machineCode(DesktopPlatform platform = thisDesktop());

// The desktop services as the application state uses them.
class BackendDesktopServices final : public DesktopServices
{
public:
    explicit BackendDesktopServices(Desktop desktop = {})
        : m_desktop(std::move(desktop))
    {
    }

    std::optional<QString> desktopMachineCode() const override;
    QCoro::Task<bool> startOllama() override;
    QCoro::Task<std::optional<QByteArray>> scanFromScanner() override;
    QString defaultExportDir() const override;
    QString saveExport(const QString &folder, const QString &fileName, const QByteArray &bytes) override;
    QCoro::Task<QString> sendWithAttachment(QString folder, QString fileName, QByteArray bytes, QString body,
                                            bool shareOnly, QString subject, QString recipient) override;
    QCoro::Task<std::pair<QString, QString>> makeReport(QString reportText, QString settingsJson, QString message,
                                                        QString code) override;
    void openQuickAssist() override;
    QCoro::Task<> installUpdate(AppUpdate update, std::function<void(double)> progress) override;

private:
    Desktop m_desktop;
};

} // namespace order_intake
