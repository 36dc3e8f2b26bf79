#pragma once

#include "platform/mail/charset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// Decodes the RFC 2047 encoded words of a header value. White space between
// two encoded words is dropped; adjacent words in one character set are
// decoded together, so a character split between them comes out whole. A
// malformed word stays as written; it and unknown sets are added to the issues.
// Only the first 64 Ki characters of the value are read.
QString decodeEncodedWords(QStringView text, DecodeIssues *issues = nullptr);

// The same for a raw header value, whose bytes are read as UTF-8 (Latin-1 when
// they are not UTF-8).
QString decodeEncodedWords(QByteArrayView raw);

// An unstructured header value (Subject) ready to write: short printable
// ASCII as it is, anything else as UTF-8 "B" encoded words folded onto
// continuation lines. Line breaks in the text become spaces.
QByteArray encodeUnstructuredHeader(const QString &text);

} // namespace platform
