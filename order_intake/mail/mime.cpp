#include "order_intake/mail/mime.h"

#include "order_intake/mail/attachment_collector.h"
#include "order_intake/mail/content.h"
#include "platform/mail/encoded_words.h"
#include "platform/mail/charset.h"
#include "platform/mail/mime_message.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// Notes on what could be read only in part, each text once, in the order met.
class ReadNotes
{
public:
    void add(const QString &note)
    {
        if (!m_notes.contains(note))
            m_notes.append(note);
    }
    void malformed(QStringView field)
    {
        add(u"Λάθη κωδικοποίησης στην κεφαλίδα «"_s + field + u"»: διαβάστηκε όσο ήταν δυνατό."_s);
    }
    void unknownCharset(QStringView charset)
    {
        add(u"Άγνωστη κωδικοποίηση χαρακτήρων «"_s + charset + u"»: το κείμενο διαβάστηκε ως UTF-8."_s);
    }
    void add(const platform::DecodeIssues &issues, QStringView field)
    {
        for (const platform::DecodeIssue &issue : issues) {
            if (issue.kind == platform::DecodeIssue::Kind::UnknownCharset)
                unknownCharset(issue.charset);
            else
                malformed(field);
        }
    }
    const QStringList &list() const { return m_notes; }

private:
    QStringList m_notes;
};

// A header value with its encoded words decoded, problems noted against the field.
QString decodeHeaderValue(QStringView text, ReadNotes &notes, QStringView field)
{
    platform::DecodeIssues issues;
    QString decoded = platform::decodeEncodedWords(text, &issues);
    notes.add(issues, field);
    return decoded;
}

// A parameter of a structured field, decoded; nullopt when the field is
// absent or the parameter is not present in any form.
std::optional<QString> parameter(const platform::MimePart &part, QStringView fieldName, const QString &name,
                                 ReadNotes &notes)
{
    platform::DecodeIssues issues;
    std::optional<QString> value = part.decodedParameter(fieldName, name, &issues);
    notes.add(issues, fieldName);
    return value;
}

bool isMultipart(const platform::MimePart &part)
{
    return part.mediaType.startsWith("multipart/"_L1);
}

bool isAttachment(const platform::MimePart &part)
{
    const QString disposition = part.field(u"content-disposition").value_or(QString());
    const qsizetype semicolon = disposition.indexOf(u';');
    return QStringView(disposition).first(semicolon < 0 ? disposition.size() : semicolon).trimmed()
               .compare("attachment"_L1, Qt::CaseInsensitive) == 0;
}

std::optional<QString> contentId(const platform::MimePart &part)
{
    const std::optional<QString> id = part.field(u"content-id");
    return id ? std::optional<QString>(id->trimmed()) : std::nullopt;
}

// The root of a multipart/related: the child named by "start", else the first.
const platform::MimePart &relatedRoot(const platform::MimePart &part)
{
    if (const std::optional<QString> start = part.parameter(u"content-type", u"start")) {
        for (const platform::MimePart &child : part.children) {
            if (contentId(child) == start)
                return child;
        }
    }
    return part.children.front();
}

// Depth first: the first text/plain part ends the search; the first
// text/html part is remembered.
const platform::MimePart *findPlain(const platform::MimePart &part, const platform::MimePart *&firstHtml)
{
    if (isAttachment(part))
        return nullptr;
    if (part.mediaType == "text/plain"_L1)
        return &part;
    if (part.mediaType == "text/html"_L1) {
        if (!firstHtml)
            firstHtml = &part;
        return nullptr;
    }
    if (!isMultipart(part) || part.children.isEmpty())
        return nullptr;
    if (part.mediaType == "multipart/related"_L1)
        return findPlain(relatedRoot(part), firstHtml);
    for (const platform::MimePart &child : part.children) {
        if (const platform::MimePart *plain = findPlain(child, firstHtml))
            return plain;
    }
    return nullptr;
}

const platform::MimePart *findBody(const platform::MimePart &root)
{
    const platform::MimePart *html = nullptr;
    const platform::MimePart *plain = findPlain(root, html);
    return plain ? plain : html;
}

// The top-level parts that are not the body.
QList<const platform::MimePart *> attachmentParts(const platform::MimePart &root)
{
    QList<const platform::MimePart *> parts;
    if (!isMultipart(root) || root.mediaType == "multipart/alternative"_L1)
        return parts;
    if (root.mediaType == "multipart/related"_L1) {
        if (root.children.isEmpty())
            return parts;
        const platform::MimePart *body = &relatedRoot(root);
        for (const platform::MimePart &child : root.children) {
            if (&child != body)
                parts.append(&child);
        }
        return parts;
    }
    static const QSet<QString> bodyTypes = {u"text/plain"_s, u"text/html"_s, u"multipart/related"_s,
                                            u"multipart/alternative"_s};
    QSet<QString> seen;
    for (const platform::MimePart &child : root.children) {
        const QString subtype = child.mediaType.sliced(child.mediaType.indexOf(u'/') + 1);
        if (bodyTypes.contains(child.mediaType) && !isAttachment(child) && !seen.contains(subtype)) {
            seen.insert(subtype);
            continue;
        }
        parts.append(&child);
    }
    return parts;
}

