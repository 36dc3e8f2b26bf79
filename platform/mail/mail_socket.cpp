#include "platform/mail/mail_socket.h"

#include "platform/mail/mail_error.h"

#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

// Wakes the one coroutine that waits for the socket at the next sign of life
// (data, written bytes, a state change, an error) or at its time-out. The
// coroutine resumes from the event loop, never inside a socket signal.
class SocketActivity : public QObject
{
public:
    struct Wait
    {
        SocketActivity *activity;
        std::chrono::milliseconds timeout;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            activity->m_waiter = waiter;
            activity->m_timedOut = false;
            activity->m_timer.start(timeout);
        }
        // False when the time-out ended the wait.
        bool await_resume() const noexcept { return !activity->m_timedOut; }
    };

    SocketActivity()
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { wake(true); });
    }

    Wait wait(std::chrono::milliseconds timeout) { return {this, timeout}; }
    void poke() { wake(false); }

private:
    void wake(bool timedOut)
    {
        if (!m_waiter)
            return;
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
        m_timer.stop();
        m_timedOut = timedOut;
        QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
    bool m_timedOut = false;
};

MailSocket::MailSocket(std::chrono::milliseconds timeout, MailPace pace)
    : m_timeout(timeout)
    , m_pace(pace)
    , m_socket(std::make_unique<QSslSocket>())
    , m_activity(std::make_unique<SocketActivity>())
{
    QSslSocket *socket = m_socket.get();
    SocketActivity *activity = m_activity.get();
    const auto poke = [activity] { activity->poke(); };
    QObject::connect(socket, &QSslSocket::readyRead, activity, poke);
    QObject::connect(socket, &QSslSocket::bytesWritten, activity, poke);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, activity, poke);
    QObject::connect(socket, &QSslSocket::stateChanged, activity, poke);
    QObject::connect(socket, &QSslSocket::errorOccurred, activity, poke);
    QObject::connect(socket, &QSslSocket::encrypted, activity, poke);
    QObject::connect(socket, &QSslSocket::sslErrors, activity, [this](const QList<QSslError> &errors) {
        m_sslErrors = errors;
        m_activity->poke();
    });
}

MailSocket::~MailSocket() = default;

QCoro::Task<> MailSocket::connectToServer(MailServer server)
{
    m_server = std::move(server);
    if (!QSslSocket::supportsSsl())
        throw MailConnectionError(u"Η ασφαλής σύνδεση (TLS) δεν είναι διαθέσιμη σε αυτόν τον υπολογιστή."_s);
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    const bool implicitTls = m_server.security == MailSecurity::ImplicitTls;
    if (implicitTls)
        m_socket->connectToHostEncrypted(m_server.host, m_server.port);
    else
        m_socket->connectToHost(m_server.host, m_server.port);
    for (;;) {
        if (implicitTls ? m_socket->isEncrypted() : m_socket->state() == QAbstractSocket::ConnectedState)
            co_return;
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            fail(failureText());
        co_await waitForProgress();
    }
}

QCoro::Task<> MailSocket::startTls()
{
    takeArrived();
    if (m_start < m_buffer.size())
        fail(u"Ο διακομιστής email "_s % m_server.host
             % u" έστειλε μη κρυπτογραφημένα δεδομένα κατά την έναρξη της ασφαλούς σύνδεσης."_s);
    m_socket->startClientEncryption();
    for (;;) {
        if (m_socket->isEncrypted())
            co_return;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            fail(failureText());
        co_await waitForProgress();
    }
}

QCoro::Task<QByteArray> MailSocket::readLine()
{
    qsizetype searched = m_start; // where the line end was not found yet
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', searched);
        if (end >= 0)
            co_return take(end + 1 - m_start);
        if (m_buffer.size() - m_start > maxLineLength)
            fail(u"Ο διακομιστής email "_s % m_server.host % u" έστειλε απάντηση που δεν αναγνωρίζεται."_s);
        searched = m_buffer.size() - m_start;
        co_await waitForData();
        searched += m_start;
    }
}

QCoro::Task<QByteArray> MailSocket::read(qsizetype size)
{
    while (m_buffer.size() - m_start < size)
        co_await waitForData();
    co_return take(size);
}

QByteArray MailSocket::take(qsizetype size)
{
    QByteArray bytes = m_buffer.sliced(m_start, size);
    m_start += size;
    // A buffer grown by a large answer gives its memory back once read.
    constexpr qsizetype keptCapacity = 256 * 1024;
    if (m_start == m_buffer.size() && m_buffer.capacity() > keptCapacity) {
        m_buffer = QByteArray();
        m_start = 0;
    }
    return bytes;
}

