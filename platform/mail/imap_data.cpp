#include "platform/mail/imap_data.h"

#include "platform/mail/encoded_words.h"
#include "platform/mail/imap_utf7.h"
#include "platform/mail/mail_date.h"
#include "platform/mail/mail_error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Member i of a list; NIL past its end.
const ImapValue &member(const ImapValue &list, qsizetype i)
{
    static const ImapValue nil;
    return i < list.items.size() ? list.items[i] : nil;
}

QList<ImapAddress> parseAddresses(const ImapValue &value)
{
    QList<ImapAddress> addresses;
    for (const ImapValue &entry : value.items) {
        // (name adl mailbox host); a NIL host marks the start or end of a group.
        if (!entry.isList() || entry.items.size() < 4 || entry.items[3].isNil())
            continue;
        ImapAddress address;
        address.name = decodeEncodedWords(entry.items[0].textOrEmpty());
        address.mailbox = QString::fromUtf8(entry.items[2].textOrEmpty());
        address.host = QString::fromUtf8(entry.items[3].textOrEmpty());
        addresses.append(address);
    }
    return addresses;
}

QMap<QByteArray, QByteArray> parseParameters(const ImapValue &value)
{
    QMap<QByteArray, QByteArray> parameters;
    for (qsizetype i = 0; i + 1 < value.items.size(); i += 2)
        parameters.insert(value.items[i].textOrEmpty().toLower(), value.items[i + 1].textOrEmpty());
    return parameters;
}

// A number of a sequence set: 1 to 4294967295.
std::optional<qint64> setNumber(QByteArrayView text)
{
    // Digits only: the conversion alone would also take signs and spaces.
    const bool digits = !text.isEmpty() && text.size() <= 10
                        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const qint64 value = digits ? text.toLongLong() : 0;
    return value > 0 && value <= 0xFFFFFFFF ? std::optional<qint64>(value) : std::nullopt;
}

void appendSequenceSet(QByteArrayView set, QList<qint64> &numbers)
{
    for (qsizetype start = 0; start <= set.size();) {
        const qsizetype comma = set.indexOf(',', start);
        const qsizetype end = comma < 0 ? set.size() : comma;
        const QByteArrayView range = set.sliced(start, end - start);
        const qsizetype colon = range.indexOf(':');
        const auto low = setNumber(colon < 0 ? range : range.first(colon));
        const auto high = colon < 0 ? low : setNumber(range.sliced(colon + 1));
        if (!low || !high)
            throw ImapSyntaxError();
        const auto [from, to] = std::minmax(*low, *high);
        if (numbers.size() + (to - from + 1) > maxImapSearchResults)
            throw ImapSyntaxError();
        for (qint64 number = from; number <= to; ++number)
            numbers.append(number);
        start = end + 1;
    }
}

void parseDisposition(const ImapValue &value, ImapBodyPart &part)
{
    if (value.isList()) {
        part.disposition = member(value, 0).textOrEmpty().toLower();
        part.dispositionParameters = parseParameters(member(value, 1));
    } else {
        part.disposition = value.textOrEmpty().toLower();
    }
}

} // namespace

QString ImapAddress::address() const
{
    return host.isEmpty() ? mailbox : mailbox % u'@' % host;
}

