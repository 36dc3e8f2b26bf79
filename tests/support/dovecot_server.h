#pragma once

#include "tests/support/test_pki.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>

namespace test_support {

// A real Dovecot IMAP server in the foreground, everything in one folder of
// the test: configuration, users (passwd-file), Maildir homes, sockets.
// STARTTLS on imapPort(), implicit TLS on imapsPort(), both on 127.0.0.1.
// Mail folders use Maildir++ with "." as hierarchy separator.
class DovecotServer
{
public:
    DovecotServer(const QString &folder, const TlsFiles &tls);
    ~DovecotServer();
    DovecotServer(const DovecotServer &) = delete;
    DovecotServer &operator=(const DovecotServer &) = delete;

    void addUser(const QString &user, const QString &password);
    // A Maildir++ folder under its on-disk (modified UTF-7) name, e.g. "Parent.Child".
    void addFolder(const QString &user, const QString &encodedName);
    // A message in INBOX ("" folder) or a folder, unseen, received at `received`;
    // returns its Maildir base name.
    QString addMessage(const QString &user, const QString &encodedFolder, const QByteArray &raw,
                       const QDateTime &received);
    // The Maildir flags of a message ("S" for \Seen), as Dovecot keeps them in the file name.
    QString maildirFlags(const QString &user, const QString &encodedFolder, const QString &baseName) const;

    // The command lines a user's connections sent after logging in, connection
    // by connection, as far as Dovecot's raw log has them.
    QList<QByteArray> commands(const QString &user) const;

    void start();
    void stop();
    quint16 imapPort() const { return m_imapPort; }
    quint16 imapsPort() const { return m_imapsPort; }
    QString log();

private:
    QString maildir(const QString &user, const QString &encodedFolder) const;
    QString rawlog(const QString &user) const;
    void writeConfig() const;
    void giveHomesToMailUser() const;

    QString m_folder;
    TlsFiles m_tls;
    quint16 m_imapPort = 0;
    quint16 m_imapsPort = 0;
    int m_messageCount = 0;
    QProcess m_process;
};

} // namespace test_support
