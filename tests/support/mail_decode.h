#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace test_support {

// The message as Python's email package reads it (tests/support/mail_decode.py):
// an independent MIME parser to check what our code builds.
QJsonObject decodeMail(const QByteArray &raw);

} // namespace test_support
