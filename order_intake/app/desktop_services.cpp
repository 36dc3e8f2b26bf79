#include "order_intake/app/desktop_services.h"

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
    const QByteArray machineId = file.readAll().trimmed();
    if (machineId.isEmpty())
        return std::nullopt;
    // The machine id is confidential: hand out an application-specific code keyed by it.
    const QByteArray code = QMessageAuthenticationCode::hash("Tallibo device", machineId, QCryptographicHash::Sha256);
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

} // namespace order_intake
