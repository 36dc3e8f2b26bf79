#include "tests/backend/local_backend.h"

#include "backend/server/token_signer.h"
#include "tests/support/network.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace test_support {
namespace {

const QByteArray secret = QByteArrayLiteral("a-secret-of-the-tests-only-0123456789");

QString localPg()
{
    return QStringLiteral(TESSARO_LOCAL_PG);
}

} // namespace

LocalBackend::LocalBackend(const QString &dir, const QStringList &serverArguments)
    : m_dir(dir)
{
    runProgram(u"bash"_s, {localPg(), u"remove"_s, m_dir});
    runProgram(u"bash"_s, {localPg(), u"start"_s, m_dir});
    runProgram(u"bash"_s, {localPg(), u"migrate"_s, m_dir});
    runProgram(u"bash"_s, {localPg(), u"psql"_s, m_dir, u"-f"_s, QStringLiteral(TESSARO_BACKEND_FIXTURE)});

    m_secretFile = m_dir + u"/jwt-secret"_s;
    QFile file(m_secretFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(secret) != secret.size())
        throw std::runtime_error("cannot write the secret file");
    file.close();
    const QString home = QFileInfo(m_dir + u"/home"_s).isSymLink() ? QFileInfo(m_dir + u"/home"_s).symLinkTarget()
                                                                   : m_dir;
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setChildProcessModifier(stopWithTheTest);
    m_server->start(QStringLiteral(TESSARO_BACKEND_PROGRAM),
                    QStringList{u"--pg-host"_s, home, u"--jwt-secret-file"_s, m_secretFile, u"--codes-file"_s,
                                codesFile()}
                        + serverArguments);
    const QRegularExpression ready(uR"(listening on (\S+) anon key (\S+))"_s);
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        m_server->waitForReadyRead(200);
        m_log += m_server->readAll();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(m_log));
        if (match.hasMatch()) {
            m_url = QUrl(match.captured(1));
            m_anonKey = match.captured(2);
            break;
        }
        if (m_server->state() == QProcess::NotRunning)
            break;
    }
    if (m_url.isEmpty())
        throw std::runtime_error("tessaro-backend did not start: " + m_log.toStdString());
    psql(u"update auth.users set email_confirmed_at = now(), encrypted_password = "
         "extensions.crypt(split_part(email, '@', 1) || '-password-1', extensions.gen_salt('bf', 4))"_s);
}

LocalBackend::~LocalBackend()
{
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(5000))
            m_server->kill();
        m_server->waitForFinished(5000);
    }
    try {
        runProgram(u"bash"_s, {localPg(), u"remove"_s, m_dir});
    } catch (const std::exception &) {
        // Left for the next run, which removes it first.
    }
}

QString LocalBackend::codesFile() const
{
    return m_dir + u"/codes.txt"_s;
}

QString LocalBackend::lastCode(const QString &email) const
{
    QFile file(codesFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString code;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 3 && parts[0] == email.toLower())
            code = parts[2];
    }
    return code;
}

QString LocalBackend::psql(const QString &sql) const
{
    return runProgram(u"bash"_s, {localPg(), u"psql"_s, m_dir, u"-At"_s, u"-c"_s, sql}).trimmed();
}

QString LocalBackend::signedToken(const QJsonObject &claims) const
{
    return backend::TokenSigner(secret).sign(claims);
}

QString LocalBackend::log()
{
    m_log += m_server->readAll();
    return QString::fromUtf8(m_log);
}

} // namespace test_support
