#include "order_intake/app/state.h"

#include "build_settings.h"
#include "order_intake/engine/text.h"
#include "order_intake/mail/attachments.h"
#include "order_intake/mail/microsoft_source.h"
#include "order_intake/mail/outlook_windows.h"
#include "order_intake/mail/relay_source.h"
#include "order_intake/mail/sources.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcMail, "tessaro.order_intake.mail")

const QString imapPasswordSecret = u"imap_password"_s;
const QString imap2PasswordSecret = u"imap2_password"_s;
const QString msRefreshSecret = u"ms_refresh"_s;
const QString relayKeySecret = u"relay_key"_s;

AttachmentsFactory attachmentsFactory()
{
    return [] { return std::make_unique<Attachments>(); };
}

} // namespace

QCoro::Task<> AppState::connect()
{
    const platform::LifetimeGuard alive(this);
    const quint64 attempt = ++m_connects;
    const std::shared_ptr<MailSource> old = source;
    if (!co_await alive(old->close()))
        co_return;
    mailCache.clear();
    const Settings chosen = settings;

    std::optional<std::unique_ptr<MailSource>> main = co_await alive(mainSource(chosen));
    if (!main)
        co_return;
    std::vector<MultiSource::Extra> extras;
    if (chosen.mail2 && !chosen.mail2User.isEmpty()) {
        const std::optional<std::optional<QString>> password = co_await alive(storage.secret(imap2PasswordSecret));
        if (!password)
            co_return;
        extras.push_back({u"2:"_s, createImap(chosen.mail2Host, chosen.mail2Port, chosen.mail2User,
                                              password->value_or(QString()), chosen.mail2Folder,
                                              attachmentsFactory())});
    }
    if (!chosen.relayUrl.isEmpty()) {
        const std::optional<std::optional<QString>> key = co_await alive(storage.secret(relayKeySecret));
        if (!key)
            co_return;
        if (*key && !(*key)->isEmpty())
            extras.push_back({u"m:"_s, createMessages(chosen.relayUrl, **key, attachmentsFactory())});
    }
    std::shared_ptr<MailSource> built;
    if (extras.empty())
        built = *std::move(main);
    else
        built = std::make_shared<MultiSource>(*std::move(main), std::move(extras));

    // A connect started later, with newer settings: its source is the one to keep.
    if (attempt != m_connects) {
        co_await built->close();
        co_return;
    }
    source = built;
    // A read that ended meanwhile may have cached a message of the old source.
    mailCache.clear();
    if (m_hooks.setOcr)
        m_hooks.setOcr(*this);
    // Starts a new generation at once: a refresh still listing the old source drops its list.
    co_await refresh();
}

QCoro::Task<std::unique_ptr<MailSource>> AppState::mainSource(Settings chosen)
{
    if (chosen.mailKind == u"none"_s)
        co_return std::make_unique<NoMailSource>();
    if (chosen.mailKind == u"outlook"_s)
        co_return createOutlook(chosen.outlookFolder, attachmentsFactory());
    const bool imap = chosen.mailKind == u"imap"_s;
    const platform::LifetimeGuard alive(this);
    const QString key = imap ? imapPasswordSecret : msRefreshSecret;
    const std::optional<std::optional<QString>> secret = co_await alive(storage.secret(key));
    if (!secret)
        throw closed();
    if (imap)
        co_return createImap(chosen.imapHost, chosen.imapPort, chosen.imapUser, secret->value_or(QString()),
                             chosen.imapFolder, attachmentsFactory());
    MicrosoftMailbox mailbox{chosen.msAccount, chosen.msFolderId, chosen.msFolderName};
    co_return microsoftSource(*secret, std::move(mailbox));
}

std::unique_ptr<MicrosoftSource> AppState::microsoftSource(std::optional<QString> refreshToken,
                                                           MicrosoftMailbox mailbox)
{
    const QPointer<AppState> alive(this);
    // The write is not awaited: the source goes on with the token it holds.
    TokenCallback keep = [alive](const QString &token) {
        if (alive)
            alive->saveMsToken(token);
    };
    return createMicrosoft(msClientId(), std::move(refreshToken), std::move(keep), attachmentsFactory(),
                           std::move(mailbox), microsoft);
}

QCoro::Task<> AppState::refresh()
{
    const quint64 run = ++m_mailGeneration;
    const platform::LifetimeGuard alive(this);
    // Only the refresh started last touches the status and the list.
    if (!co_await alive(refreshAccount()) || run != m_mailGeneration)
        co_return;
    busy = true;
    // A failed catalogue load stays in view until a load succeeds.
    error = m_catalogError;
    readError.reset();
    touch(Area::busy | Area::errors);

    if (!co_await alive(loadScans()) || run != m_mailGeneration)
        co_return;
    QSet<QString> known;
    for (const MailHeader &header : std::as_const(mails))
        known.insert(header.id);
    const std::shared_ptr<MailSource> from = source;
    const int days = settings.days;
    std::optional<QList<MailHeader>> listed;
    QString failure;
    try {
        listed = co_await from->list(days);
    } catch (const std::exception &e) {
        failure = msg(e);
    }
    // After the list or its failure.
    if (!alive || run != m_mailGeneration)
        co_return;

    Areas changes = Area::busy;
    if (listed) {
        changes |= Area::mails;
        mails = *listed;
        newMails = known.isEmpty() ? 0
                                   : int(std::count_if(mails.cbegin(), mails.cend(), [&known](const MailHeader &header) {
                                         return !known.contains(header.id);
                                     }));
        lastRefresh = QDateTime::currentDateTime();
        const QStringList accountErrors = from->errors();
        if (!accountErrors.isEmpty()) {
            readError = u"Δεν διαβάστηκε: "_s + accountErrors.join(u"; "_s);
            changes |= Area::errors;
        }
    } else {
        error = u"Δεν ήταν δυνατή η ανάγνωση των email ("_s + from->label() + u").\n"_s + failure;
        changes |= Area::errors;
    }
    busy = false;
    touch(changes);
}

