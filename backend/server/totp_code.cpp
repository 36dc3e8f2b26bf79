/*
 * Checks time-based one-time codes and converts their keys to and from base32 text.
 * totpCodeIsValid turns the time into a step counter and compares the given code with the one hotp
 * derives for that step and its neighbours.
 */
#include "backend/server/totp_code.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QtEndian>

namespace backend {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

QString hotp(const QByteArray &key, quint64 counter)
{
    QByteArray message(8, '\0');
    qToBigEndian(counter, message.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    // The last byte's low four bits choose where to read: at most 15, so the four bytes end at
    // index 18 of the 20.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    const quint32 binary = (quint32(quint8(mac[offset]) & 0x7f) << 24) | (quint32(quint8(mac[offset + 1])) << 16)
                           | (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    // Padding keeps leading zeros: 1234 becomes 001234.
    return QString::number(binary % 1000000).rightJustified(6, u'0');
}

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
    // Leftover bits are filled with zeros on the right: the byte 0xFF gives 7 (31), then 111
    // becomes 11100 (28), so the text is 74.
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
        // The length 32 leaves out the terminating zero. Spaces, dashes and other foreign
        // characters are skipped, and lower case is accepted.
        const char *found = std::char_traits<char>::find(alphabet, 32, char(c.toUpper().toLatin1()));
        if (!found)
            continue;
        buffer = (buffer << 5) | quint32(found - alphabet);
        bits += 5;
        if (bits >= 8) {
            bytes += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return bytes;
}

bool totpCodeIsValid(const QByteArray &key, const QString &code, qint64 unixTime)
{
    const quint64 step = quint64(unixTime / 30);
    // At time 59 the step is 1, so the codes of steps 0, 1 and 2 match.
    for (const quint64 counter : {step - 1, step, step + 1}) {
        if (hotp(key, counter) == code)
            return true;
    }
    return false;
}

} // namespace backend
