#include "order_intake/mail/microsoft_source.h"

#include "order_intake/mail/content.h"
#include "order_intake/mail/service_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr int maxHeaders = 2000;
constexpr int shownErrorLength = 300;
constexpr qint64 tokenMargin = 120;

// An identifier as one path segment.
QString segment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::pair<QString, QString> senderOf(const QJsonObject &message)
{
    const QJsonObject address = message.value(u"from"_s).toObject().value(u"emailAddress"_s).toObject();
    return {address.value(u"address"_s).toString(), address.value(u"name"_s).toString()};
}

MailHeader headerOf(const QJsonObject &message)
{
    const auto [from, name] = senderOf(message);
    const QDateTime received = QDateTime::fromString(message.value(u"receivedDateTime"_s).toString(), Qt::ISODate);
    return MailHeader{message.value(u"id"_s).toString(),
                      from,
                      name,
                      message.value(u"subject"_s).toString(),
                      MailHeader::minuteOf(received),
                      message.value(u"hasAttachments"_s).toBool()};
}

// Whether a next-page link stays on the Graph service's own origin.
bool sameOrigin(const QUrl &link, const QUrl &base)
{
    return link.isValid() && link.scheme() == base.scheme() && link.host() == base.host()
        && link.port(443) == base.port(443);
}

} // namespace

MicrosoftSource::MicrosoftSource(QString clientId, std::optional<QString> refreshToken, TokenCallback onToken,
                                 AttachmentsFactory attachments, MicrosoftMailbox mailbox, MicrosoftService service)
    : m_clientId(std::move(clientId))
    , m_refreshToken(std::move(refreshToken))
    , m_onToken(std::move(onToken))
    , m_attachments(std::move(attachments))
    , m_mailbox(std::move(mailbox))
    , m_service(std::move(service))
{
}

QCoro::Task<QString> MicrosoftSource::validAccessToken()
{
    if (m_accessToken && m_expiry.isValid() && QDateTime::currentDateTime() < m_expiry.addSecs(-tokenMargin))
        co_return QString(*m_accessToken);
    if (!m_refreshToken)
        throw platform::AppError(u"Χρειάζεται σύνδεση: Ρυθμίσεις → «Σύνδεση με Microsoft»."_s);
    std::optional<MicrosoftTokens> tokens;
    const QString refreshToken = *m_refreshToken;
    const QStringList scopes = readingScopes();
    try {
        tokens = co_await loopbackRefresh(m_clientId, refreshToken, scopes, m_service);
    } catch (...) {
    }
    if (!tokens)
        throw platform::AppError(u"Η σύνδεση με τη Microsoft έληξε. Ρυθμίσεις → «Σύνδεση με Microsoft»."_s);
    keep(*tokens);
    co_return QString(tokens->accessToken);
}

void MicrosoftSource::keep(const MicrosoftTokens &tokens)
{
    m_accessToken = tokens.accessToken;
    m_expiry = tokens.expiry;
    if (tokens.refreshToken && tokens.refreshToken != m_refreshToken) {
        m_refreshToken = tokens.refreshToken;
        if (m_onToken)
            m_onToken(*tokens.refreshToken);
    }
}

QUrl MicrosoftSource::graphUrl(const QString &path, const platform::QueryItems &query) const
{
    QUrl url(m_service.graph.toString() + path);
    if (!query.isEmpty())
        url.setQuery(platform::encodedQuery(query));
    return url;
}

QCoro::Task<QJsonObject> MicrosoftSource::get(QUrl url, bool wantText)
{
    const QString accessToken = co_await validAccessToken();
    platform::HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}};
    if (wantText)
        request.headers.append(std::pair<QByteArray, QByteArray>("Prefer", "outlook.body-content-type=\"text\""));
    const platform::HttpAnswer answer = co_await askMicrosoft(std::move(request), m_service);

    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (answer.status >= 400 || !document.isObject())
        throw platform::AppError(u"Microsoft: "_s % QString::number(answer.status) % u" "_s
                                 % QString::fromUtf8(answer.body).left(shownErrorLength));
    co_return document.object();
}

