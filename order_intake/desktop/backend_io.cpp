#include "order_intake/desktop/backend_io.h"

#include "build_settings.h"
#include "order_intake/app/storage.h"
#include "platform/net/http_client.h"
#include "platform/process/script_folder.h"
#include "platform/storage/io_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <zip.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString newMessageScript = uR"ps(param(
    [string]$To = '',
    [string]$Subject = '',
    [string]$Body = '',
    [Parameter(Mandatory = $true)][string]$File
)
$ErrorActionPreference = 'Stop'
trap { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }
$outlook = New-Object -ComObject Outlook.Application
$mail = $outlook.CreateItem(0)
$mail.To = $To
$mail.Subject = $Subject
$mail.Body = $Body
[void]$mail.Attachments.Add($File)
$mail.Display($false)
)ps"_s;

const QString scanScript = uR"ps(param([Parameter(Mandatory = $true)][string]$Out)
$ErrorActionPreference = 'Stop'
try {
    $dialog = New-Object -ComObject WIA.CommonDialog
    $image = $dialog.ShowAcquireImage(1, 1, 0, '{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}', $false, $true, $false)
} catch {
    [Console]::Error.WriteLine($_.Exception.Message)
    exit 2
}
if ($image -ne $null) {
    $image.SaveFile($Out)
    [Console]::Out.Write('ok')
}
)ps"_s;

const QString noScanner = u"Δεν βρέθηκε σαρωτής. Είναι συνδεδεμένος και ανοιχτός;"_s;
const QString badPackage = u"Το αρχείο της ενημέρωσης δεν ανοίγει."_s;
constexpr qint64 maxUnpackedBytes = 4LL * 1024 * 1024 * 1024;

QString native(const QString &path, DesktopPlatform platform)
{
    if (platform != DesktopPlatform::Windows)
        return path;
    QString result = path;
    return result.replace(u'/', u'\\');
}

// The name as one plain file name inside its folder. Throws FileError.
QString plainName(const QString &fileName)
{
    const QString name = platform::io_files::safeFileName(fileName);
    if (name.isEmpty())
        throw platform::io_files::FileError(u"Μη έγκυρο όνομα αρχείου: "_s + fileName);
    return name;
}

void makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw platform::io_files::FileError(u"Δεν ήταν δυνατή η δημιουργία του φακέλου "_s + folder);
}

QString notAvailable(const QString &what)
{
    return what + u" δεν είναι διαθέσιμη σε αυτό το σύστημα."_s;
}

// The report archive: the text and the settings, with UTF-8 entry names.
void writeReportZip(const QString &path, const QByteArray &info, const QByteArray &settings)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw platform::io_files::FileError(u"Δεν ήταν δυνατή η εγγραφή του αρχείου "_s + path);
    bool written = true;
    for (const auto &[name, bytes] : {std::pair{u"πληροφορίες.txt"_s, &info}, std::pair{u"ρυθμίσεις.json"_s, &settings}}) {
        zip_source_t *source = zip_source_buffer(archive, bytes->constData(), zip_uint64_t(bytes->size()), 0);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            written = false;
            break;
        }
    }
    if (!written || zip_close(archive) != 0) {
        zip_discard(archive);
        throw platform::io_files::FileError(u"Δεν ήταν δυνατή η εγγραφή του αρχείου "_s + path);
    }
}

// Unpacks every entry of the zip into the folder; no entry may leave it.
bool unpackZip(const QString &zipPath, const QString &folder)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    const QDir target(folder);
    qint64 total = 0;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        const QString clean = QDir::cleanPath(name);
        if (name.isEmpty() || name.contains(u'\\') || QDir::isAbsolutePath(name) || clean == u".."_s
            || clean.startsWith(u"../"_s) || clean.contains(u':')) {
            ok = false;
            break;
        }
        const QString path = target.filePath(clean);
        if (name.endsWith(u'/')) {
            ok = QDir().mkpath(path);
            continue;
        }
        zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QFile file(path);
        ok = entry && QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly);
        char chunk[65536];
        zip_int64_t read = 0;
        while (ok && (read = zip_fread(entry, chunk, sizeof chunk)) > 0) {
            total += read;
            ok = total <= maxUnpackedBytes && file.write(chunk, read) == read;
        }
        ok = ok && read == 0;
        if (entry)
            zip_fclose(entry);
    }
    zip_discard(archive);
    return ok;
}

