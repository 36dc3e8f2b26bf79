#include "order_intake/app/state.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcMail, "tessaro.order_intake.mail")

} // namespace

// Until the mail sources of the settings are built, the state reads from the
// empty source: the first refresh renews the account and lists nothing.
QCoro::Task<> AppState::connect()
{
    const QPointer<AppState> alive(this);
    const std::shared_ptr<MailSource> old = source;
    co_await old->close();
    if (!alive)
        co_return;
    mailCache.clear();
    source = std::make_shared<NoMailSource>();
    co_await refreshAccount();
    if (!alive)
        co_return;
    busy = false;
    Q_EMIT changed();
}

QCoro::Task<MailRead> AppState::readMail(QString id)
{
    if (const auto cached = mailCache.constFind(id); cached != mailCache.cend())
        co_return *cached;
    // Scans are local files, never a mail source's.
    if (isScan(id))
        throw UnsupportedOperationError(u"Το άνοιγμα σαρώσεων δεν είναι ακόμη διαθέσιμο."_s);
    const QPointer<AppState> alive(this);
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
    const QPointer<AppState> alive(this);
    const QString key = u"read"_s;
    const QJsonObject document = read.document();
    co_await storage.writeJson(key, document);
    if (!alive)
        co_return;
    Q_EMIT changed();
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

} // namespace order_intake