bool ImapBodyPart::containsDisposition(QByteArrayView wanted) const
{
    if (disposition.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    for (const ImapBodyPart &part : parts) {
        if (part.containsDisposition(wanted))
            return true;
    }
    return false;
}

bool ImapMailbox::hasFlag(QByteArrayView flag) const
{
    for (const QByteArray &own : flags) {
        if (own.compare(flag, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool ImapMailbox::isSelectable() const
{
    return !hasFlag("\\Noselect") && !hasFlag("\\NonExistent");
}

ImapEnvelope parseEnvelope(const ImapValue &value)
{
    const auto field = [&](qsizetype i) -> const ImapValue & { return member(value, i); };
    ImapEnvelope envelope;
    envelope.date = parseMailDate(field(0).textOrEmpty());
    envelope.subject = decodeEncodedWords(field(1).textOrEmpty());
    envelope.from = parseAddresses(field(2));
    // Servers fill Sender and Reply-To in from From when a message lacks them: decoded once, shared.
    envelope.sender = field(3) == field(2) ? envelope.from : parseAddresses(field(3));
    envelope.replyTo = field(4) == field(2) ? envelope.from : parseAddresses(field(4));
    envelope.to = parseAddresses(field(5));
    envelope.cc = parseAddresses(field(6));
    envelope.bcc = parseAddresses(field(7));
    envelope.inReplyTo = field(8).textOrEmpty();
    envelope.messageId = field(9).textOrEmpty();
    return envelope;
}

ImapBodyPart parseBodyStructure(const ImapValue &value)
{
    ImapBodyPart part;
    const QList<ImapValue> &items = value.items;
    qsizetype i = 0;
    if (!items.isEmpty() && items.first().isList()) {
        // (part part ... subtype [parameters [disposition ...]])
        while (i < items.size() && items[i].isList())
            part.parts.append(parseBodyStructure(items[i++]));
        part.type = "multipart";
        part.subtype = member(value, i).textOrEmpty().toLower();
        part.parameters = parseParameters(member(value, i + 1));
        parseDisposition(member(value, i + 2), part);
        return part;
    }
    // (type subtype parameters id description encoding size [...] [md5 [disposition ...]])
    part.type = member(value, 0).textOrEmpty().toLower();
    part.subtype = member(value, 1).textOrEmpty().toLower();
    part.parameters = parseParameters(member(value, 2));
    part.id = member(value, 3).textOrEmpty();
    part.description = member(value, 4).textOrEmpty();
    part.encoding = member(value, 5).textOrEmpty();
    part.size = member(value, 6).number().value_or(0);
    qsizetype md5 = 7;
    if (part.type == "message" && part.subtype == "rfc822" && member(value, 8).isList()) {
        // envelope, body, lines
        part.parts.append(parseBodyStructure(items[8]));
        md5 = 10;
    } else if (part.type == "text") {
        md5 = 8; // after the line count
    }
    parseDisposition(member(value, md5 + 1), part);
    return part;
}

void mergeFetchItems(const ImapValue &items, ImapMessage &message)
{
    for (qsizetype i = 0; i + 1 < items.items.size(); i += 2) {
        const ImapValue &name = items.items[i];
        const ImapValue &value = items.items[i + 1];
        if (name.isAtom("UID")) {
            message.uid = value.number().value_or(0);
        } else if (name.isAtom("FLAGS")) {
            message.flags.clear();
            for (const ImapValue &flag : value.items)
                message.flags.append(flag.textOrEmpty());
        } else if (name.isAtom("INTERNALDATE")) {
            message.internalDate = parseMailDate(value.textOrEmpty());
        } else if (name.isAtom("ENVELOPE") && value.isList()) {
            message.envelope = parseEnvelope(value);
        } else if ((name.isAtom("BODYSTRUCTURE") || name.isAtom("BODY")) && value.isList()) {
            message.bodyStructure = parseBodyStructure(value);
        } else if (name.isAtom("BODY[]")) {
            message.body = value.textOrEmpty();
        }
    }
}

void appendSearchResults(const ImapResponse &response, QList<qint64> &numbers)
{
    if (response.name == "SEARCH") {
        for (const ImapValue &value : response.values) {
            if (const auto number = value.number())
                numbers.append(*number);
        }
    } else if (response.name == "ESEARCH") {
        // [(TAG "A0004")] [UID] [ALL 1:3,7] [MIN 1] [MAX 7] [COUNT 4]
        for (qsizetype i = 0; i + 1 < response.values.size(); ++i) {
            if (response.values[i].isAtom("ALL"))
                appendSequenceSet(response.values[i + 1].textOrEmpty(), numbers);
        }
    }
}

std::optional<ImapMailbox> parseListResponse(const ImapResponse &response)
{
    if (response.values.size() < 3 || response.values[2].isList() || response.values[2].isNil())
        return std::nullopt;
    ImapMailbox mailbox;
    for (const ImapValue &flag : response.values[0].items)
        mailbox.flags.append(flag.textOrEmpty());
    const QByteArray delimiter = response.values[1].textOrEmpty();
    mailbox.delimiter = delimiter.isEmpty() ? 0 : delimiter.front();
    mailbox.encodedName = response.values[2].text;
    mailbox.path = decodeMailboxName(mailbox.encodedName);
    return mailbox;
}

} // namespace platform