// A PowerShell single-quoted literal of the Windows path: nothing in it is expanded.
QString quotedPath(const QString &path)
{
    QString text = native(path, DesktopPlatform::Windows);
    return u'\'' + text.replace(u'\'', u"''"_s) + u'\'';
}

QString expandArchiveCommand(const QString &zipPath, const QString &folder)
{
    return u"Expand-Archive -LiteralPath "_s + quotedPath(zipPath) + u" -DestinationPath "_s + quotedPath(folder)
           + u" -Force"_s;
}

// The message of a failed scan from its error output.
QString scanFailure(const QString &errorText, const QString &firstLine)
{
    const QString lower = errorText.toLower();
    if (errorText.contains(u"0x80210015"_s) || lower.contains(u"no wia"_s) || lower.contains(u"no sane devices"_s))
        return noScanner;
    return u"Η σάρωση δεν έγινε: "_s + firstLine;
}

QString machineCodeOf(const QByteArray &identity)
{
    // Never hand out the identifier itself: a code keyed by it.
    const QByteArray code = QMessageAuthenticationCode::hash("Tallibo device", identity, QCryptographicHash::Sha256);
    return QString::fromLatin1(code.toHex().left(32));
}

} // namespace

DesktopPlatform thisDesktop()
{
#ifdef Q_OS_WIN
    return DesktopPlatform::Windows;
#else
    return DesktopPlatform::Linux;
#endif
}

void FileOpener::open(const QString &path) const
{
    const bool windows = m_desktop.platform == DesktopPlatform::Windows;
    m_desktop.runner->startDetached(
        {windows ? u"explorer"_s : u"xdg-open"_s, {native(path, m_desktop.platform)}, {}});
}

void FileOpener::showInFolder(const QString &path) const
{
    if (m_desktop.platform == DesktopPlatform::Windows)
        m_desktop.runner->startDetached({u"explorer"_s, {u"/select,"_s + native(path, m_desktop.platform)}, {}});
    else
        m_desktop.runner->startDetached({u"xdg-open"_s, {QFileInfo(path).absolutePath()}, {}});
}

void FileOpener::openQuickAssist() const
{
    if (m_desktop.platform != DesktopPlatform::Windows)
        throw DesktopError(notAvailable(u"Η απομακρυσμένη βοήθεια (Quick Assist)"_s));
    m_desktop.runner->startDetached({u"explorer"_s, {u"ms-quick-assist:"_s}, {}});
}

QCoro::Task<bool> MailComposer::compose(QString to, QString subject, QString body, QString attachment) const
{
    const std::shared_ptr<platform::ProcessRunner> runner = m_desktop.runner;
    try {
        if (m_desktop.platform == DesktopPlatform::Windows) {
            const platform::ScriptFolder scripts(u"tallibo_report_"_s);
            const QString script = scripts.write(u"tallibo_report.ps1"_s, newMessageScript);
            platform::ProcessCommand command{
                platform::powerShell,
                platform::powerShellFile(script, {u"-To"_s, to, u"-Subject"_s, subject, u"-Body"_s, body, u"-File"_s,
                                                  native(attachment, m_desktop.platform)}),
                {}};
            const platform::ProcessResult result = co_await runner->run(std::move(command));
            co_return result.succeeded();
        }
        // xdg-email takes the recipient last; one beginning with "-" would read as an option.
        QStringList arguments{u"--utf8"_s, u"--subject"_s, subject, u"--body"_s, body, u"--attach"_s, attachment};
        if (!to.isEmpty() && !to.startsWith(u'-'))
            arguments.append(to);
        platform::ProcessCommand command{u"xdg-email"_s, arguments, {}};
        const platform::ProcessResult result = co_await runner->run(std::move(command));
        co_return result.succeeded();
    } catch (const platform::AppError &) {
        co_return false;
    }
}

