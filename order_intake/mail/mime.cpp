#include "order_intake/mail/mime.h"

#include "order_intake/mail/attachment_collector.h"
#include "order_intake/mail/content.h"
#include "platform/mail/charset.h"
#include "platform/mail/mime_message.h"
#include "platform/mail/transfer_encoding.h"
#include "platform/regex/ecma_regex.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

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
    const QStringList &list() const { return m_notes; }

private:
    QStringList m_notes;
};

const QRegularExpression &encodedWord()
{
    static const QRegularExpression pattern = platform::ecmaRegex(u"=\\?([^?\\s]+)\\?([bBqQ])\\?([^?\\s]*)\\?=");
    return pattern;
}

// Bytes in a named character set as text; an unknown set is read as UTF-8.
QString decodeText(QByteArrayView bytes, const QString &charset, ReadNotes *notes)
{
    const QString name = charset.toLower();
    if (name == "utf-8"_L1 || name == "utf8"_L1 || name == "us-ascii"_L1)
        return platform::decodeUtf8(bytes);
    if (const std::optional<QString> text = platform::decodeCharset(bytes, name))
        return *text;
    if (notes)
        notes->unknownCharset(charset);
    return platform::decodeUtf8(bytes);
}

// The bytes of an encoded word's text; nullopt when it is malformed.
std::optional<QByteArray> wordBytes(QChar encoding, QStringView text)
{
    if (encoding == u'B') {
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        const QByteArray latin = text.toLatin1();
        if (!ascii || !platform::isStrictBase64(latin))
            return std::nullopt;
        return platform::fromBase64(latin);
    }
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; }))
        return std::nullopt;
    QString spaced = text.toString();
    spaced.replace(u'_', u' ');
    return platform::fromQuotedPrintable(spaced.toLatin1());
}

QString decodeHeaderValue(QStringView text, ReadNotes *notes, QStringView field)
{
    if (!text.contains(u"=?"))
        return text.toString();
    QString out;
    QByteArray buffer;
    std::optional<QString> pending;
    auto flush = [&] {
        if (pending)
            out += decodeText(buffer, *pending, notes);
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
            if (notes)
                notes->malformed(field);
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

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The order of an RFC 2231 section, or nullopt when the parameter is no section
// of that name ("name*", "name*0", "name*0*", ...).
std::optional<qint64> sectionOrder(const QString &parameter, const QString &name)
{
    if (!parameter.startsWith(name) || parameter.size() == name.size() || parameter[name.size()] != u'*')
        return std::nullopt;
    QStringView rest = QStringView(parameter).sliced(name.size() + 1);
    if (rest.isEmpty())
        return 0;
    if (rest.endsWith(u'*'))
        rest.chop(1);
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    qint64 order = 0;
    for (const QChar c : rest)
        order = std::min<qint64>(order * 10 + (c.unicode() - u'0'), std::numeric_limits<int>::max());
    return order;
}

// A parameter of a structured field, decoded; nullopt when the field is
// absent or the parameter is not present in any form.
std::optional<QString> parameter(const platform::MimePart &part, QStringView fieldName, const QString &name, ReadNotes &notes)
{
    const std::optional<QString> value = part.field(fieldName);
    if (!value)
        return std::nullopt;
    struct Section
    {
        qint64 order;
        bool extended;
        QString value;
    };
    QList<Section> sections;
    for (const auto &[parameterName, parameterValue] : platform::headerParameters(*value)) {
        if (parameterName == name)
            return decodeHeaderValue(parameterValue, &notes, fieldName);
        if (const std::optional<qint64> order = sectionOrder(parameterName, name))
            sections.append({*order, parameterName.endsWith(u'*'), parameterValue});
    }
    if (sections.isEmpty())
        return std::nullopt;
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section &a, const Section &b) { return a.order < b.order; });

    QByteArray bytes;
    std::optional<QString> charset;
    bool malformed = false;
    auto appendChar = [&](QChar c, char16_t limit) {
        if (c.unicode() <= limit) {
            bytes += static_cast<char>(c.unicode());
        } else {
            bytes += QString(c).toUtf8();
            malformed = true;
        }
    };
    for (const Section &section : sections) {
        QStringView text = section.value;
        if (!section.extended) {
            for (const QChar c : text)
                appendChar(c, 0xFF);
            continue;
        }
        if (!charset && text.count(u'\'') >= 2) {
            const qsizetype first = text.indexOf(u'\'');
            const qsizetype second = text.indexOf(u'\'', first + 1);
            charset = text.first(first).toString();
            text = text.sliced(second + 1);
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'%') {
                const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
                if (high >= 0 && low >= 0) {
                    bytes += static_cast<char>(high << 4 | low);
                    i += 2;
                    continue;
                }
                malformed = true;
            }
            appendChar(text[i], 0x7F);
        }
    }
    if (malformed)
        notes.malformed(fieldName);
    return decodeText(bytes, charset && !charset->isEmpty() ? *charset : u"utf-8"_s, &notes);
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
    return decodeText(part.content(), charset.isEmpty() ? u"utf-8"_s : charset, &notes);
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
        sender.name = decodeHeaderValue(unquote(mailbox.first(open)).trimmed(), &notes, u"From").trimmed();
    } else {
        sender.address = bareAddress(mailbox);
    }
    // An obsolete source route ("@relay:") is no part of the address.
    if (sender.address.startsWith(u'@') && sender.address.contains(u':'))
        sender.address.remove(0, sender.address.indexOf(u':') + 1);
    return sender;
}

} // namespace

QString decodeHeader(QStringView text)
{
    return decodeHeaderValue(text, nullptr, {});
}

QByteArray decodeQuotedPrintable(QStringView text)
{
    return platform::fromQuotedPrintable(text.toLatin1());
}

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
        read.subject = decodeHeaderValue(*subject, &notes, u"Subject");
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
