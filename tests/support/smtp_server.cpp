#include "tests/support/smtp_server.h"

#include "tests/support/network.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace test_support {

SmtpServer::SmtpServer(const QString &folder, const TlsFiles &tls, const Options &options)
    : m_folder(folder)
    , m_tls(tls)
    , m_options(options)
{
}

SmtpServer::~SmtpServer()
{
    stop();
}

void SmtpServer::start()
{
    static const char *securityNames[] = {"starttls", "implicit", "none"};
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freeTcpPort();
        QStringList arguments = {QStringLiteral(TESSARO_TEST_SUPPORT_DIR "/smtp_peer.py"),
                                 QStringLiteral("--port"), QString::number(m_port),
                                 QStringLiteral("--folder"), m_folder,
                                 QStringLiteral("--security"),
                                 QLatin1String(securityNames[static_cast<int>(m_options.security)]),
                                 QStringLiteral("--user"), m_options.user,
                                 QStringLiteral("--password"), m_options.password,
                                 QStringLiteral("--mechanisms"), m_options.mechanisms.join(QLatin1Char(','))};
        if (m_options.security != Security::None)
            arguments += {QStringLiteral("--cert"), m_tls.certificate, QStringLiteral("--key"), m_tls.key};
        m_process.setChildProcessModifier(stopWithTheTest);
        // Debian's interpreter: it has the aiosmtpd module.
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!m_process.waitForStarted())
            throw std::runtime_error("python3 did not start");
        if (m_process.waitForReadyRead(15000) && m_process.readAllStandardOutput().startsWith("ready"))
            return;
        stop();
    }
    throw std::runtime_error(("aiosmtpd did not start: " + m_process.readAllStandardError()).toStdString());
}

void SmtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QStringList SmtpServer::events() const
{
    QFile log(m_folder + QStringLiteral("/events.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QByteArray> SmtpServer::messages() const
{
    QList<QByteArray> result;
    for (int n = 1;; ++n) {
        QFile file(m_folder + QStringLiteral("/%1.eml").arg(n));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        result.append(file.readAll());
    }
}

} // namespace test_support