QString ExportFiles::saveExport(const QString &folder, const QString &fileName, const QByteArray &bytes) const
{
    makeFolder(folder);
    // A folder the user picked, maybe shared with the office: its usual permissions.
    const QString path = platform::io_files::writeNewFile(folder, plainName(fileName), bytes,
                                                          platform::io_files::NewFileAccess::folderDefault);
    FileOpener(m_desktop).open(path);
    return native(path, m_desktop.platform);
}

QCoro::Task<QString> ExportFiles::sendWithAttachment(QString folder, QString fileName, QByteArray bytes, QString body,
                                                     bool shareOnly, QString subject, QString recipient) const
{
    // A folder of its own keeps the name free, and the folder shown for sharing holds this file alone.
    platform::io_files::makePrivateFolder(folder);
    QTemporaryDir own(QDir(folder).filePath(u"XXXXXX"_s));
    if (!own.isValid())
        throw platform::io_files::FileError(u"Ο φάκελος δεν δημιουργήθηκε: "_s + own.path());
    own.setAutoRemove(false);
    const QString path = platform::io_files::writeNewFile(own.path(), plainName(fileName), bytes);
    if (!shareOnly) {
        const MailComposer composer(m_desktop);
        const bool opened = co_await composer.compose(recipient, subject, body, path);
        if (opened)
            co_return u"email"_s;
    }
    // No share sheet is reachable from here: the file is shown in its folder to be passed on.
    FileOpener(m_desktop).showInFolder(path);
    co_return u"share"_s;
}

QCoro::Task<std::pair<QString, QString>> ExportFiles::makeReport(QString reportText, QString settingsJson,
                                                                 QString message, QString code,
                                                                 QString supportMailbox) const
{
    const bool windows = m_desktop.platform == DesktopPlatform::Windows;
    const QString home = windows ? qEnvironmentVariable("USERPROFILE") : QDir::homePath();
    const QString desktopFolder = windows ? home + u"/Desktop"_s
                                          : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString folder = !home.isEmpty() && QFileInfo(desktopFolder).isDir() ? desktopFolder : handOffFolder();
    const QString zipPath = folder + u"/Tallibo-αναφορά-"_s
                            + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmm"_s) + u".zip"_s;
    writeReportZip(zipPath, reportText.toUtf8(), settingsJson.toUtf8());

    const QString subject = u"Tallibo: αναφορά προβλήματος ("_s + code + u')';
    const QString body = (message.isEmpty() ? QString() : message + u"\n\n"_s) + u"(Η αναφορά είναι συνημμένη.)"_s;
    const MailComposer composer(m_desktop);
    const bool opened = co_await composer.compose(supportMailbox, subject, body, zipPath);
    if (opened)
        co_return std::pair{native(zipPath, m_desktop.platform), u"outlook"_s};
    FileOpener(m_desktop).showInFolder(zipPath);
    co_return std::pair{native(zipPath, m_desktop.platform), QString()};
}

QString defaultExportDir(DesktopPlatform platform)
{
    if (platform == DesktopPlatform::Windows)
        return qEnvironmentVariable("USERPROFILE") + u"\\Documents\\Παραγγελίες Excel"_s;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/Παραγγελίες Excel"_s;
}

