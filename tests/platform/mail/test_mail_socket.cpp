// Refused server certificates are told in Greek, never in Qt's English reason.
#include "platform/mail/mail_error.h"
#include "platform/mail/mail_socket.h"
#include "tests/support/coro_wait.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_pki.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::ScriptedServer;
using test_support::TestPki;
using test_support::TlsFiles;
using test_support::failureOf;

class TestMailSocket : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TestPki> m_trusted;
    std::unique_ptr<TestPki> m_unknown;

    TestPki &pki(const QString &name, std::unique_ptr<TestPki> &slot)
    {
        QDir().mkpath(m_folder.filePath(name));
        slot = std::make_unique<TestPki>(m_folder.filePath(name));
        return *slot;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        pki(u"trusted"_s, m_trusted).trustForProcess();
        pki(u"unknown"_s, m_unknown);
    }

    void reasons_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("expired") << int(QSslError::CertificateExpired) << u"έχει λήξει"_s;
        QTest::newRow("not yet valid") << int(QSslError::CertificateNotYetValid) << u"δεν ισχύει ακόμη"_s;
        QTest::newRow("self-signed") << int(QSslError::SelfSignedCertificate) << u"είναι αυτοϋπογεγραμμένο"_s;
        QTest::newRow("self-signed in the chain")
            << int(QSslError::SelfSignedCertificateInChain) << u"είναι αυτοϋπογεγραμμένο"_s;
        QTest::newRow("unknown issuer")
            << int(QSslError::UnableToGetLocalIssuerCertificate) << u"ο εκδότης του είναι άγνωστος"_s;
        QTest::newRow("untrusted") << int(QSslError::CertificateUntrusted) << u"ο εκδότης του είναι άγνωστος"_s;
        QTest::newRow("another host")
            << int(QSslError::HostNameMismatch) << u"έχει εκδοθεί για άλλο όνομα διακομιστή"_s;
        QTest::newRow("revoked") << int(QSslError::CertificateRevoked) << u"έχει ανακληθεί"_s;
        QTest::newRow("other") << int(QSslError::InvalidPurpose) << u"δεν περνά τους ελέγχους ασφαλείας"_s;
    }

    void reasons()
    {
        QFETCH(int, error);
        QFETCH(QString, reason);
        QCOMPARE(certificateProblem(QSslError(QSslError::SslError(error), m_trusted->caCertificate())), reason);
    }

    // A real handshake with servers whose certificates are refused.
    void refusedCertificates_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        QTest::newRow("for another host") << u"trusted"_s << u"127.0.0.1"_s
                                          << u"έχει εκδοθεί για άλλο όνομα διακομιστή"_s;
        QTest::newRow("of an unknown issuer") << u"unknown"_s << u"localhost"_s << u"ο εκδότης του είναι άγνωστος"_s;
        // The authority's own certificate: self-signed, and naming no host.
        QTest::newRow("self-signed") << u"self-signed"_s << u"localhost"_s << u"είναι αυτοϋπογεγραμμένο"_s;
    }

    void refusedCertificates()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(QString, reason);
        const TlsFiles tls = server == u"trusted"_s ? m_trusted->issue(u"localhost"_s, {u"DNS:localhost"_s})
                             : server == u"unknown"_s
                                 ? m_unknown->issue(u"localhost"_s, {u"DNS:localhost"_s})
                                 : TlsFiles{m_unknown->caFile(), QFileInfo(m_unknown->caFile()).path() + u"/ca.key"_s};
        ScriptedServer stand_in({ScriptedServer::send("* OK ready\r\n")}, tls, true);
        MailSocket socket(std::chrono::seconds(10));
        const QString message = failureOf(socket.connectToServer({host, stand_in.port(), MailSecurity::ImplicitTls}));
        QCOMPARE(message, u"Η ασφαλής σύνδεση με τον διακομιστή "_s + host
                              + u" απέτυχε: το πιστοποιητικό του δεν είναι έγκυρο ("_s + reason + u")."_s);
        QVERIFY(!socket.isConnected());
    }
};

TESSARO_TEST_GUILESS_MAIN(TestMailSocket)
#include "test_mail_socket.moc"
