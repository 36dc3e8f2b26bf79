#include "platform/mail/transfer_encoding.h"

#include <array>

namespace platform {
namespace {

// The value of each base64 character, -1 for every other byte.
constexpr std::array<signed char, 256> base64Values = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = static_cast<signed char>(i);
        values['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<signed char>(52 + i);
    values['+'] = values['-'] = 62;
    values['/'] = values['_'] = 63;
    return values;
}();

int base64Value(char c)
{
    return base64Values[static_cast<unsigned char>(c)];
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray fromBase64(QByteArrayView text)
{
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char *o = out.data();
    const char *p = text.data();
    const char *const end = p + text.size();
    quint32 bits = 0;
    int bitCount = 0;
    while (p < end) {
        // Whole groups of four go at once; line breaks and other bytes one by one.
        if (bitCount == 0 && end - p >= 4) {
            const int a = base64Value(p[0]), b = base64Value(p[1]), c = base64Value(p[2]),
                      d = base64Value(p[3]);
            if ((a | b | c | d) >= 0) {
                const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
                *o++ = static_cast<char>(group >> 16);
                *o++ = static_cast<char>(group >> 8);
                *o++ = static_cast<char>(group);
                p += 4;
                continue;
            }
        }
        const int value = base64Value(*p++);
        if (value < 0)
            continue;
        bits = bits << 6 | quint32(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            *o++ = static_cast<char>(bits >> bitCount);
            bits &= (1u << bitCount) - 1;
        }
    }
    out.truncate(o - out.constData());
    return out;
}

bool isStrictBase64(QByteArrayView text)
{
    if (text.size() % 4 == 1)
        return false;
    const qsizetype padded = (text.size() + 3) / 4 * 4;
    qsizetype dataEnd = text.size();
    while (dataEnd > 0 && text[dataEnd - 1] == '=')
        --dataEnd;
    if (padded - dataEnd > 2)
        return false;
    for (qsizetype i = 0; i < dataEnd; ++i) {
        if (base64Value(text[i]) < 0)
            return false;
    }
    return true;
}

QByteArray fromQuotedPrintable(QByteArrayView text)
{
    QByteArray joined(text.size(), Qt::Uninitialized);
    char *j = joined.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
                continue;
            }
            if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
                i += 2;
                continue;
            }
        }
        *j++ = text[i];
    }
    const qsizetype size = j - joined.constData();
    const char *in = joined.constData();

    QByteArray out(size, Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = in[i];
        if (c == '=' && i + 2 < size) {
            const int high = hexValue(in[i + 1]), low = hexValue(in[i + 2]);
            if (high >= 0 && low >= 0) {
                *o++ = static_cast<char>(high << 4 | low);
                i += 2;
                continue;
            }
        }
        *o++ = c;
    }
    out.truncate(o - out.constData());
    return out;
}

} // namespace platform
