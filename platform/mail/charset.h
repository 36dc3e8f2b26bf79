#pragma once

#include <QByteArrayView>
#include <QList>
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

// What a header or parameter decoder could read only in part, in the order met.
struct DecodeIssue
{
    enum class Kind { Malformed, UnknownCharset };
    Kind kind = Kind::Malformed;
    QString charset; // the unknown set, as written

    bool operator==(const DecodeIssue &) const = default;
};
using DecodeIssues = QList<DecodeIssue>;

// Bytes in a named character set as text; "utf-8", "utf8" and "us-ascii" are
// read as UTF-8, and so is an unknown set, which is added to the issues.
QString decodeText(QByteArrayView bytes, const QString &charset, DecodeIssues *issues = nullptr);

} // namespace platform
