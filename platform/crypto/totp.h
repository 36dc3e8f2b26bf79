#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// RFC 4648 base32 without padding, the form authenticator apps take keys in.
QString base32(const QByteArray &bytes);
QByteArray fromBase32(const QString &text);

// The time-based one-time code of RFC 6238 (HMAC-SHA1, steps of 30 s from the
// epoch) for the key at the moment given in seconds since the epoch.
QString totpCode(const QByteArray &key, qint64 unixSeconds, int digits = 6);

// Whether a 6-digit code is the key's at that moment, one step either side
// allowed for clock drift.
bool totpCodeIsValid(const QByteArray &key, const QString &code, qint64 unixSeconds);

} // namespace platform
