#pragma once

#include <QByteArray>
#include <QString>

namespace backend {

// Base32 (RFC 4648, no padding), the form authenticator apps read a key in.
QString base32(const QByteArray &bytes);
QByteArray fromBase32(const QString &text);

// Whether a 6-digit TOTP code (SHA-1, 30 s steps) of the key is good now,
// one step either side allowed for clock drift.
bool totpCodeIsValid(const QByteArray &key, const QString &code, qint64 unixTime);

} // namespace backend
