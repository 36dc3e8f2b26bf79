#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace platform {

struct MailAttachment
{
    QString fileName;
    QByteArray mediaType; // "application/pdf"
    QByteArray content;
};

struct OutgoingMail
{
    QString from; // address only, no display name
    QString to;   // address only, no display name
    QString subject;
    QString text;
    QList<MailAttachment> attachments;
};

// The message as multipart/mixed (8bit): Date, Message-ID and MIME-Version
// beside From, To and an RFC 2047 Subject; the text as a UTF-8 text/plain
// part; each attachment base64-encoded, its file name in RFC 2231 form when
// it is not plain ASCII. Lines end in CRLF. Throws MailAddressError for an
// address that is not one.
QByteArray buildMimeMessage(const OutgoingMail &mail, const QDateTime &date);

} // namespace platform
