#include "tests/support/dovecot_server.h"

#include "tests/support/network.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace test_support {
namespace {

void writeFile(const QString &path, const QByteArray &content, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    if (!file.open(mode) || file.write(content) != content.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

void makePath(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error(("cannot make " + path).toStdString());
}

} // namespace

DovecotServer::DovecotServer(const QString &folder, const TlsFiles &tls)
    : m_folder(folder)
    , m_tls(tls)
{
    // Dovecot's auth process runs as its own user and must reach the users file.
    QFile::setPermissions(m_folder, QFile::permissions(m_folder) | QFile::ReadOther | QFile::ExeOther
                                        | QFile::ReadGroup | QFile::ExeGroup);
    makePath(m_folder + QStringLiteral("/run"));
    writeFile(m_folder + QStringLiteral("/users"), {});
}

DovecotServer::~DovecotServer()
{
    stop();
}

void DovecotServer::addUser(const QString &user, const QString &password)
{
    writeFile(m_folder + QStringLiteral("/users"), (user + QStringLiteral(":{PLAIN}") + password + QLatin1Char('\n')).toUtf8(),
              QIODevice::Append);
    for (const char *sub : {"cur", "new", "tmp"})
        makePath(maildir(user, {}) + QLatin1Char('/') + QLatin1String(sub));
    makePath(rawlog(user));
    giveHomesToMailUser();
}

void DovecotServer::addFolder(const QString &user, const QString &encodedName)
{
    for (const char *sub : {"cur", "new", "tmp"})
        makePath(maildir(user, encodedName) + QLatin1Char('/') + QLatin1String(sub));
    giveHomesToMailUser();
}

QString DovecotServer::addMessage(const QString &user, const QString &encodedFolder, const QByteArray &raw,
                                  const QDateTime &received)
{
    // Increasing names keep Dovecot's UIDs in the order of adding.
    ++m_messageCount;
    const QString baseName = QStringLiteral("%1.M%2.tessaro").arg(1700000000 + m_messageCount).arg(m_messageCount);
    const QString path = maildir(user, encodedFolder) + QStringLiteral("/cur/") + baseName + QStringLiteral(":2,");
    writeFile(path, raw);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(received, QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot date a message");
    // Before start() every home is handed over at once.
    if (m_process.state() != QProcess::NotRunning)
        giveHomesToMailUser();
    return baseName;
}

QString DovecotServer::maildirFlags(const QString &user, const QString &encodedFolder, const QString &baseName) const
{
    for (const char *sub : {"cur", "new"}) {
        const QDir dir(maildir(user, encodedFolder) + QLatin1Char('/') + QLatin1String(sub));
        for (const QString &name : dir.entryList({baseName + QLatin1Char('*')}, QDir::Files)) {
            const qsizetype info = name.indexOf(QStringLiteral(":2,"));
            return info < 0 ? QString() : name.mid(info + 3);
        }
    }
    throw std::runtime_error(("no message " + baseName).toStdString());
}

void DovecotServer::start()
{
    giveHomesToMailUser();
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_imapPort = freeTcpPort();
        m_imapsPort = freeTcpPort();
        writeConfig();
        m_process.setChildProcessModifier(stopWithTheTest);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/sbin/dovecot"),
                        {QStringLiteral("-F"), QStringLiteral("-c"), m_folder + QStringLiteral("/dovecot.conf")});
        if (!m_process.waitForStarted())
            throw std::runtime_error("dovecot did not start");
        if (waitForPort(m_imapPort) && waitForPort(m_imapsPort))
            return;
        stop(); // most likely a port taken in between: try others
    }
    throw std::runtime_error(("dovecot is not listening: " + log()).toStdString());
}

void DovecotServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QList<QByteArray> DovecotServer::commands(const QString &user) const
{
    // One "<time>-<pid>.in" file per connection, from the login on.
    QList<QByteArray> lines;
    const QDir dir(rawlog(user));
    for (const QString &name : dir.entryList({QStringLiteral("*.in")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + file.fileName()).toStdString());
        // "<seconds>.<microseconds> <command line>"
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                lines.append(line.sliced(space + 1).trimmed());
        }
    }
    return lines;
}

QString DovecotServer::log()
{
    return QString::fromLocal8Bit(m_process.readAll());
}

QString DovecotServer::rawlog(const QString &user) const
{
    return m_folder + QStringLiteral("/home/") + user + QStringLiteral("/rawlog");
}

QString DovecotServer::maildir(const QString &user, const QString &encodedFolder) const
{
    const QString base = m_folder + QStringLiteral("/home/") + user + QStringLiteral("/Maildir");
    return encodedFolder.isEmpty() ? base : base + QStringLiteral("/.") + encodedFolder;
}

void DovecotServer::writeConfig() const
{
    const QByteArray folder = m_folder.toUtf8();
    const QByteArray config = "base_dir = " + folder + "/run\n"
                              "state_dir = " + folder + "/run/state\n"
                              "instance_name = tessaro-test-imap\n"
                              "protocols = imap\n"
                              "listen = 127.0.0.1\n"
                              "service imap-login {\n"
                              "  inet_listener imap {\n"
                              "    address = 127.0.0.1\n"
                              "    port = " + QByteArray::number(m_imapPort) + "\n"
                              "  }\n"
                              "  inet_listener imaps {\n"
                              "    address = 127.0.0.1\n"
                              "    port = " + QByteArray::number(m_imapsPort) + "\n"
                              "    ssl = yes\n"
                              "  }\n"
                              "}\n"
                              "ssl = yes\n"
                              "ssl_cert = <" + m_tls.certificate.toUtf8() + "\n"
                              "ssl_key = <" + m_tls.key.toUtf8() + "\n"
                              "auth_mechanisms = plain login\n"
                              "log_path = /dev/stderr\n"
                              "info_log_path = /dev/stderr\n"
                              "passdb {\n"
                              "  driver = passwd-file\n"
                              "  args = scheme=PLAIN username_format=%u " + folder + "/users\n"
                              "}\n"
                              "userdb {\n"
                              "  driver = static\n"
                              "  args = uid=nobody gid=nogroup home=" + folder + "/home/%u\n"
                              "}\n"
                              "mail_location = maildir:~/Maildir\n"
                              "rawlog_dir = %h/rawlog\n"
                              "auth_failure_delay = 0\n";
    writeFile(m_folder + QStringLiteral("/dovecot.conf"), config);
}

void DovecotServer::giveHomesToMailUser() const
{
    runProgram(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), m_folder + QStringLiteral("/home")});
}

} // namespace test_support
