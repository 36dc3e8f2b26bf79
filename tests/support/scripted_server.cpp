#include "tests/support/scripted_server.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <stdexcept>

namespace test_support {

class ScriptedServer::Session
{
public:
    Session(ScriptedServer &server, qintptr descriptor)
        : m_server(server)
    {
        m_socket.setSocketDescriptor(descriptor);
        QFile key(server.m_tls.key);
        if (!key.open(QIODevice::ReadOnly))
            throw std::runtime_error("stand-in key unreadable");
        m_socket.setPrivateKey(QSslKey(&key, QSsl::Ec));
        m_socket.setLocalCertificate(server.m_tls.certificate);
        QObject::connect(&m_socket, &QSslSocket::readyRead, &m_socket, [this] { play(); });
        QObject::connect(&m_socket, &QSslSocket::bytesWritten, &m_socket, [this] { topUp(); });
        QObject::connect(&m_socket, &QSslSocket::encryptedBytesWritten, &m_socket, [this] { topUp(); });
        QObject::connect(&m_drip, &QTimer::timeout, &m_socket, [this] { dripOne(); });
        if (server.m_implicitTls)
            m_socket.startServerEncryption();
        play();
    }

private:
    void play()
    {
        m_buffer += m_socket.readAll();
        const QList<Step> &script = m_server.m_script;
        while (m_step < script.size()) {
            const Step &step = script[m_step];
            switch (step.kind) {
            case Step::Kind::Send:
                write(withTag(step.data));
                break;
            case Step::Kind::Expect: {
                const qsizetype end = m_buffer.indexOf('\n');
                if (end < 0)
                    return;
                QByteArray line = m_buffer.first(end + 1);
                m_buffer.remove(0, end + 1);
                line = line.trimmed();
                m_server.m_received.append(line);
                static const QRegularExpression command(QStringLiteral("^(\\S+) [A-Z]"));
                if (const auto match = command.match(QString::fromUtf8(line)); match.hasMatch())
                    m_tag = match.captured(1).toUtf8();
                if (!QRegularExpression(QString::fromUtf8(step.data)).match(QString::fromUtf8(line)).hasMatch()) {
                    m_server.m_mismatches.append(line);
                    m_socket.disconnectFromHost();
                    m_step = script.size();
                    return;
                }
                break;
            }
            case Step::Kind::StartTls:
                m_socket.startServerEncryption();
                break;
            case Step::Kind::Close:
                m_socket.disconnectFromHost();
                break;
            case Step::Kind::Flood:
            case Step::Kind::Drip:
                m_endless = withTag(step.data);
                m_step = script.size();
                if (step.kind == Step::Kind::Drip)
                    m_drip.start(step.interval);
                else
                    topUp();
                return;
            }
            ++m_step;
        }
    }

    QByteArray withTag(QByteArray text) const { return text.replace("{tag}", m_tag); }

    void write(const QByteArray &bytes)
    {
        m_server.m_sent += bytes.size();
        m_socket.write(bytes);
    }

    // A flood keeps a little queued for the client, never more.
    void topUp()
    {
        if (m_endless.isEmpty() || m_drip.isActive())
            return;
        constexpr qint64 queued = 256 * 1024;
        while (m_socket.state() == QAbstractSocket::ConnectedState
               && m_socket.bytesToWrite() + m_socket.encryptedBytesToWrite() < queued)
            write(m_endless);
    }

    void dripOne()
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_drip.stop();
            return;
        }
        write(m_endless.sliced(m_dripped++ % m_endless.size(), 1));
    }

    ScriptedServer &m_server;
    QSslSocket m_socket;
    QByteArray m_buffer;
    QByteArray m_tag;
    qsizetype m_step = 0;
    QByteArray m_endless; // what a flood or a drip sends
    QTimer m_drip;
    qsizetype m_dripped = 0;
};

ScriptedServer::ScriptedServer(QList<Step> script, const TlsFiles &tls, bool implicitTls)
    : m_script(std::move(script))
    , m_tls(tls)
    , m_implicitTls(implicitTls)
{
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("stand-in server cannot listen");
}

ScriptedServer::~ScriptedServer() = default;

void ScriptedServer::incomingConnection(qintptr descriptor)
{
    ++m_connections;
    m_sessions.push_back(std::make_unique<Session>(*this, descriptor));
}

} // namespace test_support