void MailSocket::takeArrived()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    m_buffer.remove(0, m_start);
    m_start = 0;
    // Straight into the buffer, which keeps its capacity from one read to the next.
    const qsizetype kept = m_buffer.size();
    m_buffer.resize(kept + available);
    const qint64 read = qMax<qint64>(m_socket->read(m_buffer.data() + kept, available), 0);
    m_buffer.resize(kept + read);
    m_exchangeBytes += read;
}

QCoro::Task<> MailSocket::waitForData()
{
    const qsizetype before = m_buffer.size() - m_start;
    for (;;) {
        takeArrived();
        if (m_buffer.size() - m_start > before)
            co_return;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            fail(failureText());
        co_await waitForProgress();
    }
}

void MailSocket::write(const QByteArray &bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        fail(failureText());
    m_socket->write(bytes);
}

void MailSocket::startExchange()
{
    m_exchange.start();
    m_exchangeBytes = 0;
}

std::optional<std::chrono::milliseconds> MailSocket::exchangeTimeLeft() const
{
    if (!m_exchange.isValid())
        return std::nullopt;
    const std::chrono::milliseconds allowed =
        m_pace.grace + std::chrono::milliseconds(m_exchangeBytes * 1000 / m_pace.bytesPerSecond);
    return allowed - std::chrono::milliseconds(m_exchange.elapsed());
}

bool MailSocket::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool MailSocket::isEncrypted() const
{
    return m_socket->isEncrypted();
}

void MailSocket::close()
{
    m_socket->abort();
    m_buffer.clear();
    m_start = 0;
}

QCoro::Task<> MailSocket::waitForProgress()
{
    const auto slow = [this]() -> QString {
        return u"Ο διακομιστής email "_s % m_server.host % u" απαντά πολύ αργά."_s;
    };
    const std::optional<std::chrono::milliseconds> left = exchangeTimeLeft();
    if (left && left->count() <= 0)
        fail(slow());
    const bool paced = left && *left < m_timeout; // the pace ends this wait before the silence does
    // An lvalue: GCC 12 loses a temporary awaiter across the suspension.
    SocketActivity::Wait wait = m_activity->wait(paced ? *left : m_timeout);
    const bool progressed = co_await wait;
    if (!progressed)
        fail(paced ? slow() : u"Ο διακομιστής email "_s % m_server.host % u" δεν απάντησε εγκαίρως."_s);
}

void MailSocket::fail(const QString &message)
{
    close();
    throw MailConnectionError(message);
}

QString certificateProblem(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::CertificateExpired:
        return u"έχει λήξει"_s;
    case QSslError::CertificateNotYetValid:
        return u"δεν ισχύει ακόμη"_s;
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return u"είναι αυτοϋπογεγραμμένο"_s;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return u"ο εκδότης του είναι άγνωστος"_s;
    case QSslError::HostNameMismatch:
        return u"έχει εκδοθεί για άλλο όνομα διακομιστή"_s;
    case QSslError::CertificateRevoked:
        return u"έχει ανακληθεί"_s;
    default:
        return u"δεν περνά τους ελέγχους ασφαλείας"_s;
    }
}

QString MailSocket::failureText() const
{
    const QString &host = m_server.host;
    if (!m_sslErrors.isEmpty()) {
        // What is wrong with the certificate itself comes before whom it names.
        const auto named = std::find_if(m_sslErrors.cbegin(), m_sslErrors.cend(), [](const QSslError &error) {
            return error.error() != QSslError::HostNameMismatch;
        });
        const QSslError &error = named != m_sslErrors.cend() ? *named : m_sslErrors.first();
        return u"Η ασφαλής σύνδεση με τον διακομιστή "_s % host
               % u" απέτυχε: το πιστοποιητικό του δεν είναι έγκυρο ("_s % certificateProblem(error) % u")."_s;
    }
    switch (m_socket->error()) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return u"Η ασφαλής σύνδεση (TLS) με τον διακομιστή "_s % host % u" απέτυχε."_s;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        return u"Δεν έγινε σύνδεση με τον διακομιστή email "_s % host % u":"_s
               % QString::number(m_server.port) % u"."_s;
    default:
        return u"Η σύνδεση με τον διακομιστή email "_s % host % u" διακόπηκε."_s;
    }
}

} // namespace platform
