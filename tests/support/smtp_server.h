#pragma once

#include "tests/support/test_pki.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace test_support {

// A real SMTP server (aiosmtpd, through tests/support/smtp_peer.py) that
// accepts one user, records the session's commands and keeps every message.
class SmtpServer
{
public:
    enum class Security { StartTls, ImplicitTls, None };

    struct Options
    {
        Security security = Security::StartTls;
        QString user = QStringLiteral("alice@example.test");
        QString password = QStringLiteral("secret");
        QStringList mechanisms = {QStringLiteral("LOGIN"), QStringLiteral("PLAIN")};
    };

    SmtpServer(const QString &folder, const TlsFiles &tls, const Options &options);
    ~SmtpServer();
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    void start();
    void stop();
    quint16 port() const { return m_port; }

    // One line per command the server handled, in order ("EHLO name", "AUTH LOGIN ok", ...).
    QStringList events() const;
    // The raw messages received, in order.
    QList<QByteArray> messages() const;

private:
    QString m_folder;
    TlsFiles m_tls;
    Options m_options;
    quint16 m_port = 0;
    QProcess m_process;
};

} // namespace test_support
