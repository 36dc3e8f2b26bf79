#pragma once

#include "tests/support/test_pki.h"

#include <QByteArray>
#include <QList>
#include <QTcpServer>

#include <chrono>
#include <memory>

class QSslSocket;

namespace test_support {

// A stand-in line server on 127.0.0.1 that plays one script per connection:
// it sends lines, waits for lines that match patterns, switches to TLS
// (STARTTLS) or closes, or sends one text for ever (a flood or a drip, the
// last step it plays). After the last step it stays silent with the
// connection open. "{tag}" in a sent text is replaced by the tag of the last
// command line received (a word, a space and an upper-case command name).
class ScriptedServer : public QTcpServer
{
public:
    struct Step
    {
        enum class Kind { Send, Expect, StartTls, Close, Flood, Drip };
        Kind kind;
        QByteArray data; // the text to send, or the regular expression a received line must match
        std::chrono::milliseconds interval{}; // Drip: the time between two bytes
    };

    static Step send(const QByteArray &text) { return {Step::Kind::Send, text}; }
    static Step expect(const QByteArray &pattern) { return {Step::Kind::Expect, pattern}; }
    static Step startTls() { return {Step::Kind::StartTls, {}}; }
    static Step close() { return {Step::Kind::Close, {}}; }
    // The text over and over, as fast as the client reads it, until the connection ends.
    static Step flood(const QByteArray &text) { return {Step::Kind::Flood, text}; }
    // The text over and over, one byte every `interval`, until the connection ends.
    static Step drip(const QByteArray &text, std::chrono::milliseconds interval)
    {
        return {Step::Kind::Drip, text, interval};
    }

    // implicitTls: the connection is TLS from its first byte.
    ScriptedServer(QList<Step> script, const TlsFiles &tls, bool implicitTls);
    ~ScriptedServer() override;

    quint16 port() const { return serverPort(); }
    // Every line received, without its line end, over all connections.
    const QList<QByteArray> &received() const { return m_received; }
    // Lines that did not match the step that expected them.
    const QList<QByteArray> &mismatches() const { return m_mismatches; }
    int connections() const { return m_connections; }
    // Every byte handed to the connections to send.
    qint64 sent() const { return m_sent; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Session;

    QList<Step> m_script;
    TlsFiles m_tls;
    bool m_implicitTls;
    QList<QByteArray> m_received;
    QList<QByteArray> m_mismatches;
    int m_connections = 0;
    qint64 m_sent = 0;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

} // namespace test_support
