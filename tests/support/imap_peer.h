#pragma once

#include "tests/support/dovecot_server.h"
#include "tests/support/test_pki.h"

#include <QStringList>
#include <QTemporaryDir>

namespace test_support {

// A started Dovecot that every TLS connection of the process trusts, for
// "localhost" with TLS from the start on port(), holding one user with their
// folders (Maildir++ names) besides INBOX.
class ImapPeer
{
public:
    ImapPeer(const QString &user, const QString &password, const QStringList &folders = {})
        : m_pki(m_folder.path())
        , m_dovecot(m_folder.path(), m_pki.issue(QStringLiteral("localhost"), {QStringLiteral("DNS:localhost")}))
    {
        m_pki.trustForProcess();
        m_dovecot.addUser(user, password);
        for (const QString &folder : folders)
            m_dovecot.addFolder(user, folder);
        m_dovecot.start();
    }

    quint16 port() const { return m_dovecot.imapsPort(); }

private:
    QTemporaryDir m_folder;
    TestPki m_pki;
    DovecotServer m_dovecot;
};

} // namespace test_support
