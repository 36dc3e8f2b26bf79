#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Character sets of mail text.
namespace platform {

// The text of bytes written in a MIME character set, named as IANA or ICU name
// it (case-insensitive: "iso-8859-7", "windows-1253", "koi8-r", "gb18030", ...);
// nullopt when the set is unknown.
std::optional<QString> decodeCharset(QByteArrayView bytes, QStringView charset);

// UTF-8 with every malformed sequence as U+FFFD; a leading byte-order mark
// stays in the text as U+FEFF.
QString decodeUtf8(QByteArrayView bytes);

} // namespace platform
