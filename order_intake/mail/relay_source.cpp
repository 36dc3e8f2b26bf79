/*
 * Lists Viber and WhatsApp messages from a relay service over HTTP and reads single ones. Listing
 * polls the service, builds a header from each JSON message and keeps the message itself in a
 * cache by its id. Reading takes the message from that cache and goes to the network only for its
 * media, so a message must have been listed by the same object first. Both send their requests
 * through one method, which adds the key and turns error statuses into AppError.
 */
#include "order_intake/mail/relay_source.h"

#include "order_intake/mail/content.h"
#include "order_intake/mail/service_call.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

const QString relayLabel = u"Viber / WhatsApp"_s;
const QString noAnswer = u"Η υπηρεσία Viber/WhatsApp δεν απαντά (internet;)."_s;
const QString unreadableAnswer = u"Η υπηρεσία Viber/WhatsApp έδωσε απάντηση που δεν διαβάζεται."_s;
constexpr int maxSubjectLength = 80;

// A JSON value as text: strings as they are, integral numbers in decimal.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below 2^53 a double holds every integer exactly, and the cast to qint64 cannot overflow.
        // An id of 1234567 gives "1234567", where the default number format would give
        // "1.23457e+06".
        if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(number));
        // The fewest digits that read back as the same double.
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    // Null, a missing key, an array and an object all become empty text.
    return {};
}

// The service and the sender: "WhatsApp: Γιώργος".
QString who(const QJsonObject &message)
{
    const QString source = message.value(u"source"_s).toString();
    const QString service = source == u"viber"_s ? u"Viber"_s : source == u"whatsapp"_s ? u"WhatsApp"_s : QString();
    const QString name = textOf(message.value(u"name"_s));
    // A message without a name, or with an empty one, shows its "from" value instead.
    return service % u": "_s % (name.isEmpty() ? textOf(message.value(u"from"_s)) : name);
}

// The first line of the text that is not blank, trimmed and then cut: " \n Hello \nmore" gives
// "Hello". Without such a line the file name stands in.
QString subjectOf(const QJsonObject &message)
{
    const QStringList lines = textOf(message.value(u"text"_s)).split(u'\n');
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            return line.trimmed().left(maxSubjectLength);
    }
    // Only a missing "file" key makes it a photo; a null one goes through textOf and gives an
    // empty subject.
    const QJsonValue file = message.value(u"file"_s);
    return (file.isUndefined() ? u"(φωτογραφία)"_s : textOf(file)).left(maxSubjectLength);
}

MailHeader headerOf(const QString &id, const QJsonObject &message)
{
    // A date that is missing or not a number fails the whole list, since the exception passes
    // through the loop in list.
    const QJsonValue date = message.value(u"date"_s);
    if (!date.isDouble())
        throw platform::AppError(unreadableAnswer);
    // The date is in milliseconds since 1970; a fraction is dropped, so 1700000000123.7 counts as
    // 1700000000123.
    const auto milliseconds = static_cast<qint64>(std::trunc(date.toDouble()));
    return MailHeader{id,
                      textOf(message.value(u"from"_s)),
                      who(message),
                      subjectOf(message),
                      MailHeader::minuteOf(QDateTime::fromMSecsSinceEpoch(milliseconds)),
                      message.value(u"media"_s).toBool()};
}

// The paths given to get begin with a slash, so one left at the end of the base address would be
// doubled.
QString withoutTrailingSlashes(QString address)
{
    static const QRegularExpression trailingSlashes(u"/+$"_s);
    return address.remove(trailingSlashes);
}

} // namespace

MessagesSource::MessagesSource(QString baseUrl, QString key, AttachmentsFactory attachments,
                               std::chrono::milliseconds timeout)
    : m_baseUrl(withoutTrailingSlashes(std::move(baseUrl)))
    , m_key(std::move(key))
    , m_attachments(std::move(attachments))
    , m_timeout(timeout)
{
}

