#pragma once

#include <QByteArrayView>

namespace platform {

// The bytes as OpenSSL's functions take them.
inline const unsigned char *bytesOf(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char *>(data.data());
}

} // namespace platform
