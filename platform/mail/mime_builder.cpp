#include "platform/mail/mime_builder.h"

#include "platform/mail/encoded_words.h"
#include "platform/mail/mail_address.h"
#include "platform/mail/mail_date.h"

#include <QRandomGenerator>

namespace platform {
namespace {

constexpr qsizetype base64LineLength = 76;
constexpr qsizetype maxQuotedParameter = 60;

// 32 random hexadecimal digits.
QByteArray randomToken()
{
    QByteArray token;
    for (int i = 0; i < 4; ++i)
        token += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return token;
}

// A parameter as name="value", or name*=utf-8''percent-encoded (RFC 2231).
QByteArray parameter(const QByteArray &name, const QString &value)
{
    bool plain = value.size() <= maxQuotedParameter;
    for (const QChar c : value)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'"' && c != u'\\';
    if (plain)
        return name + "=\"" + value.toLatin1() + '"';
    return name + "*=utf-8''" + value.toUtf8().toPercentEncoding("!#$&+^`{|}~");
}

// Text with every line break as CRLF.
QByteArray crlfText(const QString &text)
{
    QByteArray out;
    const QList<QByteArray> lines = text.toUtf8().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        out += line;
        if (i + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray base64Lines(const QByteArray &content)
{
    const QByteArray encoded = content.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / base64LineLength * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += base64LineLength)
        out += encoded.mid(i, base64LineLength) + "\r\n";
    return out;
}

} // namespace

QByteArray buildMimeMessage(const OutgoingMail &mail, const QDateTime &date)
{
    const QByteArray from = checkedMailAddress(mail.from);
    const QByteArray to = checkedMailAddress(mail.to);
    const qsizetype at = from.lastIndexOf('@');
    const QByteArray domain = at >= 0 ? from.mid(at + 1) : QByteArray("localhost");
    const QByteArray boundary = "=_" + randomToken();

    QByteArray message = "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + encodeUnstructuredHeader(mail.subject)
                         + "\r\nDate: " + formatMailDate(date) + "\r\nMessage-ID: <" + randomToken() + '@' + domain
                         + ">\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary
                         + "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    message += "--" + boundary
               + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
               + crlfText(mail.text) + "\r\n";
    for (const MailAttachment &attachment : mail.attachments) {
        message += "--" + boundary + "\r\nContent-Type: " + attachment.mediaType + "; "
                   + parameter("name", attachment.fileName)
                   + "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
                   + parameter("filename", attachment.fileName) + "\r\n\r\n" + base64Lines(attachment.content);
    }
    message += "--" + boundary + "--\r\n";
    return message;
}

} // namespace platform
