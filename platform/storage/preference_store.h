#pragma once

#include <QString>

#include <optional>

namespace platform {

// The per-user key-value store of preference documents: one text per key, each
// in its own file of the folder, replaced atomically. Any key maps to a file
// name of its own inside the folder.
class PreferenceStore
{
public:
    explicit PreferenceStore(QString folder);

    // The stored text, or nothing when the key has none. Throws io_files::FileError.
    std::optional<QString> value(const QString &key) const;
    // Throws io_files::FileError; the old text stays when the write fails.
    void setValue(const QString &key, const QString &text);
    // Removing a key without text is no error. Throws io_files::FileError.
    void remove(const QString &key);

private:
    QString path(const QString &key) const;

    QString m_folder;
};

} // namespace platform