QList<MailHeader> AppState::allMails() const
{
    QList<MailHeader> all = scans + mails;
    std::stable_sort(all.begin(), all.end(), [](const MailHeader &a, const MailHeader &b) { return a.date > b.date; });
    return all;
}

bool AppState::isOrder(const MailHeader &header) const
{
    if (isScan(header.id) || header.id.startsWith(u"m:"_s))
        return true;
    const QString subject = norm(header.subject);
    for (const char16_t *word : {u"ΠΑΡΑΓΓΕΛ", u"ORDER", u"ΣΥΜΠΛΗΡΩΜ"}) {
        if (subject.contains(QStringView(word)))
            return true;
    }
    return store.isShared(header.from);
}

QCoro::Task<MailRead> AppState::readMail(QString id)
{
    if (const auto cached = mailCache.constFind(id); cached != mailCache.cend())
        co_return *cached;
    // Scans are local files, never a mail source's.
    // The item goes back to the caller even when the state is gone meanwhile.
    const platform::LifetimeGuard alive(this);
    if (isScan(id)) {
        MailRead scan = co_await readScan(id);
        if (alive)
            mailCache.insert(id, scan);
        co_return scan;
    }
    const std::shared_ptr<MailSource> from = source;
    MailRead mail = co_await from->read(id);
    // A connect meanwhile emptied the cache for another source.
    if (alive && source == from)
        mailCache.insert(id, mail);
    co_return mail;
}

QCoro::Task<> AppState::markOpened(QString id)
{
    if (!read.add(id))
        co_return;
    const platform::LifetimeGuard alive(this);
    const QString key = u"read"_s;
    const QJsonObject document = read.document();
    if (!co_await alive(storage.writeJson(key, document)))
        co_return;
    touch(Area::mails);
    if (!settings.markRead || isScan(id))
        co_return;
    const std::shared_ptr<MailSource> to = source;
    try {
        co_await to->markOpened(id);
    } catch (const std::exception &failure) {
        qCInfo(lcMail) << "marking a message at the source failed:" << failure.what();
    }
}

bool AppState::isScan(const QString &id)
{
    return id.startsWith(u"scan:"_s);
}

bool AppState::isRepeat(const QString &id)
{
    return isScan(id) && id.endsWith(u".repeat"_s);
}

QString AppState::msClientId() const
{
    return settings.msClientId.isEmpty() ? QStringLiteral(TALLIBO_MS_CLIENT_ID) : settings.msClientId;
}

QCoro::Task<> AppState::saveMsToken(std::optional<QString> token)
{
    co_await storage.setSecret(msRefreshSecret, std::move(token));
}

// The user's own entries: a secure store that cannot keep them fails the save.
QCoro::Task<> AppState::setImapPassword(std::optional<QString> password)
{
    co_await storage.setSecretOrThrow(imapPasswordSecret, std::move(password));
}

QCoro::Task<> AppState::setImap2Password(std::optional<QString> password)
{
    co_await storage.setSecretOrThrow(imap2PasswordSecret, std::move(password));
}

QCoro::Task<> AppState::setRelayKey(QString key)
{
    std::optional<QString> value;
    if (!key.isEmpty())
        value = key;
    co_await storage.setSecretOrThrow(relayKeySecret, value);
}

QCoro::Task<QList<std::pair<QString, QString>>> AppState::testImap(QString host, int port, QString user,
                                                                     QString password)
{
    const std::unique_ptr<ImapSource> trial =
        createImap(host, port, user, password, u"INBOX"_s, attachmentsFactory());
    QList<std::pair<QString, QString>> folders;
    std::exception_ptr failure;
    try {
        folders = co_await trial->folders();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await trial->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return folders;
}

QCoro::Task<> AppState::testRelay(QString address, QString key)
{
    if (address.isEmpty())
        throw platform::AppError(u"Γράψτε πρώτα τη διεύθυνση της υπηρεσίας."_s);
    if (key.isEmpty()) {
        const platform::LifetimeGuard alive(this);
        const std::optional<std::optional<QString>> stored = co_await alive(storage.secret(relayKeySecret));
        if (!stored)
            co_return;
        key = stored->value_or(QString());
    }
    if (key.isEmpty())
        throw platform::AppError(u"Γράψτε το κλειδί."_s);
    const std::unique_ptr<MessagesSource> trial = createMessages(address, key, attachmentsFactory());
    co_await trial->list(1);
}

QCoro::Task<QList<std::pair<QString, QString>>> AppState::signInMicrosoft()
{
    const platform::LifetimeGuard alive(this);
    const std::unique_ptr<MicrosoftSource> graph = microsoftSource(std::nullopt, {});
    // The folders are listed even when the state is gone meanwhile.
    if (const std::optional<QString> account = co_await alive(graph->signIn())) {
        settings.msAccount = *account;
        co_await saveSettings();
    }
    msSignInStep().setValue(u"Φάκελοι email…"_s);
    co_return co_await graph->folders();
}

QString AppState::msg(const std::exception &failure)
{
    const auto *appError = dynamic_cast<const platform::AppError *>(&failure);
    return platform::withoutErrorType(appError ? appError->message() : QString::fromUtf8(failure.what()));
}

} // namespace order_intake
