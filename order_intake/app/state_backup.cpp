#include "order_intake/app/state.h"

#include "order_intake/app/backup.h"
#include "order_intake/app/desktop_services.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace order_intake {

QCoro::Task<QByteArray> AppState::makeBackup(QString password)
{
    co_return co_await order_intake::makeBackup(storage, std::move(password));
}

QCoro::Task<QString> AppState::exportBackup(QString password, std::optional<QString> folder)
{
    const QPointer<AppState> alive(this);
    const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
    const QByteArray bytes = co_await makeBackup(std::move(password));
    if (!alive)
        co_return QString();
    const QString name = backupFileName(QDateTime::currentDateTime());
    if (folder)
        co_return desktopServices->saveExport(*folder, name, bytes);
    const std::optional<QString> temp = co_await storage.tempDir();
    if (!alive)
        co_return QString();
    const QString subject = u"Αντίγραφο ασφαλείας Tallibo"_s;
    co_await desktopServices->sendWithAttachment(temp.value_or(QString()), name, bytes, QString(), true, subject,
                                                 QString());
    co_return u"share"_s;
}

QCoro::Task<QString> AppState::restoreBackup(QByteArray bytes, QString password)
{
    const QPointer<AppState> alive(this);
    const QString date = co_await order_intake::restoreBackup(storage, std::move(bytes), std::move(password));
    if (!alive)
        co_return date;
    mailCache.clear();
    co_await loadLocal();
    if (!alive)
        co_return date;
    co_await refreshAccount();
    if (!alive)
        co_return date;
    co_await loadCatalog();
    if (!alive)
        co_return date;
    co_await connect();
    if (!alive)
        co_return date;
    touch();
    co_return date;
}

} // namespace order_intake
