#include "platform/mail/charset.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// ISO-8859-16 (Latin-10) above 0x9F; ICU has no converter for it.
constexpr std::array<char16_t, 96> latin10High = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7,
    0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
    0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C,
    0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

bool isLatin10(const QString &name)
{
    return name == "iso-8859-16"_L1 || name == "iso8859-16"_L1 || name == "iso_8859-16"_L1
        || name == "iso_8859-16:2001"_L1 || name == "latin10"_L1 || name == "l10"_L1
        || name == "iso-ir-226"_L1;
}

QString decodeLatin10(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = b < 0xA0 ? char16_t(b) : latin10High[b - 0xA0];
    }
    return text;
}

// A name the converter library may be given: letters, digits and . _ : + -
// only. It reads others as file paths ("/", "\\", "..") or options (",").
bool isPlainCharsetName(const QString &name)
{
    return name.size() <= 64 && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u':'
            || c == u'+' || c == u'-';
    });
}

} // namespace

std::optional<QString> decodeCharset(QByteArrayView bytes, QStringView charset)
{
    const QString name = charset.trimmed().toString().toLower();
    if (isLatin10(name))
        return decodeLatin10(bytes);
    if (name.isEmpty() || !isPlainCharsetName(name))
        return std::nullopt;
    QStringDecoder decoder(name.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    return decoder.decode(bytes);
}

QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString decodeText(QByteArrayView bytes, const QString &charset, DecodeIssues *issues)
{
    const QString name = charset.toLower();
    if (name == "utf-8"_L1 || name == "utf8"_L1 || name == "us-ascii"_L1)
        return decodeUtf8(bytes);
    if (const std::optional<QString> text = decodeCharset(bytes, name))
        return *text;
    if (issues)
        issues->append({DecodeIssue::Kind::UnknownCharset, charset});
    return decodeUtf8(bytes);
}

} // namespace platform