QString partText(const platform::MimePart &part, ReadNotes &notes)
{
    const QString charset = part.parameter(u"content-type", u"charset").value_or(QString()).trimmed();
    platform::DecodeIssues issues;
    QString text = platform::decodeText(part.content(), charset.isEmpty() ? u"utf-8"_s : charset, &issues);
    notes.add(issues, {});
    return text;
}

// Each character after a backslash stands for itself inside double quotes;
// the quotes go.
QString unquote(QStringView phrase)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < phrase.size(); ++i) {
        const QChar c = phrase[i];
        if (c == u'"')
            quoted = !quoted;
        else if (quoted && c == u'\\' && i + 1 < phrase.size())
            out += phrase[++i];
        else
            out += c;
    }
    return out;
}

struct Sender
{
    QString address;
    QString name;
};

// Walks an address text, passing over comments and the inside of quoted
// strings; calls visit(index, character) for every other character until it
// returns true, and returns that index (-1 when it never does).
template <typename Visit>
qsizetype walkAddress(QStringView text, Visit visit)
{
    bool quoted = false;
    int comment = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted || comment > 0) {
            if (c == u'\\')
                ++i;
            else if (quoted && c == u'"')
                quoted = false;
            else if (!quoted && c == u'(')
                ++comment;
            else if (!quoted && c == u')')
                --comment;
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'(')
            comment = 1;
        else if (visit(i, c))
            return i;
    }
    return -1;
}

// An address written without angle brackets, without its comments.
QString bareAddress(QStringView mailbox)
{
    QString out;
    int depth = 0;
    for (const QChar c : mailbox) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out.trimmed();
}

// The first mailbox of an address list; a group's members count as mailboxes.
Sender firstSender(QStringView value, ReadNotes &notes)
{
    qsizetype start = 0;
    bool angle = false;
    const qsizetype stop = walkAddress(value, [&](qsizetype i, QChar c) {
        if (c == u'<')
            angle = true;
        else if (c == u'>')
            angle = false;
        else if (!angle && c == u':')
            start = i + 1;
        else if (!angle && (c == u',' || c == u';')) {
            if (!value.sliced(start, i - start).trimmed().isEmpty())
                return true;
            start = i + 1;
        }
        return false;
    });
    const QStringView mailbox = value.sliced(start, (stop < 0 ? value.size() : stop) - start).trimmed();

    const qsizetype open = walkAddress(mailbox, [](qsizetype, QChar c) { return c == u'<'; });
    Sender sender;
    if (open >= 0) {
        const qsizetype close = mailbox.indexOf(u'>', open + 1);
        sender.address = mailbox.sliced(open + 1, (close < 0 ? mailbox.size() : close) - open - 1).trimmed().toString();
        sender.name = decodeHeaderValue(unquote(mailbox.first(open)).trimmed(), notes, u"From").trimmed();
    } else {
        sender.address = bareAddress(mailbox);
    }
    // An obsolete source route ("@relay:") is no part of the address.
    if (sender.address.startsWith(u'@') && sender.address.contains(u':'))
        sender.address.remove(0, sender.address.indexOf(u':') + 1);
    return sender;
}

} // namespace

QCoro::Task<MailRead> parseMessage(QByteArray raw, AttachmentCollector &attachments)
{
    const platform::MimeMessage message(std::move(raw));
    const platform::MimePart &root = message.root();
    ReadNotes notes;
    for (const QString &problem : message.problems())
        notes.add(problem);

    MailRead read;
    if (const std::optional<QString> from = root.field(u"from")) {
        Sender sender = firstSender(*from, notes);
        read.from = std::move(sender.address);
        read.name = std::move(sender.name);
    }
    if (const std::optional<QString> subject = root.field(u"subject"))
        read.subject = decodeHeaderValue(*subject, notes, u"Subject");
    if (const platform::MimePart *body = findBody(root)) {
        read.content = partText(*body, notes);
        if (body->mediaType == "text/html"_L1)
            read.content = htmlToText(read.content);
    }

    // Named locals only around co_await: GCC 12 mishandles temporaries there.
    const QList<const platform::MimePart *> parts = attachmentParts(root);
    for (const platform::MimePart *part : parts) {
        std::optional<QString> name = parameter(*part, u"Content-Disposition", u"filename"_s, notes);
        if (!name)
            name = parameter(*part, u"Content-Type", u"name"_s, notes);
        const bool message822 = part->mediaType == "message/rfc822"_L1;
        if (message822 && (!name || name->isEmpty()))
            continue;
        QByteArray bytes;
        if (!isMultipart(*part) && !message822)
            bytes = part->content();
        co_await attachments.add(std::move(name), std::move(bytes));
    }

    read.lines = bodyLines(read.content) + attachments.lines();
    read.notes = notes.list() + attachments.notes();
    finish(read.lines, read.notes);
    co_return read;
}

} // namespace order_intake
