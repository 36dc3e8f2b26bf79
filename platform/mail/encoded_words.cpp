#include "platform/mail/encoded_words.h"

#include <QList>
#include <QStringDecoder>

#include <optional>
#include <utility>

namespace platform {
namespace {

// The longest text of one encoded word: 75 characters less "=?UTF-8?B?" and "?=".
constexpr qsizetype maxWordBytes = 45;
constexpr qsizetype maxPlainLength = 66;

struct EncodedWord
{
    qsizetype start = 0;
    qsizetype end = 0;
    QByteArray charset; // lower case, without an RFC 2231 language
    QByteArray bytes;
};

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

QByteArray decodeQ(QByteArrayView text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

bool isWordChar(char c)
{
    return c > ' ' && c < 0x7F && c != '?';
}

// The encoded word that starts at `start`, if one does.
std::optional<EncodedWord> wordAt(QByteArrayView raw, qsizetype start)
{
    if (!raw.sliced(start).startsWith("=?"))
        return std::nullopt;
    qsizetype pos = start + 2;
    const qsizetype charsetStart = pos;
    while (pos < raw.size() && isWordChar(raw[pos]))
        ++pos;
    if (pos == charsetStart || pos + 3 > raw.size() || raw[pos] != '?' || raw[pos + 2] != '?')
        return std::nullopt;
    const char encoding = static_cast<char>(raw[pos + 1] & ~0x20);
    if (encoding != 'B' && encoding != 'Q')
        return std::nullopt;
    QByteArray charset = raw.sliced(charsetStart, pos - charsetStart).toByteArray().toLower();
    pos += 3;
    const qsizetype textStart = pos;
    while (pos < raw.size() && isWordChar(raw[pos]))
        ++pos;
    if (pos + 1 >= raw.size() || raw[pos] != '?' || raw[pos + 1] != '=')
        return std::nullopt;
    const QByteArrayView text = raw.sliced(textStart, pos - textStart);
    EncodedWord word;
    word.start = start;
    word.end = pos + 2;
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset.truncate(star);
    word.charset = charset;
    if (encoding == 'Q') {
        word.bytes = decodeQ(text);
    } else {
        QByteArray padded = text.toByteArray();
        while (padded.size() % 4 != 0)
            padded += '=';
        // Decoded in place.
        auto decoded = QByteArray::fromBase64Encoding(std::move(padded), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        word.bytes = std::move(decoded.decoded);
    }
    return word;
}

QString decodeCharset(const QByteArray &bytes, const QByteArray &charset)
{
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QString decodePlain(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

bool isBlank(QByteArrayView text)
{
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

} // namespace

QString decodeEncodedWords(QByteArrayView raw)
{
    QString out;
    QByteArray pending;
    QByteArray pendingCharset;
    const auto flush = [&] {
        if (!pendingCharset.isEmpty())
            out += decodeCharset(pending, pendingCharset);
        pending.clear();
        pendingCharset.clear();
    };
    qsizetype gapStart = 0;
    qsizetype pos = raw.indexOf("=?");
    while (pos >= 0) {
        const auto word = wordAt(raw, pos);
        if (!word) {
            pos = raw.indexOf("=?", pos + 1);
            continue;
        }
        const QByteArrayView gap = raw.sliced(gapStart, word->start - gapStart);
        if (pendingCharset.isEmpty() || !isBlank(gap)) {
            flush();
            out += decodePlain(gap);
        }
        if (pendingCharset != word->charset)
            flush();
        pendingCharset = word->charset;
        pending += word->bytes;
        gapStart = word->end;
        pos = raw.indexOf("=?", word->end);
    }
    flush();
    out += decodePlain(raw.sliced(gapStart));
    return out;
}

QByteArray encodeUnstructuredHeader(const QString &text)
{
    QString clean = text;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    bool plain = clean.size() <= maxPlainLength && !clean.contains(u"=?");
    for (const QChar c : clean)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain)
        return clean.toLatin1();

    QByteArray out;
    QByteArray chunk;
    const auto closeWord = [&] {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    const QList<uint> codePoints = clean.toUcs4();
    for (const uint codePoint : codePoints) {
        const char32_t c = codePoint;
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        if (chunk.size() + bytes.size() > maxWordBytes)
            closeWord();
        chunk += bytes;
    }
    if (!chunk.isEmpty() || out.isEmpty())
        closeWord();
    return out;
}

} // namespace platform