QCoro::Task<std::optional<QByteArray>> Scanner::scan() const
{
    const platform::ScriptFolder folder(u"tallibo_scan_"_s);
    const QString image = folder.filePath(u"tallibo_scan_"_s + QString::number(QDateTime::currentMSecsSinceEpoch())
                                          + u".jpg"_s);
    platform::ProcessCommand command;
    if (m_desktop.platform == DesktopPlatform::Windows) {
        const QString script = folder.write(u"tallibo_scan.ps1"_s, scanScript);
        command = {platform::powerShell,
                   {u"-NoProfile"_s, u"-STA"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-File"_s,
                    native(script, m_desktop.platform), native(image, m_desktop.platform)},
                   {}};
    } else {
        if (QStandardPaths::findExecutable(u"scanimage"_s).isEmpty())
            throw DesktopError(notAvailable(u"Η σάρωση"_s));
        command = {u"scanimage"_s, {u"--format=jpeg"_s, u"--output-file"_s, image}, {}};
    }
    const std::shared_ptr<platform::ProcessRunner> runner = m_desktop.runner;
    const platform::ProcessResult result = co_await runner->run(std::move(command));
    if (!result.succeeded())
        throw DesktopError(scanFailure(result.errorText(), result.firstErrorLine()));
    QFile file(image);
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw DesktopError(u"Η σάρωση δεν έγινε: "_s + file.errorString());
    QByteArray bytes = file.readAll();
    file.close();
    file.remove();
    co_return bytes;
}

OllamaStarter::OllamaStarter(Desktop desktop, QString program, QUrl probe)
    : m_desktop(std::move(desktop))
    , m_program(std::move(program))
    , m_probe(std::move(probe))
{
    if (m_program.isEmpty()) {
        m_program = m_desktop.platform == DesktopPlatform::Windows
                        ? qEnvironmentVariable("LOCALAPPDATA") + u"\\Programs\\Ollama\\ollama.exe"_s
                        : QStandardPaths::findExecutable(u"ollama"_s);
    }
}

QCoro::Task<bool> OllamaStarter::start() const
{
    if (m_program.isEmpty() || !QFileInfo(QString(m_program).replace(u'\\', u'/')).isFile())
        co_return false;
    try {
        m_desktop.runner->startDetached(
            {m_program, {u"serve"_s}, {{u"OLLAMA_VULKAN"_s, u"1"_s}, {u"OLLAMA_IGPU_ENABLE"_s, u"1"_s}}});
    } catch (const platform::AppError &) {
        co_return false;
    }
    for (int attempt = 0; attempt < 30; ++attempt) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(500);
        co_await pause;
        platform::HttpRequest probe;
        probe.url = m_probe;
        probe.silence = std::chrono::milliseconds(2000);
        try {
            const platform::HttpAnswer answer = co_await platform::httpExchange(std::move(probe));
            if (answer.status == 200)
                co_return true;
        } catch (const platform::HttpFailure &) {
            // Not up yet.
        }
    }
    co_return false;
}

UpdateInstaller::UpdateInstaller(Desktop desktop, std::function<void()> quit)
    : m_desktop(std::move(desktop))
    , m_quit(quit ? std::move(quit) : [] { std::exit(0); })
{
}

QCoro::Task<> UpdateInstaller::installUpdate(AppUpdate update, std::function<void(double)> progress) const
{
    // A private folder of this download, removed unless the installer runs from it.
    QTemporaryDir folder(QDir::tempPath() + u"/tallibo_update_XXXXXX"_s);
    if (!folder.isValid())
        throw DesktopError(u"Η λήψη της ενημέρωσης απέτυχε ("_s + folder.errorString() + u")."_s);
    const QString zipPath = folder.filePath(u"Tallibo-windows.zip"_s);
    co_await downloadPackage(std::move(update), zipPath, std::move(progress));
    co_await installWindows(zipPath);
    folder.setAutoRemove(false);
}

