/*
 * Supplies the default behaviour of the desktop services: a derived machine code on Linux, an
 * export folder under the user's documents, and a refusal for what needs a real desktop
 * integration. A platform overrides the virtual methods it can offer, and the remaining ones
 * report through notAvailable().
 */
#include "order_intake/app/desktop_services.h"

#include "platform/errors/app_error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace order_intake {

std::optional<QString> DesktopServices::desktopMachineCode() const
{
#ifdef Q_OS_LINUX
    QFile file(u"/etc/machine-id"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Trimming drops the file's closing line break, which would otherwise change the derived code.
    const QByteArray machineId = file.readAll().trimmed();
    if (machineId.isEmpty())
        return std::nullopt;
    // The machine id is confidential: hand out an application-specific code keyed by it.
    const QByteArray code = QMessageAuthenticationCode::hash("Tallibo device", machineId, QCryptographicHash::Sha256);
    // SHA-256 gives 64 hexadecimal digits; the first 32 of them, 16 bytes, form the code.
    return QString::fromLatin1(code.toHex().left(32));
#else
    return std::nullopt;
#endif
}

QCoro::Task<bool> DesktopServices::startOllama()
{
    co_return false;
}

QString DesktopServices::defaultExportDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/Παραγγελίες Excel"_s;
}

// Returns the error instead of throwing it, so that each caller has a visible throw.
platform::AppError notAvailable()
{
    return platform::AppError(u"Αυτή η λειτουργία δεν είναι διαθέσιμη σε αυτό το σύστημα."_s);
}

QString DesktopServices::saveExport(const QString &, const QString &, const QByteArray &)
{
    throw notAvailable();
}

QCoro::Task<QString> DesktopServices::sendWithAttachment(QString, QString, QByteArray, QString, bool, QString, QString)
{
    throw notAvailable();
    // This unreachable co_return makes the function a coroutine. The exception is therefore held
    // by the task and reaches the caller when it awaits, not at the call itself.
    co_return QString();
}

QCoro::Task<std::pair<QString, QString>> DesktopServices::makeReport(QString, QString, QString, QString)
{
    throw notAvailable();
    co_return std::pair<QString, QString>();
}

void DesktopServices::openQuickAssist()
{
    throw notAvailable();
}

QCoro::Task<> DesktopServices::installUpdate(AppUpdate, std::function<void(double)>)
{
    throw notAvailable();
    co_return;
}

QCoro::Task<std::optional<QByteArray>> DesktopServices::scanFromScanner()
{
    throw notAvailable();
    co_return std::nullopt;
}

} // namespace order_intake
