#include "platform/storage/preference_store.h"

#include "platform/storage/io_files.h"

#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

PreferenceStore::PreferenceStore(QString folder)
    : m_folder(std::move(folder))
{
}

std::optional<QString> PreferenceStore::value(const QString &key) const
{
    const auto bytes = io_files::read(path(key));
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void PreferenceStore::setValue(const QString &key, const QString &text)
{
    io_files::write(path(key), text.toUtf8());
}

void PreferenceStore::remove(const QString &key)
{
    io_files::write(path(key), std::nullopt);
}

QString PreferenceStore::path(const QString &key) const
{
    // Percent-encoding leaves letters, digits, "-" and "_": no separators, no
    // dots, no ":" (a stream name on Windows), and distinct keys stay distinct.
    const QByteArray encoded = QUrl::toPercentEncoding(key, {}, ".~");
    return m_folder + u'/' + QString::fromLatin1(encoded) + u".json"_s;
}

} // namespace platform