QCoro::Task<QString> MicrosoftSource::signIn()
{
    if (m_clientId.isEmpty())
        throw platform::AppError(u"Λείπει το Application (client) ID της εφαρμογής στη Microsoft."_s);
    const QStringList scopes = signInScopes();
    const MicrosoftTokens tokens = co_await loopbackSignIn(m_clientId, scopes, m_service);
    keep(tokens);
    msSignInStep().setValue(u"Στοιχεία λογαριασμού…"_s);
    const QUrl url = graphUrl(u"/me"_s, {{u"$select"_s, u"mail,userPrincipalName"_s}});
    const QJsonObject me = co_await get(url);
    QString account = me.value(u"mail"_s).toString();
    if (account.isEmpty())
        account = me.value(u"userPrincipalName"_s).toString();
    m_mailbox.account = account;
    co_return account;
}

QCoro::Task<QList<std::pair<QString, QString>>> MicrosoftSource::folders()
{
    const QString top = u"/me/mailFolders"_s;
    const QString noPrefix;
    co_return co_await walkFolders(top, noPrefix);
}

QCoro::Task<QList<std::pair<QString, QString>>> MicrosoftSource::walkFolders(QString path, QString prefix)
{
    const QUrl url = graphUrl(path, {{u"$top"_s, u"200"_s}, {u"$select"_s, u"id,displayName,childFolderCount"_s}});
    const QJsonObject answer = co_await get(url);
    QList<std::pair<QString, QString>> found;
    for (const QJsonValue &value : answer.value(u"value"_s).toArray()) {
        const QJsonObject folder = value.toObject();
        const QString id = folder.value(u"id"_s).toString();
        const QString folderPath = prefix + folder.value(u"displayName"_s).toString();
        found.append({id, folderPath});
        if (folder.value(u"childFolderCount"_s).toInt() > 0) {
            const QString children = u"/me/mailFolders/"_s % segment(id) % u"/childFolders"_s;
            const QString childPrefix = folderPath + u'/';
            found += co_await walkFolders(children, childPrefix);
        }
    }
    co_return found;
}

QCoro::Task<QList<MailHeader>> MicrosoftSource::list(int days)
{
    const QString cutOff =
        QDateTime::currentDateTimeUtc().addSecs(-qint64(days) * 24 * 3600).toString(u"yyyy-MM-ddTHH:mm:ss"_s)
        + u'Z';
    std::optional<QUrl> next = graphUrl(u"/me/mailFolders/"_s % segment(m_mailbox.folderId) % u"/messages"_s,
                                        {{u"$select"_s, u"id,receivedDateTime,from,subject,hasAttachments"_s},
                                         {u"$filter"_s, u"receivedDateTime ge "_s + cutOff},
                                         {u"$orderby"_s, u"receivedDateTime desc"_s},
                                         {u"$top"_s, u"100"_s}});
    QList<MailHeader> headers;
    while (next && headers.size() < maxHeaders) {
        const QJsonObject page = co_await get(*next);
        for (const QJsonValue &value : page.value(u"value"_s).toArray())
            headers.append(headerOf(value.toObject()));
        const QUrl link(page.value(u"@odata.nextLink"_s).toString());
        next.reset();
        // A next page is followed only on Graph's own address.
        if (sameOrigin(link, m_service.graph))
            next = link;
    }
    co_return headers;
}