QCoro::Task<QByteArray> MessagesSource::get(QString path, platform::QueryItems query)
{
    QUrl url(QString(m_baseUrl % path));
    // Checked before the request is built, so an address refused here is never sent the key.
    if (url.isValid() && url.scheme() == u"http"_s && !platform::isSafeAddress(url))
        throw platform::AppError(u"Η διεύθυνση της υπηρεσίας Viber/WhatsApp πρέπει να αρχίζει με https://."_s);
    query.prepend({u"key"_s, m_key});
    url.setQuery(platform::encodedQuery(query));

    platform::HttpRequest request;
    request.url = url;
    request.deadline = m_timeout;
    // A time-out is told as no answer, like every other.
    const platform::HttpAnswer answer = co_await callService(std::move(request), noAnswer, noAnswer);
    // Told apart from the other errors, and so tested before them, because the user can correct
    // the key in the settings.
    if (answer.status == 403)
        throw platform::AppError(u"Λάθος κλειδί για την υπηρεσία Viber/WhatsApp (Ρυθμίσεις)."_s);
    if (answer.status >= 400)
        throw platform::AppError(u"Viber/WhatsApp: σφάλμα "_s % QString::number(answer.status));
    co_return answer.body;
}

QCoro::Task<QList<MailHeader>> MessagesSource::list(int days)
{
    // Widened before multiplying: 25 days are 2,160,000,000 milliseconds, more than a 32-bit int
    // holds.
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - qint64(days) * 24 * 60 * 60 * 1000;
    const platform::QueryItems query{{u"since"_s, QString::number(since)}};
    const QString path = u"/poll"_s;
    const QByteArray body = co_await get(path, query);

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonValue messages = document.object().value(u"messages"_s);
    // An answer without "messages" is accepted and gives an empty list; one where it is something
    // other than an array is an error.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || !(messages.isArray() || messages.isUndefined()))
        throw platform::AppError(unreadableAnswer);

    QList<MailHeader> headers;
    for (const QJsonValue &value : messages.toArray()) {
        const QJsonObject message = value.toObject();
        const QString id = textOf(message.value(u"id"_s));
        // The header comes first: a message whose date cannot be read throws before it reaches the
        // cache. The cache is not cleared between calls, so messages listed earlier can still be
        // read.
        headers.append(headerOf(id, message));
        m_cache.insert(id, message);
    }
    // Newest first; the stable sort leaves messages with equal dates in the service's order.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const MailHeader &a, const MailHeader &b) { return a.date > b.date; });
    co_return headers;
}

QCoro::Task<MailRead> MessagesSource::read(QString id)
{
    const auto cached = m_cache.constFind(id);
    if (cached == m_cache.constEnd())
        throw platform::AppError(u"Το μήνυμα Viber/WhatsApp δεν βρέθηκε. Ανανεώστε τη λίστα μηνυμάτων."_s);
    // A copy, because a call of list while this coroutine is suspended below may change the cache
    // and invalidate the iterator.
    const QJsonObject message = *cached;
    const QString text = textOf(message.value(u"text"_s));

    // Each read asks the factory for a collector, which gathers the lines and notes of this
    // message's attachment.
    const std::unique_ptr<AttachmentCollector> attachments = m_attachments();
    if (message.value(u"media"_s).toBool()) {
        const QJsonValue file = message.value(u"file"_s);
        const std::optional<QString> fileName = file.isUndefined() ? u"file"_s : textOf(file);
        // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
        const QString path = u"/media/"_s % QString::fromLatin1(QUrl::toPercentEncoding(id));
        const platform::QueryItems noQuery;
        const QByteArray bytes = co_await get(path, noQuery);
        co_await attachments->add(fileName, bytes);
    }

    MailRead result;
    result.from = textOf(message.value(u"from"_s));
    result.name = textOf(message.value(u"name"_s));
    // Here the subject is the service and sender, not the first line of text as in the list; the
    // full text goes into content.
    result.subject = who(message);
    result.content = text;
    // The message's own lines come before those of its attachment.
    result.lines = bodyLines(text) + attachments->lines();
    result.notes = attachments->notes();
    finish(result.lines, result.notes);
    co_return result;
}

QString MessagesSource::label() const
{
    return relayLabel;
}

std::unique_ptr<MessagesSource> createMessages(QString baseUrl, QString key, AttachmentsFactory attachments)
{
    // No time-out is passed, so the constructor's default applies.
    return std::make_unique<MessagesSource>(std::move(baseUrl), std::move(key), std::move(attachments));
}

} // namespace order_intake
