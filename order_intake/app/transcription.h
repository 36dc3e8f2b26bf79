#pragma once

#include "order_intake/app/settings.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ai/local_ai.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

// Photo transcription with AI: which service reads a picture, where the
// services are, and the AI log of what was sent to a cloud provider.
namespace order_intake {

// How a photo or PDF is transcribed under the AI settings.
enum class TranscriptionRoute {
    Local,          // the local model server only
    Blocked,        // a cloud provider, which the company forbids
    LocalThenCloud, // the local model first, the cloud when it reads no line
    Cloud,
};

// The route for the settings; the local-first attempt only on the Windows desktop.
TranscriptionRoute transcriptionRoute(const Settings &settings, bool desktop);

// Where the AI services are reached.
struct AiAddresses
{
    platform::ai::CloudEndpoints cloud;
    QUrl local = platform::ai::LocalAiOptions().address;
};

// The local model server client at the address, started on demand through
// the process-wide starter (localServerStarter) as it is now.
platform::ai::LocalAi localAi(const QUrl &address = platform::ai::LocalAiOptions().address);

// The secret that keeps a provider's AI key: "ai_key_" and the provider id.
QString aiKeySecret(const QString &provider);

// The AI log's file in the account's files folder.
QString aiLogFileName();
// Entries the AI log keeps; the oldest go first.
inline constexpr qsizetype aiLogLimit = 300;

// What the log says of a picture sent for transcription (the picture
// itself is never logged): the kind, and the text with its size.
QString pictureLogKind(bool isPdf);
QString pictureLogText(bool isPdf, qsizetype bytes);

// One log entry: time "t" (local, ISO 8601 without zone), provider "p",
// kind "k", the text's length "n" and the text "x" (its first 3000
// characters and "…" when longer).
QJsonObject aiLogEntry(const QString &provider, const QString &kind, const QString &text, const QDateTime &time);

// The entries of the log file, oldest first; empty when the file is missing
// or not a JSON array of objects.
QList<QJsonObject> readAiLog(const QString &path);

// Adds the entry to the log file, keeping the newest aiLogLimit; never fails.
// A file that exists but cannot be read is left as it is. Reads and rewrites
// the whole file without pausing in between, so appends on the UI thread
// never overlap and lose no entry.
void appendAiLog(const QString &path, const QJsonObject &entry);

} // namespace order_intake
