#pragma once

#include <QByteArrayView>

namespace platform {

// Whether the 64-byte Ed25519 signature of the message verifies with the raw
// 32-byte public key; false for a key or signature of another size.
bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

} // namespace platform
