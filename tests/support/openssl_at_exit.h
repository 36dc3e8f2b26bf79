#pragma once

#include <openssl/crypto.h>

namespace test_support {

// OpenSSL's clean-up at exit races with the per-thread clean-up of a thread
// pool thread that used OpenSSL and is just ending (QThread::wait returns
// before a thread's destructors have run); LeakSanitizer then reports
// OpenSSL's own objects. A test whose work runs OpenSSL on the thread pool
// calls this from its static initMain(), before OpenSSL is used, and leaves
// OpenSSL's memory to the end of the process.
inline void keepOpenSslUntilExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace test_support
