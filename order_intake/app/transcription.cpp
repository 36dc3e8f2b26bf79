#include "order_intake/app/transcription.h"

#include "order_intake/app/local_server_starter.h"
#include "platform/storage/io_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcAiLog, "tessaro.order_intake.ai_log")

constexpr qsizetype loggedCharacters = 3000;

// The entries of the log file (none for a missing file or one that is not a
// JSON array of objects), or nothing when the file cannot be read at all.
std::optional<QList<QJsonObject>> storedEntries(const QString &path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = platform::io_files::read(path);
    } catch (const std::exception &failure) {
        qCWarning(lcAiLog) << "the AI log cannot be read:" << failure.what();
        return std::nullopt;
    }
    if (!bytes)
        return QList<QJsonObject>();
    QList<QJsonObject> entries;
    const QJsonArray array = QJsonDocument::fromJson(*bytes).array();
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return QList<QJsonObject>();
        entries.append(value.toObject());
    }
    return entries;
}

} // namespace

TranscriptionRoute transcriptionRoute(const Settings &settings, bool desktop)
{
    if (settings.aiProvider == u"local"_s)
        return TranscriptionRoute::Local;
    if (settings.aiLocalOnly)
        return TranscriptionRoute::Blocked;
    if (desktop && settings.aiLocalFirst)
        return TranscriptionRoute::LocalThenCloud;
    return TranscriptionRoute::Cloud;
}

platform::ai::LocalAi localAi(const QUrl &address)
{
    platform::ai::LocalAiOptions options;
    options.address = address;
    options.start = localServerStarter();
    return platform::ai::LocalAi(std::move(options));
}

QString aiKeySecret(const QString &provider)
{
    return u"ai_key_"_s + provider;
}

QString aiLogFileName()
{
    return u"ai_log.json"_s;
}

QString pictureLogKind(bool isPdf)
{
    return isPdf ? u"ανάγνωση PDF"_s : u"ανάγνωση φωτογραφίας"_s;
}

QString pictureLogText(bool isPdf, qsizetype bytes)
{
    const QString what = isPdf ? u"Αρχείο PDF"_s : u"Φωτογραφία (χωρίς στοιχεία τοποθεσίας/συσκευής)"_s;
    const auto kilobytes = static_cast<qint64>(std::lround(static_cast<double>(bytes) / 1024.0));
    return what + u", "_s + QString::number(kilobytes) + u" KB"_s;
}

QJsonObject aiLogEntry(const QString &provider, const QString &kind, const QString &text, const QDateTime &time)
{
    const QString shown = text.size() > loggedCharacters ? QString(text.left(loggedCharacters) + u'…') : text;
    return QJsonObject{
        {u"t"_s, time.toLocalTime().toString(Qt::ISODateWithMs)},
        {u"p"_s, provider},
        {u"k"_s, kind},
        {u"n"_s, text.size()},
        {u"x"_s, shown},
    };
}

QList<QJsonObject> readAiLog(const QString &path)
{
    return storedEntries(path).value_or(QList<QJsonObject>());
}

void appendAiLog(const QString &path, const QJsonObject &entry)
{
    std::optional<QList<QJsonObject>> stored = storedEntries(path);
    // A file that is there but cannot be read is kept rather than replaced.
    if (!stored)
        return;
    QList<QJsonObject> entries = std::move(*stored);
    entries.append(entry);
    if (entries.size() > aiLogLimit)
        entries.remove(0, entries.size() - aiLogLimit);
    QJsonArray array;
    for (const QJsonObject &kept : std::as_const(entries))
        array.append(kept);
    try {
        platform::io_files::write(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
    } catch (const std::exception &failure) {
        // Logging never makes a request fail.
        qCWarning(lcAiLog) << "the AI log cannot be written:" << failure.what();
    }
}

} // namespace order_intake
