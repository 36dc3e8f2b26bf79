#pragma once

#include "platform/mail/imap_data.h"
#include "platform/mail/mail_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace platform {

class MailSocket;
class ImapCommand;

// An asynchronous IMAP4rev1 client (RFC 3501) for one connection at a time.
// Arguments are taken by value: a command may wait for its turn after the
// caller's temporaries are gone.
// Commands run one after the other: a command started while another one runs
// waits for its turn. Every wait for the server ends after the command
// time-out without progress, and a command ends once its answer comes slower
// than `pace` allows. Besides the first answer for each message it fetches, a
// command reads at most maxCommandData bytes of untagged responses.
//
// Failures: MailConnectionError (connection failed, dropped, timed out, too
// slow, not secured; the connection is closed), ImapSyntaxError (unreadable
// or too large answer; the connection is closed), ImapCommandError (NO or
// BAD; the connection stays).
class ImapClient
{
public:
    static constexpr qint64 maxCommandData = 16 * 1024 * 1024;

    explicit ImapClient(std::chrono::milliseconds commandTimeout = std::chrono::seconds(30), MailPace pace = {});
    ~ImapClient();
    ImapClient(const ImapClient &) = delete;
    ImapClient &operator=(const ImapClient &) = delete;

    // Connects, reads the greeting and, for StartTls, upgrades the connection
    // before anything else is sent. Replaces a previous connection.
    QCoro::Task<> connectToServer(MailServer server);
    // LOGIN; the password travels as a quoted string or, when it cannot, as a literal.
    QCoro::Task<> login(QString user, QString password);
    // Connected and logged in, as far as the client knows.
    bool isLoggedIn() const;

    QCoro::Task<QList<ImapMailbox>> list(QString reference, QString pattern);
    // Opens the mailbox read-only; reading then never changes flags.
    QCoro::Task<ImapMailboxState> examine(ImapMailbox mailbox);
    QCoro::Task<ImapMailboxState> select(ImapMailbox mailbox);
    // UID SEARCH with criteria written by the caller ("SINCE 05-Jan-2025"),
    // answered in the short ESEARCH form when the server offers it.
    QCoro::Task<QList<qint64>> uidSearch(QByteArray criteria);
    // UID FETCH of the given UIDs with the items as written ("(UID ENVELOPE)",
    // "BODY.PEEK[]"); one entry per requested message the server returned.
    // FETCH responses for other messages (a server may tell of changes) are
    // left out.
    QCoro::Task<QList<ImapMessage>> uidFetch(QList<qint64> uids, QByteArray items);
    // The same, keeping nothing: every FETCH response for a requested message
    // goes to `each` as it arrives, with the items of that response and the
    // message's UID (a server may spread one message's items over several
    // responses).
    QCoro::Task<> uidFetch(QList<qint64> uids, QByteArray items, std::function<void(const ImapMessage &)> each);
    // UID FETCH in `mailbox`, which is EXAMINEd first unless it is selected
    // already, in either mode: the items must leave flags alone (BODY.PEEK[],
    // not BODY[]). When the server refuses the fetch in a mailbox held
    // selected (a server may drop the selection), it is EXAMINEd and the fetch
    // sent once more.
    QCoro::Task<QList<ImapMessage>> uidFetchIn(ImapMailbox mailbox, QList<qint64> uids, QByteArray items);
    // UID STORE, e.g. action "+FLAGS" with flags {"\\Seen"}.
    QCoro::Task<> uidStore(QList<qint64> uids, QByteArray action, QList<QByteArray> flags);
    // LOGOUT; the connection is closed afterwards, also when LOGOUT fails.
    QCoro::Task<> logout();

private:
    enum class State { Disconnected, NotAuthenticated, Authenticated, Selected };
    class Turn;
    struct TurnAwaiter;

    // Takes each untagged response of a command as it arrives; true for the
    // first answer for a message the command fetches, which the command's
    // data limit leaves out.
    using DataHandler = std::function<bool(const ImapResponse &)>;
    // Takes each FETCH response for a requested message, with its UID.
    using FetchHandler = std::function<void(const ImapResponse &, qint64 uid)>;

    QCoro::Task<Turn> nextTurn();
    void endTurn();
    // Runs one command; untagged responses go to `onData`. Returns the tagged OK.
    QCoro::Task<ImapResponse> run(ImapCommand command, DataHandler onData = {});
    // One response; `size` takes its size on the wire.
    QCoro::Task<ImapResponse> readResponse(qint64 *size = nullptr);
    QCoro::Task<ImapMailboxState> open(QByteArray verb, ImapMailbox mailbox);
    QCoro::Task<> fetch(QList<qint64> uids, QByteArray items, FetchHandler onFetch);
    QCoro::Task<QList<ImapMessage>> fetchAll(QList<qint64> uids, QByteArray items);
    // Takes the capabilities a response announces, in a CAPABILITY response or code.
    void noteCapabilities(const ImapResponse &response);
    MailSocket &socket();

    std::chrono::milliseconds m_timeout;
    MailPace m_pace;
    std::unique_ptr<MailSocket> m_socket;
    State m_state = State::Disconnected;
    QByteArray m_selected; // the encoded name of the selected mailbox while Selected
    QList<QByteArray> m_capabilities; // as last announced, upper case
    int m_nextTag = 1;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
    QObject m_context; // resumes waiting commands from the event loop while the client lives
};

} // namespace platform
