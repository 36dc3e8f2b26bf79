#include "order_intake/app/state.h"

#include "order_intake/app/desktop_import.h"
#include "order_intake/app/images.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>

#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcImport, "tessaro.order_intake.desktop_import")

// The id list document of the old list, when it is a list.
std::optional<QJsonObject> idsDocument(const QJsonValue &oldList)
{
    if (!oldList.isArray())
        return std::nullopt;
    QJsonObject document;
    document.insert(u"ids"_s, oldList.toArray());
    return document;
}

} // namespace

QCoro::Task<> AppState::importDesktop(DesktopImport record)
{
    // Fails here, before anything is written, on a configuration it cannot take.
    Settings imported = settingsFromOldConfig(record.config);
    const platform::LifetimeGuard alive(this);

    // A secret that cannot be stored ends the import: the next start tries again.
    for (auto it = record.secrets.cbegin(); it != record.secrets.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        const QString name = it.key();
        const std::optional<QString> secret = it.value();
        if (!co_await alive(storage.setSecretOrThrow(name, secret)))
            co_return;
    }

    QList<std::pair<QString, QJsonObject>> documents;
    if (record.learned.isObject())
        documents.append({u"learned"_s, record.learned.toObject()});
    if (record.senders.isObject())
        documents.append({u"senders"_s, record.senders.toObject()});
    if (const std::optional<QJsonObject> sentIds = idsDocument(record.config.value(u"exported"_s)))
        documents.append({u"sent"_s, *sentIds});
    if (const std::optional<QJsonObject> readIds = idsDocument(record.config.value(u"read_ids"_s)))
        documents.append({u"read"_s, *readIds});
    for (const auto &[key, document] : std::as_const(documents)) {
        if (!co_await alive(storage.writeJson(key, document)))
            co_return;
    }

    if (record.logo) {
        try {
            const std::optional<QByteArray> prepared = co_await alive(images::prepareLogo(*record.logo));
            if (!prepared || !co_await alive(storage.writeLogo(*prepared)))
                co_return;
        } catch (const std::exception &failure) {
            // A logo that is no picture is left behind like a missing one.
            qCInfo(lcImport) << "the old logo was not taken:" << failure.what();
            if (!alive)
                co_return;
        }
    }

    settings = imported;
    if (!co_await alive(writeSettings()))
        co_return;

    for (const ErpFile kind : erpFiles) {
        const auto file = record.files.constFind(kind);
        if (file == record.files.cend())
            continue;
        try {
            if (!co_await alive(importSourceFile(kind, file->path, file->bytes, file->modifiedMs)))
                co_return;
        } catch (const std::exception &failure) {
            qCInfo(lcImport) << "the old" << erpName(kind) << "workbook was not taken:" << failure.what();
            if (!alive)
                co_return;
        }
    }
    if (!co_await alive(writeSettings()))
        co_return;

    QJsonObject marker;
    marker.insert(u"from"_s, u"Tallibo"_s);
    marker.insert(u"at"_s, QDateTime::currentDateTime().toString(Qt::ISODate));
    co_await storage.writeJson(u"migrated"_s, marker);
}

} // namespace order_intake
