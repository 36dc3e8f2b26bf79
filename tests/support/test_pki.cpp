#include "tests/support/test_pki.h"

#include "tests/support/network.h"

#include <QFile>
#include <QSslConfiguration>

#include <stdexcept>

namespace test_support {
namespace {

const QString openssl = QStringLiteral("openssl");

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

} // namespace

TestPki::TestPki(const QString &folder)
    : m_folder(folder)
    , m_caCertificate(folder + QStringLiteral("/ca.pem"))
    , m_caKey(folder + QStringLiteral("/ca.key"))
{
    runProgram(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-keyout"), m_caKey, QStringLiteral("-out"), m_caCertificate,
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=Tessaro Test CA"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

QSslCertificate TestPki::caCertificate() const
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_caCertificate);
    if (certificates.isEmpty())
        throw std::runtime_error("test CA certificate unreadable");
    return certificates.first();
}

TlsFiles TestPki::issue(const QString &name, const QStringList &subjectAltNames) const
{
    const QString base = m_folder + QLatin1Char('/') + name;
    const TlsFiles files{base + QStringLiteral(".pem"), base + QStringLiteral(".key")};
    const QString request = base + QStringLiteral(".csr");
    const QString extensions = base + QStringLiteral(".ext");
    writeFile(extensions, "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                          "extendedKeyUsage=serverAuth\nsubjectAltName="
                              + subjectAltNames.join(QLatin1Char(',')).toLatin1() + '\n');
    runProgram(openssl, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                         files.key, QStringLiteral("-out"), request, QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
    runProgram(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
                         m_caCertificate, QStringLiteral("-CAkey"), m_caKey, QStringLiteral("-CAcreateserial"),
                         QStringLiteral("-out"), files.certificate, QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-extfile"), extensions});
    return files;
}

void TestPki::trustForProcess() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(caCertificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace test_support
