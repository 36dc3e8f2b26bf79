#pragma once

#include <QByteArrayView>

namespace order_intake {

// The bytes as OpenSSL's functions take them.
inline const unsigned char *bytesOf(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char *>(data.data());
}

} // namespace order_intake
