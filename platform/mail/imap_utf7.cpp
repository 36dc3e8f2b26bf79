#include "platform/mail/imap_utf7.h"

#include <optional>

namespace platform {
namespace {

bool isDirect(char16_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

void appendShifted(QByteArray &out, const QByteArray &utf16be)
{
    QByteArray base64 = utf16be.toBase64(QByteArray::OmitTrailingEquals);
    base64.replace('/', ',');
    out += '&' + base64 + '-';
}

// The text of one "&...-" run, or nothing when it is not valid modified base64.
std::optional<QString> decodeShifted(QByteArrayView base64)
{
    QByteArray standard = base64.toByteArray();
    if (standard.contains('/') || standard.contains('='))
        return std::nullopt;
    standard.replace(',', '/');
    const auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 2 != 0)
        return std::nullopt;
    QString text;
    text.reserve(decoded.decoded.size() / 2);
    for (qsizetype i = 0; i < decoded.decoded.size(); i += 2) {
        const auto high = static_cast<uchar>(decoded.decoded[i]);
        const auto low = static_cast<uchar>(decoded.decoded[i + 1]);
        text += QChar(static_cast<char16_t>(high << 8 | low));
    }
    return text;
}

} // namespace

QByteArray encodeMailboxName(const QString &name)
{
    QByteArray out;
    QByteArray pending;
    for (const QChar c : name) {
        if (isDirect(c.unicode())) {
            if (!pending.isEmpty()) {
                appendShifted(out, pending);
                pending.clear();
            }
            out += c == u'&' ? QByteArray("&-") : QByteArray(1, static_cast<char>(c.unicode()));
        } else {
            pending += static_cast<char>(c.unicode() >> 8);
            pending += static_cast<char>(c.unicode() & 0xFF);
        }
    }
    if (!pending.isEmpty())
        appendShifted(out, pending);
    return out;
}

QString decodeMailboxName(QByteArrayView encoded)
{
    QString out;
    QByteArray plain; // bytes copied as they are, decoded as UTF-8 in one go
    const auto flushPlain = [&] {
        out += QString::fromUtf8(plain);
        plain.clear();
    };
    qsizetype i = 0;
    while (i < encoded.size()) {
        const char c = encoded[i];
        const qsizetype end = c == '&' ? encoded.indexOf('-', i + 1) : -1;
        if (end < 0) {
            plain += c;
            ++i;
            continue;
        }
        if (end == i + 1) {
            plain += '&';
        } else if (const auto text = decodeShifted(encoded.sliced(i + 1, end - i - 1))) {
            flushPlain();
            out += *text;
        } else {
            plain += encoded.sliced(i, end - i + 1);
        }
        i = end + 1;
    }
    flushPlain();
    return out;
}

} // namespace platform
