#pragma once

#include "platform/mail/imap_response.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace platform {

struct ImapAddress
{
    QString name;    // personal name, RFC 2047 words decoded; empty when none
    QString mailbox; // the part before "@"
    QString host;    // the part after "@"

    // "mailbox@host", or the mailbox alone when there is no host.
    QString address() const;
};

struct ImapEnvelope
{
    QDateTime date;  // the Date header as UTC; invalid when missing or unreadable
    QString subject; // RFC 2047 words decoded; empty when none
    QList<ImapAddress> from;
    QList<ImapAddress> sender;
    QList<ImapAddress> replyTo;
    QList<ImapAddress> to;
    QList<ImapAddress> cc;
    QList<ImapAddress> bcc;
    QByteArray inReplyTo;
    QByteArray messageId;
};

// One node of a BODYSTRUCTURE. Types, subtypes, parameter names and the
// disposition are lower case.
struct ImapBodyPart
{
    QByteArray type;
    QByteArray subtype;
    QMap<QByteArray, QByteArray> parameters;
    QByteArray id;
    QByteArray description;
    QByteArray encoding;
    qint64 size = 0;
    QByteArray disposition; // "attachment", "inline"; empty when none
    QMap<QByteArray, QByteArray> dispositionParameters;
    // The parts of a multipart, or the one body of an enclosed message/rfc822.
    QList<ImapBodyPart> parts;

    // Whether this part or any part below it has that disposition (case-insensitive).
    bool containsDisposition(QByteArrayView disposition) const;
};

// What one FETCH returned for a message.
struct ImapMessage
{
    qint64 sequence = 0;
    qint64 uid = 0;                 // 0 when the server sent none
    QList<QByteArray> flags;
    QDateTime internalDate;         // UTC; invalid when not fetched
    std::optional<ImapEnvelope> envelope;
    std::optional<ImapBodyPart> bodyStructure;
    std::optional<QByteArray> body; // BODY[], the whole raw message
};

struct ImapMailbox
{
    QByteArray encodedName; // the name as the server sent it, used in commands
    QString path;           // the name decoded from modified UTF-7
    char delimiter = 0;     // hierarchy delimiter; 0 when the server has none
    QList<QByteArray> flags;

    bool hasFlag(QByteArrayView flag) const;
    // Neither \Noselect nor \NonExistent.
    bool isSelectable() const;
};

// What SELECT or EXAMINE reported about the opened mailbox.
struct ImapMailboxState
{
    qint64 exists = 0;
    qint64 uidValidity = 0;
    bool readOnly = false;
};

ImapEnvelope parseEnvelope(const ImapValue &value);
ImapBodyPart parseBodyStructure(const ImapValue &value);
// Merges the items of one FETCH response into `message`.
void mergeFetchItems(const ImapValue &items, ImapMessage &message);
// Appends the numbers a SEARCH response lists, or those of the ALL set of an
// ESEARCH response ("1:3,7"); any other response adds nothing. Throws
// ImapSyntaxError for a set that is no sequence set or would hold more than
// maxImapSearchResults numbers.
void appendSearchResults(const ImapResponse &response, QList<qint64> &numbers);
inline constexpr qint64 maxImapSearchResults = 4'000'000;
// A LIST or LSUB response; nothing when it lacks the mailbox name.
std::optional<ImapMailbox> parseListResponse(const ImapResponse &response);

} // namespace platform
