#include "order_intake/app/state.h"

#include "order_intake/app/backup.h"
#include "order_intake/app/desktop_services.h"

#include "platform/concurrency/lifetime_guard.h"

using namespace Qt::StringLiterals;

namespace order_intake {

QCoro::Task<QByteArray> AppState::makeBackup(QString password)
{
    co_return co_await order_intake::makeBackup(storage, std::move(password));
}

QCoro::Task<QString> AppState::exportBackup(QString password, std::optional<QString> folder)
{
    const platform::LifetimeGuard alive(this);
    const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
    const std::optional<QByteArray> bytes = co_await alive(makeBackup(std::move(password)));
    if (!bytes)
        co_return QString();
    const QString name = backupFileName(QDateTime::currentDateTime());
    if (folder)
        co_return desktopServices->saveExport(*folder, name, *bytes);
    const std::optional<std::optional<QString>> temp = co_await alive(storage.tempDir());
    if (!temp)
        co_return QString();
    const QString subject = u"Αντίγραφο ασφαλείας Tallibo"_s;
    co_await desktopServices->sendWithAttachment(temp->value_or(QString()), name, *bytes, QString(), true, subject,
                                                 QString());
    co_return u"share"_s;
}

QCoro::Task<QString> AppState::restoreBackup(QByteArray bytes, QString password)
{
    const platform::LifetimeGuard alive(this);
    const QString date = co_await order_intake::restoreBackup(storage, std::move(bytes), std::move(password));
    if (!alive)
        co_return date;
    mailCache.clear();
    if (co_await alive(loadLocal()) && co_await alive(refreshAccount()) && co_await alive(loadCatalog())
        && co_await alive(connect()))
        touch();
    co_return date;
}

} // namespace order_intake
