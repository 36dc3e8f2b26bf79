#include "order_intake/desktop/older_desktop_data.h"

#include "platform/json/json_text.h"
#include "platform/process/script_folder.h"
#include "platform/storage/io_files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcOldVersion, "tessaro.order_intake.older_version")

// Reads the JSON object of protected values from the file named by -In and prints
// the clear texts as one compact JSON object; a value that fails is left out.
const QString unprotectScript = uR"ps(param([string]$In)
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
Add-Type -AssemblyName System.Security
$protected = Get-Content -LiteralPath $In -Raw -Encoding UTF8 | ConvertFrom-Json
$clear = [ordered]@{}
foreach ($property in $protected.PSObject.Properties) {
    try {
        $bytes = [Convert]::FromBase64String([string]$property.Value)
        $plain = [System.Security.Cryptography.ProtectedData]::Unprotect($bytes, $null, [System.Security.Cryptography.DataProtectionScope]::CurrentUser)
        $clear[$property.Name] = [System.Text.Encoding]::UTF8.GetString($plain)
    } catch { }
}
$clear | ConvertTo-Json -Compress
)ps"_s;

bool isDrivePath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter() && path.at(0).unicode() < 128;
}

// Old files are named with "\"; this system may want "/".
QString locate(const QString &dataDir, const QString &path)
{
#ifndef Q_OS_WIN
    // Where paths begin at the root, such a path names the file itself.
    if (path.startsWith(u'/'))
        return path;
#endif
    if (isDrivePath(path))
        return path;
    const QStringList segments = QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    return QDir(dataDir).filePath(segments.join(u'/'));
}

// PowerShell running the script on the values in the file.
platform::ProcessCommand unprotectCommand(const QString &script, const QString &input)
{
    return {platform::powerShell, platform::powerShellFile(script, {u"-In"_s, QDir::toNativeSeparators(input)}), {}};
}

QString textOf(const QJsonValue &value)
{
    return value.isUndefined() ? QString() : platform::jsonTextForm(value);
}

// The protected values under the names of the secrets they become.
QHash<QString, QString> protectedValues(const QJsonObject &config)
{
    QHash<QString, QString> values;
    for (const QString &name : {u"imap_password"_s, u"relay_key"_s, u"pylon_password"_s, u"ai_key_gemini"_s,
                               u"ai_key_openai"_s})
        values.insert(name, textOf(config.value(name)));
    values.insert(u"imap2_password"_s, textOf(config.value(u"mail2"_s).toObject().value(u"imap_password"_s)));
    const QJsonValue claude = config.value(u"ai_key_claude"_s);
    values.insert(u"ai_key_claude"_s, textOf(claude.isUndefined() ? config.value(u"ocr_api_key"_s) : claude));
    return values;
}

QJsonValue jsonOrUndefined(const std::optional<QJsonValue> &value)
{
    return value.value_or(QJsonValue(QJsonValue::Undefined));
}

} // namespace

QString oldDataDir()
{
    const QString roaming = qEnvironmentVariable("APPDATA");
    return roaming.isEmpty() ? QString() : roaming + u"\\Tallibo"_s;
}

std::optional<QJsonValue> readOldJson(const QString &dataDir, const QString &fileName)
{
    try {
        const std::optional<QByteArray> bytes = platform::io_files::read(locate(dataDir, fileName));
        if (!bytes)
            return std::nullopt;
        QJsonParseError error;
        // A bare value is JSON too: wrap it to let the parser take any.
        const QJsonDocument document = QJsonDocument::fromJson("[" + *bytes + "]", &error);
        if (error.error != QJsonParseError::NoError || document.array().size() != 1)
            return std::nullopt;
        return document.array().first();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> readOldFile(const QString &dataDir, const QString &path)
{
    try {
        return platform::io_files::read(locate(dataDir, path));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<QHash<QString, QString>> dpapiUnprotect(Desktop desktop, QHash<QString, QString> protectedValues)
{
    QJsonObject input;
    for (auto it = protectedValues.cbegin(); it != protectedValues.cend(); ++it) {
        if (!it.value().isEmpty())
            input.insert(it.key(), it.value());
    }
    QHash<QString, QString> clear;
    if (input.isEmpty())
        co_return clear;
    if (desktop.platform != DesktopPlatform::Windows)
        throw platform::ProcessStartError(u"Το άνοιγμα των κωδικών της παλιάς έκδοσης δεν είναι διαθέσιμο σε αυτό το σύστημα."_s);

    platform::ProcessResult result;
    try {
        // The values go through a file of the run's private folder, never the command line.
        const platform::ScriptFolder folder(u"tallibo_unprotect_"_s);
        const QString script = folder.write(u"unprotect.ps1"_s, unprotectScript);
        const QString inputPath = folder.write(
            u"protected.json"_s, QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact)));
        platform::ProcessCommand command = unprotectCommand(script, inputPath);
        const std::shared_ptr<platform::ProcessRunner> runner = desktop.runner;
        result = co_await runner->run(std::move(command));
    } catch (const platform::ProcessStartError &) {
        throw;
    } catch (const std::exception &failure) {
        qCWarning(lcOldVersion) << "the protected values could not be opened:" << failure.what();
        co_return clear;
    }
    const QJsonDocument answer = QJsonDocument::fromJson(result.output().toUtf8());
    const QJsonObject object = answer.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        clear.insert(it.key(), platform::jsonTextForm(it.value()));
    co_return clear;
}

QCoro::Task<std::optional<DesktopImport>> desktopImport(Desktop desktop, QString dataDir)
{
    if (desktop.platform != DesktopPlatform::Windows || dataDir.isEmpty())
        co_return std::nullopt;
    const std::optional<QJsonValue> config = readOldJson(dataDir, u"config.json"_s);
    if (!config || !config->isObject())
        co_return std::nullopt;

    DesktopImport record;
    record.config = config->toObject();
    const QHash<QString, QString> protectedSecrets = protectedValues(record.config);
    for (const ErpFile kind : erpFiles) {
        const QString path = textOf(record.config.value(erpName(kind) + u"_file"_s));
        if (path.isEmpty())
            continue;
        const QString located = locate(dataDir, path);
        const std::optional<QDateTime> modified = platform::io_files::modified(located);
        std::optional<QByteArray> bytes = readOldFile(dataDir, path);
        if (bytes)
            record.files.insert(kind, {path, *bytes, modified && modified->isValid() ? modified->toMSecsSinceEpoch() : 0});
    }
    record.logo = readOldFile(dataDir, u"branding\\logo.png"_s);
    record.learned = jsonOrUndefined(readOldJson(dataDir, u"learned.json"_s));
    record.senders = jsonOrUndefined(readOldJson(dataDir, u"customers_by_email.json"_s));
    record.secrets = co_await dpapiUnprotect(desktop, protectedSecrets);
    co_return record;
}

} // namespace order_intake
