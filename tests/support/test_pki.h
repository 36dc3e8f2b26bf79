#pragma once

#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace test_support {

// A certificate and its private key as PEM files.
struct TlsFiles
{
    QString certificate;
    QString key;
};

// A throw-away certificate authority made with the openssl tool in a folder
// of the test, and server certificates it signs.
class TestPki
{
public:
    explicit TestPki(const QString &folder);

    const QString &caFile() const { return m_caCertificate; }
    QSslCertificate caCertificate() const;
    // A server certificate for the subject alternative names ("DNS:localhost", "IP:127.0.0.1").
    TlsFiles issue(const QString &name, const QStringList &subjectAltNames) const;
    // Makes this authority trusted by every TLS connection of the process.
    void trustForProcess() const;

private:
    QString m_folder;
    QString m_caCertificate;
    QString m_caKey;
};

} // namespace test_support