QCoro::Task<MailRead> MicrosoftSource::read(QString id)
{
    const QString messagePath = u"/me/messages/"_s % segment(id);
    const QUrl messageUrl = graphUrl(messagePath, {{u"$select"_s, u"subject,from,receivedDateTime,body,hasAttachments"_s}});
    const QJsonObject message = co_await get(messageUrl, true);

    const QJsonObject body = message.value(u"body"_s).toObject();
    QString content = body.value(u"content"_s).toString();
    if (body.value(u"contentType"_s).toString().compare(u"html"_s, Qt::CaseInsensitive) == 0)
        content = htmlToText(content);

    const std::unique_ptr<AttachmentCollector> attachments = m_attachments();
    if (message.value(u"hasAttachments"_s).toBool()) {
        const QUrl listUrl = graphUrl(messagePath + u"/attachments"_s);
        const QJsonObject listed = co_await get(listUrl);
        for (const QJsonValue &value : listed.value(u"value"_s).toArray()) {
            const QJsonObject attachment = value.toObject();
            if (attachment.value(u"@odata.type"_s).toString() != u"#microsoft.graph.fileAttachment"_s)
                continue;
            const QJsonValue name = attachment.value(u"name"_s);
            const std::optional<QString> fileName =
                name.isString() ? std::optional<QString>(name.toString()) : std::nullopt;
            const QByteArray bytes = QByteArray::fromBase64(attachment.value(u"contentBytes"_s).toString().toLatin1());
            co_await attachments->add(fileName, bytes);
        }
    }

    MailRead result;
    std::tie(result.from, result.name) = senderOf(message);
    result.subject = message.value(u"subject"_s).toString();
    result.content = content;
    result.lines = bodyLines(content) + attachments->lines();
    result.notes = attachments->notes();
    finish(result.lines, result.notes);
    co_return result;
}

QCoro::Task<> MicrosoftSource::sendOrder(QString to, QString subject, QString body, QString fileName,
                                         QByteArray bytes)
{
    if (!m_refreshToken)
        throw platform::AppError(u"Χρειάζεται σύνδεση με Microsoft."_s);
    const QString refreshToken = *m_refreshToken;
    const QStringList scopes = sendingScopes();
    const MicrosoftTokens tokens = co_await loopbackRefresh(m_clientId, refreshToken, scopes, m_service);

    const QJsonObject attachment{{u"@odata.type"_s, u"#microsoft.graph.fileAttachment"_s},
                                 {u"name"_s, fileName},
                                 {u"contentBytes"_s, QString::fromLatin1(bytes.toBase64())}};
    const QJsonObject message{
        {u"subject"_s, subject},
        {u"body"_s, QJsonObject{{u"contentType"_s, u"Text"_s}, {u"content"_s, body}}},
        {u"toRecipients"_s, QJsonArray{QJsonObject{{u"emailAddress"_s, QJsonObject{{u"address"_s, to}}}}}},
        {u"attachments"_s, QJsonArray{attachment}}};
    platform::HttpRequest request;
    request.method = "POST";
    request.url = graphUrl(u"/me/sendMail"_s);
    request.headers = {{"Authorization", "Bearer " + tokens.accessToken.toUtf8()},
                       {"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{u"message"_s, message}, {u"saveToSentItems"_s, true}})
                       .toJson(QJsonDocument::Compact);
    const platform::HttpAnswer answer = co_await askMicrosoft(std::move(request), m_service);
    if (answer.status >= 400)
        throw platform::AppError(u"Microsoft: "_s % QString::number(answer.status));
}

QString MicrosoftSource::label() const
{
    const QString account = m_mailbox.account.isEmpty() ? u"Microsoft"_s : m_mailbox.account;
    return account % u" · "_s % m_mailbox.folderName;
}

std::unique_ptr<MicrosoftSource> createMicrosoft(QString clientId, std::optional<QString> refreshToken,
                                                 TokenCallback onToken, AttachmentsFactory attachments,
                                                 MicrosoftMailbox mailbox, MicrosoftService service)
{
    return std::make_unique<MicrosoftSource>(std::move(clientId), std::move(refreshToken), std::move(onToken),
                                             std::move(attachments), std::move(mailbox), std::move(service));
}

} // namespace order_intake
