#pragma once

#include <QString>

// Proof Key for Code Exchange (RFC 7636) and the state of a sign-in through
// the browser.
namespace platform {

// A code verifier of `length` characters (kept within 43 to 128), each drawn
// by the secure random generator from the unreserved characters A-Z, a-z,
// 0-9, "-", ".", "_", "~".
QString newCodeVerifier(int length = 64);

// The S256 challenge of a verifier: base64url of its SHA-256, without "=".
QString codeChallenge(const QString &verifier);

// A sign-in's state value: base64url of `bytes` bytes of the secure random
// generator, without "=".
QString newState(int bytes);

} // namespace platform
