/*
 * Lists, reads and marks mail in the classic Outlook and lets the user pick a folder, each by one
 * run of an embedded PowerShell script. runScript writes the script out, waits for the process and
 * returns its output, which the decode helpers turn into JSON or reject with an OutlookError.
 * Attachments pass through a temporary folder: the script saves them there, and read loads them
 * into a collector before the folder is removed. The operation names and JSON keys are a contract
 * between the script and the C++ code, so both sides must change together.
 */
#include "order_intake/mail/outlook_windows.h"

#include "order_intake/mail/content.h"
#include "platform/process/script_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString scriptText = uR"ps(param(
    [Parameter(Mandatory = $true)][string]$Op,
    [string]$Folder = '',
    [int]$Days = 3,
    [string]$Id = '',
    [string]$Out = ''
)
$ErrorActionPreference = 'Stop'
trap { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }
[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
$invariant = [Globalization.CultureInfo]::InvariantCulture

$outlook = New-Object -ComObject Outlook.Application
$ns = $outlook.GetNamespace('MAPI')

function Write-Answer($value) {
    [Console]::Out.Write((ConvertTo-Json -InputObject $value -Compress -Depth 4))
}

function Get-FolderFromPath([string]$path) {
    $pieces = @($path.Split('/') | Where-Object { $_ -ne '' })
    if ($pieces.Count -eq 0) { return $ns.GetDefaultFolder(6) }
    $folder = $ns.Folders.Item($pieces[0])
    for ($i = 1; $i -lt $pieces.Count; $i++) { $folder = $folder.Folders.Item($pieces[$i]) }
    return $folder
}

function Get-FolderPath($folder) {
    $names = @($folder.Name)
    $parent = $folder.Parent
    while ($parent -ne $null -and $parent.Class -eq 2) {
        $names = @($parent.Name) + $names
        $parent = $parent.Parent
    }
    return ($names -join '/')
}

function Get-SenderAddress($item) {
    try {
        $sender = $item.Sender
        if ($sender -ne $null -and $sender.Type -eq 'EX') {
            $user = $sender.GetExchangeUser()
            if ($user -ne $null -and $user.PrimarySmtpAddress) { return [string]$user.PrimarySmtpAddress }
        }
    } catch { }
    return [string]$item.SenderEmailAddress
}

function Format-Time($time) { return $time.ToString('yyyy-MM-dd''T''HH'':''mm', $invariant) }

function Get-List {
    $folder = Get-FolderFromPath $Folder
    $cutoff = (Get-Date).AddDays(-$Days)
    $results = New-Object System.Collections.ArrayList
    $taken = @{}
    try {
        $entryColumn = 'http://schemas.microsoft.com/mapi/proptag/0x66700102'
        $smtpColumn = 'http://schemas.microsoft.com/mapi/proptag/0x5D01001F'
        $attachmentColumn = 'http://schemas.microsoft.com/mapi/proptag/0x0E1B000B'
        $table = $folder.GetTable('', 0)
        $table.Columns.RemoveAll()
        foreach ($column in @($entryColumn, 'ReceivedTime', 'Subject', 'SenderName', 'SenderEmailAddress',
                              'MessageClass', $smtpColumn, $attachmentColumn)) {
            [void]$table.Columns.Add($column)
        }
        $table.Sort('[ReceivedTime]', $true)
        while (-not $table.EndOfTable -and $results.Count -lt 2000) {
            $row = $table.GetNextRow()
            if (-not ([string]$row.Item('MessageClass')).ToUpperInvariant().StartsWith('IPM.NOTE')) { continue }
            $id = [string]$row.BinaryToString($entryColumn)
            if ($taken.ContainsKey($id)) { continue }
            $received = $row.Item('ReceivedTime')
            if ($received -lt $cutoff) { break }
            $taken[$id] = $true
            $email = [string]$row.Item($smtpColumn)
            if ($email -eq '') { $email = [string]$row.Item('SenderEmailAddress') }
            [void]$results.Add([ordered]@{
                id = $id; date = (Format-Time $received); email = $email
                name = [string]$row.Item('SenderName'); subject = [string]$row.Item('Subject')
                att = [bool]$row.Item($attachmentColumn)
            })
        }
    } catch {
        $items = $folder.Items
        $items.Sort('[ReceivedTime]', $true)
        foreach ($item in $items) {
            if ($results.Count -ge 2000) { break }
            if ($item.Class -ne 43) { continue }
            if ($item.ReceivedTime -lt $cutoff) { break }
            [void]$results.Add([ordered]@{
                id = [string]$item.EntryID; date = (Format-Time $item.ReceivedTime)
                email = (Get-SenderAddress $item); name = [string]$item.SenderName
                subject = [string]$item.Subject; att = ($item.Attachments.Count -gt 0)
            })
        }
    }
    Write-Answer @($results)
}

function Get-SafeName([string]$name) {
    $safe = [IO.Path]::GetFileName($name.Replace('/', '\'))
    foreach ($bad in [IO.Path]::GetInvalidFileNameChars()) { $safe = $safe.Replace([string]$bad, '_') }
    return $safe.TrimEnd('. ')
}

function Read-Item {
    $item = $ns.GetItemFromID($Id)
    $files = New-Object System.Collections.ArrayList
    $count = $item.Attachments.Count
    for ($k = 1; $k -le $count; $k++) {
        try {
            $attachment = $item.Attachments.Item($k)
            $name = [string]$attachment.FileName
            $path = Join-Path $Out ([string]$k + '_' + (Get-SafeName $name))
            $attachment.SaveAsFile($path)
            [void]$files.Add([ordered]@{ name = $name; path = $path })
        } catch { }
    }
    Write-Answer ([ordered]@{
        email = (Get-SenderAddress $item); name = [string]$item.SenderName; subject = [string]$item.Subject
        date = (Format-Time $item.ReceivedTime); body = [string]$item.Body; files = @($files)
    })
}

function Pick-Folder {
    $folder = $ns.PickFolder()
    if ($folder -eq $null) { [Console]::Out.Write('{}') }
    else { Write-Answer ([ordered]@{ path = (Get-FolderPath $folder) }) }
}

function Mark-Item {
    $item = $ns.GetItemFromID($Id)
    if (-not ($item.IsMarkedAsTask -and $item.FlagIcon -eq 4)) {
        $item.MarkAsTask(4)
        $item.FlagIcon = 4
    }
    if ($item.UnRead) { $item.UnRead = $false }
    $item.Save()
    [Console]::Out.Write('{}')
}

switch ($Op) {
    'list' { Get-List }
    'read' { Read-Item }
    'pick' { Pick-Folder }
    'mark' { Mark-Item }
    default { throw ('Unknown operation: ' + $Op) }
}
)ps"_s;

// Ends in a line break because runScript appends the script's first error line below it.
const QString readFailed = u"Δεν ήταν δυνατή η ανάγνωση από τον Outlook. Είναι ανοιχτός ο κλασικός Outlook;\n"_s;

// Runs one operation of the script, written anew into a folder of its own;
// the trimmed standard output.
QCoro::Task<QString> runScript(std::shared_ptr<platform::ProcessRunner> runner, QStringList arguments)
{
    // PowerShell reads the script from this folder, so the object has to outlive the process. As a
    // local of the coroutine it stays alive across the wait.
    const platform::ScriptFolder scripts(u"tallibo_outlook_"_s);
    const QString path = scripts.write(u"tallibo_outlook.ps1"_s, scriptText);
    platform::ProcessCommand command{platform::powerShell, platform::powerShellFile(path, arguments), {}};
    const platform::ProcessResult result = co_await runner->run(std::move(command));
    if (!result.succeeded())
        throw OutlookError(readFailed + result.firstErrorLine());
    co_return result.output();
}

// Empty output counts as a parse error too, so a caller that accepts it must test for it first, as
// list does.
QJsonDocument decode(const QString &output)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw OutlookError(u"Η απάντηση του Outlook δεν διαβάζεται: "_s + error.errorString());
    return document;
}

// Valid JSON of another shape, such as "[]", is refused as well, so the callers can look up keys
// at once. A missing key then gives an undefined value, not an exception.
QJsonObject decodeObject(const QString &output)
{
    const QJsonDocument document = decode(output);
    if (!document.isObject())
        throw OutlookError(u"Η απάντηση του Outlook δεν διαβάζεται: δεν είναι αντικείμενο JSON."_s);
    return document.object();
}

// A file the script saved, accepted only directly inside the attachment folder.
std::optional<QByteArray> savedAttachment(const QString &path, const QDir &folder)
{
    const QFileInfo info(path);
    // isFile follows links, hence the separate link test. The parent folders are compared in
    // canonical form, which resolves ".." and links: a path ending in "sub/a.pdf" or
    // "../other/a.pdf" has a different parent and is refused. A refused file and one that cannot
    // be opened give the same empty result.
    if (!info.isFile() || info.isSymLink() || QDir(info.absolutePath()).canonicalPath() != folder.canonicalPath())
        return std::nullopt;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

QString outlookScript()
{
    return scriptText;
}

// The runner is shared: each script run holds its own reference to it, so several sources can use
// one runner.
OutlookSource::OutlookSource(QString folder, AttachmentsFactory attachments,
                             std::shared_ptr<platform::ProcessRunner> runner)
    : m_folder(std::move(folder))
    , m_attachments(std::move(attachments))
    , m_runner(std::move(runner))
{
}

// Runs the "list" operation and maps its array to headers in the script's order, newest first.
// Nothing is returned in part: a failed run or an unreadable answer throws.
QCoro::Task<QList<MailHeader>> OutlookSource::list(int days)
{
    const QStringList arguments{u"-Op"_s, u"list"_s, u"-Folder"_s, m_folder, u"-Days"_s, QString::number(days)};
    const QString output = co_await runScript(m_runner, arguments);
    QList<MailHeader> headers;
    // No output means no messages. The test must precede decode, which would throw on empty text.
    if (output.isEmpty())
        co_return headers;
    const QJsonDocument document = decode(output);
    if (!document.isArray())
        throw OutlookError(u"Η απάντηση του Outlook δεν διαβάζεται: δεν είναι πίνακας JSON."_s);
    for (const QJsonValue &value : document.array()) {
        // An element that is not an object becomes an empty one, and missing keys become empty
        // strings or false, so one odd entry does not stop the list.
        const QJsonObject entry = value.toObject();
        MailHeader header;
        header.id = entry.value("id"_L1).toString();
        // The script writes local time as yyyy-MM-ddTHH:mm without an offset, which Qt reads as
        // local time, as MailHeader::date requires. A date that cannot be parsed is replaced by
        // the current time, so the header still has a valid one.
        const QDateTime date = QDateTime::fromString(entry.value("date"_L1).toString(), Qt::ISODate);
        header.date = MailHeader::minuteOf(date.isValid() ? date : QDateTime::currentDateTime());
        header.from = entry.value("email"_L1).toString();
        header.name = entry.value("name"_L1).toString();
        header.subject = entry.value("subject"_L1).toString();
        header.hasAttachments = entry.value("att"_L1).toBool();
        headers.append(header);
    }
    co_return headers;
}

// Uses the attachment factory after the script has finished, so this source must stay alive until
// the task completes.
QCoro::Task<MailRead> OutlookSource::read(QString id)
{
    // Deleted with its contents when the coroutine ends, also by an exception. The attachments
    // therefore have to be loaded into memory before the return.
    const QTemporaryDir folder(QDir::tempPath() + u"/tallibo_att_XXXXXX"_s);
    if (!folder.isValid())
        throw OutlookError(u"Δεν ήταν δυνατή η δημιουργία προσωρινού φακέλου: "_s + folder.errorString());
    const QStringList arguments{u"-Op"_s, u"read"_s, u"-Id"_s, id, u"-Out"_s, QDir::toNativeSeparators(folder.path())};
    const QJsonObject answer = decodeObject(co_await runScript(m_runner, arguments));

    // A new collector for each message keeps the lines and notes of one message apart from those
    // of another.
    const std::unique_ptr<AttachmentCollector> collector = m_attachments();
    const QDir saved(folder.path());
    // Without a "files" array the loop does not run and the message consists of its body alone.
    for (const QJsonValue &value : answer.value("files"_L1).toArray()) {
        const QJsonObject file = value.toObject();
        const std::optional<QByteArray> bytes = savedAttachment(file.value("path"_L1).toString(), saved);
        // A file that is refused or cannot be opened is skipped, and the rest of the message is
        // still read.
        if (!bytes)
            continue;
        const QJsonValue name = file.value("name"_L1);
        // Stays unset when the answer holds no text for the name, which differs from an empty
        // name. The name is the attachment's own, without the position prefix of the saved file:
        // "order.pdf", not "1_order.pdf".
        std::optional<QString> fileName;
        if (name.isString())
            fileName = name.toString();
        // Each attachment is awaited before the next is loaded, so they are handled one at a time
        // and in the order of the message.
        co_await collector->add(std::move(fileName), *bytes);
    }

    MailRead mail;
    mail.from = answer.value("email"_L1).toString();
    mail.name = answer.value("name"_L1).toString();
    mail.subject = answer.value("subject"_L1).toString();
    mail.content = answer.value("body"_L1).toString();
    // The body comes before the attachments, the order MailRead::lines promises. The collector is
    // asked only now, after the last attachment was added.
    mail.lines = bodyLines(mail.content) + collector->lines();
    mail.notes = collector->notes();
    // Must come last, since it needs the complete lines and notes of both body and attachments.
    finish(mail.lines, mail.notes);
    co_return mail;
}

// The script's answer is ignored; only a failed run matters, and it throws. Marking twice is
// harmless to the flag, because the script sets it only where it is not already set.
QCoro::Task<> OutlookSource::markOpened(QString id)
{
    const QStringList arguments{u"-Op"_s, u"mark"_s, u"-Id"_s, id};
    co_await runScript(m_runner, arguments);
}

// With the folder "Shop/Orders" this gives "Outlook · Shop/Orders"; an empty folder is shown as
// the Inbox, matching what the script opens for it.
QString OutlookSource::label() const
{
    return u"Outlook · "_s + (m_folder.isEmpty() ? u"Εισερχόμενα"_s : m_folder);
}

std::unique_ptr<OutlookSource> createOutlook(QString folder, AttachmentsFactory attachments,
                                             std::shared_ptr<platform::ProcessRunner> runner)
{
    return std::make_unique<OutlookSource>(std::move(folder), std::move(attachments), std::move(runner));
}

// The path comes back with the store's top folder first and "/" between the names, the form the
// OutlookSource constructor takes.
QCoro::Task<std::optional<QString>> pickOutlookFolder(std::shared_ptr<platform::ProcessRunner> runner)
{
    const QStringList arguments{u"-Op"_s, u"pick"_s};
    const QJsonObject answer = decodeObject(co_await runScript(runner, arguments));
    const QJsonValue path = answer.value("path"_L1);
    // On cancel the script writes "{}", so the missing path means that nothing was chosen, while a
    // failed run has already thrown.
    if (!path.isString())
        co_return std::nullopt;
    co_return path.toString();
}

} // namespace order_intake
