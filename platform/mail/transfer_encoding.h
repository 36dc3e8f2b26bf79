#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Content transfer encodings of mail (RFC 2045).
namespace platform {

// Base64 (standard or URL-safe alphabet); every other character, padding
// included, is passed over, and bits left over at the end are dropped.
QByteArray fromBase64(QByteArrayView text);

// Whether the text, once "=" are added to make its length a multiple of four,
// is valid base64: alphabet characters only, padding only at the end.
bool isStrictBase64(QByteArrayView text);

// Quoted-printable: soft line breaks ("=" before LF or CR LF) are removed,
// then "=" and two hexadecimal digits become that byte; any other byte,
// a lone "=" included, is copied.
QByteArray fromQuotedPrintable(QByteArrayView text);

} // namespace platform
