#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Mailbox names in IMAP's modified UTF-7 (RFC 3501, 5.1.3).
QByteArray encodeMailboxName(const QString &name);
// Decodes a name as a server lists it. A run that is not valid modified
// base64 stays as it came; bytes outside ASCII are read as UTF-8.
QString decodeMailboxName(QByteArrayView encoded);

} // namespace platform
