#include "order_intake/mail/sources.h"

#include "order_intake/mail/mime.h"
#include "platform/errors/app_error.h"
#include "platform/mail/mail_date.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mime_builder.h"
#include "platform/mail/smtp_client.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::ImapClient;
using platform::ImapMailbox;
using platform::ImapMessage;

namespace order_intake {
namespace {

// The name the application gives itself in EHLO.
const QString clientName = u"tallibo.local"_s;
const QByteArray workbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

struct Provider
{
    const char16_t *imapHost;
    const char16_t *smtpHost;
    int smtpPort;
};

constexpr Provider providers[] = {
    {u"imap.gmail.com", u"smtp.gmail.com", 465},
    {u"imap.mail.yahoo.com", u"smtp.mail.yahoo.com", 465},
    {u"imap.mail.me.com", u"smtp.mail.me.com", 587},
    {u"imap.zoho.eu", u"smtp.zoho.eu", 465},
    {u"imap.gmx.com", u"mail.gmx.com", 587},
};

quint16 checkedPort(const QString &host, int port)
{
    if (port < 1 || port > 65535)
        throw platform::MailConnectionError(u"Δεν έγινε σύνδεση με τον διακομιστή email "_s % host % u":"_s
                                            % QString::number(port) % u"."_s);
    return static_cast<quint16>(port);
}

// A listed message with the moment of its date, which orders the listing:
// comparing local times on either side of a change of daylight saving time
// converts both, each time.
struct Listed
{
    MailHeader header;
    qint64 moment = 0; // milliseconds since the epoch
};

// Adds what one FETCH response tells of a message.
void addToListed(const ImapMessage &message, Listed &listed)
{
    MailHeader &header = listed.header;
    if (message.envelope) {
        const platform::ImapEnvelope &envelope = *message.envelope;
        if (!envelope.from.isEmpty()) {
            header.from = envelope.from.first().address();
            header.name = envelope.from.first().name;
        }
        header.subject = envelope.subject;
        // The envelope's date is the Date header; without it, now (set once all arrived).
        if (envelope.date.isValid()) {
            header.date = MailHeader::minuteOf(envelope.date);
            listed.moment = envelope.date.toMSecsSinceEpoch();
        }
    }
    if (message.bodyStructure)
        header.hasAttachments = message.bodyStructure->containsDisposition("attachment");
}

qint64 uidOf(const QString &id)
{
    bool ok = false;
    const qint64 uid = id.toLongLong(&ok);
    if (!ok || uid <= 0)
        throw platform::AppError(u"Το μήνυμα δεν βρέθηκε στον διακομιστή email."_s);
    return uid;
}

} // namespace

std::pair<QString, int> smtpFor(const QString &imapHost)
{
    for (const Provider &provider : providers) {
        if (imapHost == QStringView(provider.imapHost))
            return {QString::fromUtf16(provider.smtpHost), provider.smtpPort};
    }
    if (imapHost.startsWith(u"imap."_s))
        return {u"smtp."_s % imapHost.mid(5), 465};
    return {imapHost, 465};
}

platform::MailServer imapServer(const QString &host, int port)
{
    return {host, checkedPort(host, port),
            port == 143 ? platform::MailSecurity::StartTls : platform::MailSecurity::ImplicitTls};
}

platform::MailServer smtpServer(const QString &host, int port)
{
    return {host, checkedPort(host, port),
            port == 465 ? platform::MailSecurity::ImplicitTls : platform::MailSecurity::StartTls};
}

QCoro::Task<> sendOrderMail(platform::MailServer smtp, QString user, QString password, QString to, QString subject,
                            QString body, QString fileName, QByteArray bytes)
{
    platform::OutgoingMail mail{user, to, subject, body, {platform::MailAttachment{fileName, workbookType, bytes}}};
    platform::SmtpDelivery delivery{std::move(smtp), clientName, user, password, user, {to},
                                    platform::buildMimeMessage(mail, QDateTime::currentDateTime())};
    co_await platform::deliverMail(std::move(delivery));
}

ImapSource::ImapSource(QString host, int port, QString user, QString password, QString folder,
                       AttachmentsFactory attachments)
    : m_host(std::move(host))
    , m_port(port)
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_folder(std::move(folder))
    , m_attachments(std::move(attachments))
{
}

ImapSource::~ImapSource() = default;

QCoro::Task<ImapClient *> ImapSource::connect()
{
    if (m_connection && m_connection->isLoggedIn())
        co_return m_connection.get();
    if (m_host.isEmpty() || m_user.isEmpty())
        throw platform::AppError(u"Λείπουν τα στοιχεία email (διακομιστής, email)."_s);
    auto client = std::make_unique<ImapClient>();
    co_await client->connectToServer(imapServer(m_host, m_port));
    bool rejected = false;
    try {
        co_await client->login(m_user, m_password);
    } catch (const platform::ImapCommandError &) {
        rejected = true;
    }
    if (rejected)
        throw platform::AppError(u"Ο διακομιστής δεν δέχτηκε το email/κωδικό.\nΓια Gmail, Yahoo και iCloud χρειάζεται "
                                 u"«κωδικός εφαρμογής», όχι ο κανονικός κωδικός."_s);
    m_mailbox.reset();
    m_connection = std::move(client);
    co_return m_connection.get();
}

QCoro::Task<> ImapSource::run(Action action)
{
    for (int attempt = 1;; ++attempt) {
        try {
            ImapClient *client = co_await connect();
            co_await action(*client);
            co_return;
        } catch (const platform::ImapCommandError &) {
            throw; // the server's answer: no second attempt, the connection stays
        } catch (const platform::AppError &) {
            // Broken, timed out, or the source's own failure: start again on a new connection.
            m_connection.reset();
            if (attempt == 2)
                throw;
        }
    }
}

QCoro::Task<ImapMailbox> ImapSource::mailbox(ImapClient &client)
{
    if (!m_mailbox) {
        // The folder's own name as the pattern: one line instead of every folder. Its
        // wildcards (* %) can only widen the answer, which is filtered below.
        const QList<ImapMailbox> mailboxes = co_await client.list(QString(), m_folder);
        const auto found = std::find_if(mailboxes.begin(), mailboxes.end(),
                                        [&](const ImapMailbox &mailbox) { return mailbox.path == m_folder; });
        if (found == mailboxes.end())
            throw platform::AppError(u"Δεν βρέθηκε ο φάκελος «"_s % m_folder % u"»."_s);
        m_mailbox = *found;
    }
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return ImapMailbox(*m_mailbox);
}

QCoro::Task<QList<MailHeader>> ImapSource::list(int days)
{
    QList<Listed> listed;
    co_await run([&](ImapClient &client) -> QCoro::Task<> {
        listed.clear();
        const ImapMailbox folder = co_await mailbox(client);
        co_await client.examine(folder);
        const QDateTime cutOff = QDateTime::currentDateTime().addSecs(-qint64(days) * 24 * 3600);
        const QList<qint64> uids = co_await client.uidSearch("SINCE " + platform::imapSearchDate(cutOff.date()));
        if (uids.isEmpty())
            co_return;
        // Each message becomes its header as it arrives; a server may answer for one in several parts.
        QHash<qint64, qsizetype> byUid;
        listed.reserve(uids.size());
        co_await client.uidFetch(uids, "(UID ENVELOPE BODYSTRUCTURE)"_ba, [&](const ImapMessage &message) {
            auto index = byUid.constFind(message.uid);
            if (index == byUid.cend()) {
                index = byUid.insert(message.uid, listed.size());
                listed.append(Listed{});
                listed.last().header.id = QString::number(message.uid);
            }
            addToListed(message, listed[*index]);
        });
    });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime nowListed = MailHeader::minuteOf(now);
    for (Listed &message : listed) {
        if (!message.header.date.isValid()) {
            message.header.date = nowListed;
            message.moment = now.toMSecsSinceEpoch();
        }
    }
    // Newest first, by the minute listed and within it by the moment itself.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed &a, const Listed &b) { return a.moment > b.moment; });
    QList<MailHeader> headers;
    headers.reserve(listed.size());
    for (Listed &message : listed)
        headers.append(std::move(message.header));
    co_return headers;
}

QCoro::Task<MailRead> ImapSource::read(QString id)
{
    const qint64 uid = uidOf(id);
    QByteArray raw;
    co_await run([&](ImapClient &client) -> QCoro::Task<> {
        const ImapMailbox folder = co_await mailbox(client);
        const QList<qint64> uids{uid};
        // One round trip while the folder stays selected; PEEK leaves \Seen alone in either mode.
        const QList<ImapMessage> messages = co_await client.uidFetchIn(folder, uids, "BODY.PEEK[]"_ba);
        if (messages.isEmpty() || !messages.first().body)
            throw platform::AppError(u"Το μήνυμα δεν βρέθηκε στον διακομιστή email."_s);
        raw = *messages.first().body;
    });
    const std::unique_ptr<AttachmentCollector> attachments = m_attachments();
    co_return co_await parseMessage(raw, *attachments);
}

QCoro::Task<> ImapSource::markOpened(QString id)
{
    const qint64 uid = uidOf(id);
    co_await run([&](ImapClient &client) -> QCoro::Task<> {
        const ImapMailbox folder = co_await mailbox(client);
        co_await client.select(folder);
        const QList<qint64> uids{uid};
        const QList<QByteArray> seen{"\\Seen"_ba};
        co_await client.uidStore(uids, "+FLAGS"_ba, seen);
    });
}

QCoro::Task<> ImapSource::sendOrder(QString to, QString subject, QString body, QString fileName, QByteArray bytes)
{
    const auto [host, port] = smtpFor(m_host);
    co_await sendOrderMail(smtpServer(host, port), m_user, m_password, to, subject, body, fileName, bytes);
}

QCoro::Task<> ImapSource::close()
{
    std::unique_ptr<ImapClient> connection = std::move(m_connection);
    if (!connection)
        co_return;
    try {
        co_await connection->logout();
    } catch (const platform::AppError &) {
        // Closed either way.
    }
}

QString ImapSource::label() const
{
    return m_user % u" · "_s % m_folder;
}

QCoro::Task<QList<std::pair<QString, QString>>> ImapSource::folders()
{
    QList<std::pair<QString, QString>> folders;
    co_await run([&](ImapClient &client) -> QCoro::Task<> {
        folders.clear();
        const QList<ImapMailbox> mailboxes = co_await client.list(QString(), u"*"_s);
        for (const ImapMailbox &mailbox : mailboxes) {
            if (mailbox.isSelectable())
                folders.append({mailbox.path, mailbox.path});
        }
    });
    const auto isInbox = [](const QString &path) { return path.toUpper() == u"INBOX"_s; };
    std::stable_sort(folders.begin(), folders.end(), [&](const auto &a, const auto &b) {
        if (isInbox(a.first) != isInbox(b.first))
            return isInbox(a.first);
        return a.first < b.first;
    });
    co_return folders;
}

std::unique_ptr<ImapSource> createImap(QString host, int port, QString user, QString password, QString folder,
                                       AttachmentsFactory attachments)
{
    return std::make_unique<ImapSource>(std::move(host), port, std::move(user), std::move(password),
                                        std::move(folder), std::move(attachments));
}

} // namespace order_intake
