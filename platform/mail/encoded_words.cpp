#include "platform/mail/encoded_words.h"

#include "platform/mail/transfer_encoding.h"
#include "platform/regex/ecma_regex.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The longest text of one encoded word: 75 characters less "=?UTF-8?B?" and "?=".
constexpr qsizetype maxWordBytes = 45;
constexpr qsizetype maxPlainLength = 66;
// No header value of a mail comes near this; a longer one is cut to it (at
// the last white space, so that no word is cut) before it is decoded, so
// that a crafted header costs little wherever it is read.
constexpr qsizetype maxDecodedText = 64 * 1024;

const QRegularExpression &encodedWord()
{
    static const QRegularExpression pattern = ecmaRegex(u"=\\?([^?\\s]+)\\?([bBqQ])\\?([^?\\s]*)\\?=");
    return pattern;
}

// The bytes of an encoded word's text; nullopt when it is malformed.
std::optional<QByteArray> wordBytes(QChar encoding, QStringView text)
{
    if (encoding == u'B') {
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        const QByteArray latin = text.toLatin1();
        if (!ascii || !isStrictBase64(latin))
            return std::nullopt;
        return fromBase64(latin);
    }
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; }))
        return std::nullopt;
    QString spaced = text.toString();
    spaced.replace(u'_', u' ');
    return fromQuotedPrintable(spaced.toLatin1());
}

// Bytes as UTF-8, or as Latin-1 when they are not UTF-8.
QString decodePlain(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

QString decodeEncodedWords(QStringView text, DecodeIssues *issues)
{
    if (text.size() > maxDecodedText) {
        text = text.first(maxDecodedText);
        const auto space = std::find_if(text.rbegin(), text.rend(), [](QChar c) { return c.isSpace(); });
        if (space != text.rend())
            text = text.first(text.rend() - space - 1);
    }
    if (!text.contains(u"=?"))
        return text.toString();
    QString out;
    QByteArray buffer;
    std::optional<QString> pending;
    auto flush = [&] {
        if (pending)
            out += decodeText(buffer, *pending, issues);
        buffer.clear();
        pending.reset();
    };
    qsizetype last = 0;
    const QString subject = text.toString();
    auto it = encodedWord().globalMatch(subject);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString charset = match.captured(1);
        if (const qsizetype star = charset.indexOf(u'*'); star >= 0)
            charset.truncate(star); // a language suffix
        const std::optional<QByteArray> bytes = wordBytes(match.captured(2).toUpper().front(), match.capturedView(3));
        if (!bytes) {
            // Kept as written: it becomes part of the text before the next word.
            if (issues)
                issues->append({DecodeIssue::Kind::Malformed, {}});
            continue;
        }
        const QStringView gap = text.sliced(last, match.capturedStart() - last);
        if (!pending || !gap.trimmed().isEmpty()) {
            flush();
            out += gap;
        }
        if (pending && pending->toLower() != charset.toLower())
            flush();
        pending = charset;
        buffer += *bytes;
        last = match.capturedEnd();
    }
    flush();
    out += text.sliced(last);
    return out;
}

QString decodeEncodedWords(QByteArrayView raw)
{
    return decodeEncodedWords(decodePlain(raw));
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