QCoro::Task<bool> UpdateInstaller::unpack(QString zipPath, QString folder) const
{
    if (m_desktop.platform != DesktopPlatform::Windows)
        co_return unpackZip(zipPath, folder);
    platform::ProcessCommand command{platform::powerShell,
                                     {u"-NoProfile"_s, u"-Command"_s, expandArchiveCommand(zipPath, folder)}, {}};
    const std::shared_ptr<platform::ProcessRunner> runner = m_desktop.runner;
    try {
        const platform::ProcessResult result = co_await runner->run(std::move(command));
        co_return result.succeeded();
    } catch (const platform::ProcessStartError &) {
        co_return false;
    }
}

QCoro::Task<> UpdateInstaller::installWindows(QString zipPath) const
{
    const QString folder = QFileInfo(zipPath).absolutePath() + u"/Tallibo-windows"_s;
    QDir(folder).removeRecursively();
    const bool unpacked = co_await unpack(zipPath, folder);
    const QString installer = folder + u"/install_windows.ps1"_s;
    if (!unpacked || !QFileInfo(installer).isFile())
        throw DesktopError(badPackage);
    if (m_desktop.platform != DesktopPlatform::Windows)
        throw DesktopError(notAvailable(u"Η εγκατάσταση ενημερώσεων"_s));
    m_desktop.runner->startDetached({platform::powerShell,
                                     {u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-WindowStyle"_s,
                                      u"Hidden"_s, u"-File"_s, native(installer, m_desktop.platform), u"-Quiet"_s},
                                     {}});
    m_quit();
}

std::optional<QString> machineCode(DesktopPlatform platform)
{
    QByteArray identity;
    if (platform == DesktopPlatform::Windows) {
#ifdef Q_OS_WIN
        const QSettings registry(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography"_s, QSettings::Registry64Format);
        identity = registry.value(u"MachineGuid"_s).toString().trimmed().toUtf8();
#endif
    } else {
        QFile file(u"/etc/machine-id"_s);
        if (file.open(QIODevice::ReadOnly))
            identity = file.readAll().trimmed();
    }
    if (identity.isEmpty())
        return std::nullopt;
    return machineCodeOf(identity);
}

std::optional<QString> BackendDesktopServices::desktopMachineCode() const
{
    return machineCode(m_desktop.platform);
}

QCoro::Task<bool> BackendDesktopServices::startOllama()
{
    const OllamaStarter starter(m_desktop);
    co_return co_await starter.start();
}

QCoro::Task<std::optional<QByteArray>> BackendDesktopServices::scanFromScanner()
{
    const Scanner scanner(m_desktop);
    co_return co_await scanner.scan();
}

QString BackendDesktopServices::defaultExportDir() const
{
    return order_intake::defaultExportDir(m_desktop.platform);
}

QString BackendDesktopServices::saveExport(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    return ExportFiles(m_desktop).saveExport(folder, fileName, bytes);
}

QCoro::Task<QString> BackendDesktopServices::sendWithAttachment(QString folder, QString fileName, QByteArray bytes,
                                                                QString body, bool shareOnly, QString subject,
                                                                QString recipient)
{
    const ExportFiles files(m_desktop);
    co_return co_await files.sendWithAttachment(std::move(folder), std::move(fileName), std::move(bytes),
                                                std::move(body), shareOnly, std::move(subject), std::move(recipient));
}

QCoro::Task<std::pair<QString, QString>> BackendDesktopServices::makeReport(QString reportText, QString settingsJson,
                                                                            QString message, QString code)
{
    const ExportFiles files(m_desktop);
    const QString supportMailbox = QString::fromUtf8(TALLIBO_SUPPORT_MAILBOX);
    co_return co_await files.makeReport(std::move(reportText), std::move(settingsJson), std::move(message),
                                        std::move(code), supportMailbox);
}

void BackendDesktopServices::openQuickAssist()
{
    FileOpener(m_desktop).openQuickAssist();
}

QCoro::Task<> BackendDesktopServices::installUpdate(AppUpdate update, std::function<void(double)> progress)
{
    const UpdateInstaller installer(m_desktop);
    co_await installer.installUpdate(std::move(update), std::move(progress));
}

} // namespace order_intake
