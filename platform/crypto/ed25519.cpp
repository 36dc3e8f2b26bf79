#include "platform/crypto/ed25519.h"

#include "platform/crypto/crypto_bytes.h"

#include <openssl/evp.h>

#include <memory>

namespace platform {

bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), size_t(publicKey.size())),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> verifier(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return key && verifier && EVP_DigestVerifyInit(verifier.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(verifier.get(), bytesOf(signature), size_t(signature.size()), bytesOf(message),
                            size_t(message.size()))
        == 1;
}

} // namespace platform
