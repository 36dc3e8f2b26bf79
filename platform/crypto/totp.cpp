#include "platform/crypto/totp.h"

#include <QMessageAuthenticationCode>
#include <QtEndian>

namespace platform {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

} // namespace

QString base32(const QByteArray &bytes)
{
    QString text;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            text += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    if (bits > 0)
        text += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return text;
}

QByteArray fromBase32(const QString &text)
{
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const int value = QByteArrayView(alphabet).indexOf(char(c.toUpper().toLatin1()));
        if (value < 0)
            continue;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bytes += char((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    return bytes;
}

QString totpCode(const QByteArray &key, qint64 unixSeconds, int digits)
{
    QByteArray counter(8, '\0');
    qToBigEndian(quint64(unixSeconds / 30), counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    const int offset = mac.back() & 0x0F;
    const quint32 binary = qFromBigEndian<quint32>(mac.constData() + offset) & 0x7FFFFFFF;
    quint32 modulo = 1;
    for (int i = 0; i < digits; ++i)
        modulo *= 10;
    return QString::number(binary % modulo).rightJustified(digits, QLatin1Char('0'));
}

bool totpCodeIsValid(const QByteArray &key, const QString &code, qint64 unixSeconds)
{
    for (const qint64 drift : {-30, 0, 30}) {
        if (totpCode(key, unixSeconds + drift) == code)
            return true;
    }
    return false;
}

} // namespace platform
