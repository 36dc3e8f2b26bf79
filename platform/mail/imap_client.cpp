#include "platform/mail/imap_client.h"

#include "platform/mail/imap_utf7.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mail_socket.h"

#include <QHash>
#include <QMetaObject>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

// One command: text, with the arguments that cannot be quoted sent as literals.
class ImapCommand
{
public:
    struct Part
    {
        QByteArray text;
        std::optional<QByteArray> literal; // sent after the text, once the server asks for it
    };

    explicit ImapCommand(QByteArray verb)
        : m_verb(std::move(verb))
    {
        m_parts.append({m_verb, std::nullopt});
    }

    // Appends an argument exactly as written.
    ImapCommand &raw(const QByteArray &text)
    {
        m_parts.last().text += ' ' + text;
        return *this;
    }

    // Appends an astring: quoted when every byte allows it, otherwise a literal.
    ImapCommand &string(const QByteArray &value)
    {
        const bool quotable = std::all_of(value.begin(), value.end(), [](char c) {
            return c > 0 && c < 0x7F && c != '\r' && c != '\n';
        });
        if (quotable) {
            QByteArray quoted = value;
            quoted.replace('\\', "\\\\").replace('"', "\\\"");
            return raw('"' + quoted + '"');
        }
        m_parts.last().text += " {" + QByteArray::number(value.size()) + '}';
        m_parts.last().literal = value;
        m_parts.append({{}, std::nullopt});
        return *this;
    }

    const QByteArray &verb() const { return m_verb; }
    const QList<Part> &parts() const { return m_parts; }

private:
    QByteArray m_verb;
    QList<Part> m_parts;
};

// Holds the client's one command slot; the next waiting command gets it when this ends.
class ImapClient::Turn
{
public:
    explicit Turn(ImapClient *client)
        : m_client(client)
    {
    }
    Turn(Turn &&other) noexcept
        : m_client(std::exchange(other.m_client, nullptr))
    {
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    Turn &operator=(Turn &&) = delete;
    ~Turn()
    {
        if (m_client)
            m_client->endTurn();
    }

private:
    ImapClient *m_client;
};

struct ImapClient::TurnAwaiter
{
    ImapClient *client;

    bool await_ready() const noexcept { return !client->m_busy; }
    void await_suspend(std::coroutine_handle<> waiter) { client->m_waiting.push_back(waiter); }
    Turn await_resume()
    {
        client->m_busy = true;
        return Turn(client);
    }
};

namespace {

[[noreturn]] void throwCommandError(const QByteArray &verb, const ImapResponse &response)
{
    const QString serverText = QString::fromUtf8(response.text).trimmed();
    throw ImapCommandError(u"Ο διακομιστής email απέρριψε την εντολή "_s % QString::fromLatin1(verb)
                               % (serverText.isEmpty() ? u"."_s : u": "_s % serverText),
                           response.name, response.code, response.text);
}

// The numeric argument of a response code such as "UIDVALIDITY 3857529045".
std::optional<qint64> codeNumber(const QByteArray &code, QByteArrayView name)
{
    const QList<QByteArray> words = code.split(' ');
    if (words.size() < 2 || words[0].compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = words[1].toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The largest response the client reads, literals included.
constexpr qint64 maxResponseSize = maxImapLiteral + 16 * 1024 * 1024;

// The UIDs as an IMAP sequence set, runs joined as ranges ("3:5,9").
QByteArray uidSet(QList<qint64> uids)
{
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    QByteArray set;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype last = i;
        while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1)
            ++last;
        if (!set.isEmpty())
            set += ',';
        set += QByteArray::number(uids[i]);
        if (last > i)
            set += ':' + QByteArray::number(uids[last]);
        i = last + 1;
    }
    return set;
}

ImapCommand fetchCommand(const QList<qint64> &uids, const QByteArray &items)
{
    ImapCommand command("UID FETCH"_ba);
    command.raw(uidSet(uids)).raw(items);
    return command;
}

// A FETCH response with its list of items.
bool isFetch(const ImapResponse &response)
{
    return response.name == "FETCH" && response.number && !response.values.isEmpty();
}

// The requested messages of one FETCH, and which of them were answered.
class FetchAnswers
{
public:
    explicit FetchAnswers(const QList<qint64> &uids)
    {
        for (const qint64 uid : uids)
            m_answered.insert(uid, false);
    }

    struct Answer
    {
        qint64 uid = 0;     // of the requested message; 0 when about no such message
        bool first = false; // the first response about it
    };

    // What a FETCH response is about. It may name the message by its sequence
    // number alone once an earlier one gave its UID.
    Answer of(const ImapResponse &response)
    {
        qint64 uid = 0;
        const QList<ImapValue> &items = response.values.first().items;
        for (qsizetype i = 0; i + 1 < items.size() && uid == 0; i += 2) {
            if (items[i].isAtom("UID"))
                uid = items[i + 1].number().value_or(0);
        }
        if (uid == 0)
            uid = m_uidBySequence.value(*response.number);
        const auto answered = m_answered.find(uid);
        if (answered == m_answered.end())
            return {};
        const bool first = !std::exchange(*answered, true);
        if (first)
            m_uidBySequence.insert(*response.number, uid);
        return {uid, first};
    }

private:
    QHash<qint64, bool> m_answered;
    QHash<qint64, qint64> m_uidBySequence;
};

} // namespace

ImapClient::ImapClient(std::chrono::milliseconds commandTimeout, MailPace pace)
    : m_timeout(commandTimeout)
    , m_pace(pace)
{
}

ImapClient::~ImapClient() = default;

QCoro::Task<ImapClient::Turn> ImapClient::nextTurn()
{
    // An lvalue: GCC 12 loses a temporary awaiter across the suspension.
    TurnAwaiter awaiter{this};
    co_return co_await awaiter;
}

void ImapClient::endTurn()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The slot passes straight to the next command, which resumes from the event loop.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QMetaObject::invokeMethod(&m_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

MailSocket &ImapClient::socket()
{
    if (!m_socket || !m_socket->isConnected())
        throw MailConnectionError(u"Δεν υπάρχει σύνδεση με τον διακομιστή email."_s);
    return *m_socket;
}

QCoro::Task<> ImapClient::connectToServer(MailServer server)
{
    const Turn turn = co_await nextTurn();
    m_state = State::Disconnected;
    m_capabilities.clear();
    m_socket = std::make_unique<MailSocket>(m_timeout, m_pace);
    m_socket->startExchange();
    co_await m_socket->connectToServer(server);
    const ImapResponse greeting = co_await readResponse();
    noteCapabilities(greeting);
    const QString host = server.host;
    if (greeting.kind != ImapResponse::Kind::Untagged || !greeting.isStatus() || greeting.name == "NO"
        || greeting.name == "BAD") {
        m_socket->close();
        throw ImapSyntaxError(u"Ο διακομιστής "_s % host % u" δεν μιλάει IMAP."_s);
    }
    if (greeting.name == "BYE") {
        m_socket->close();
        throw MailConnectionError(u"Ο διακομιστής email "_s % host % u" δεν δέχεται σύνδεση: "_s
                                  % QString::fromUtf8(greeting.text).trimmed());
    }
    const bool preauthenticated = greeting.name == "PREAUTH";
    if (server.security == MailSecurity::StartTls) {
        // STARTTLS is only allowed before authentication: a clear-text PREAUTH cannot be secured.
        bool accepted = !preauthenticated;
        if (accepted) {
            try {
                co_await run(ImapCommand("STARTTLS"_ba));
            } catch (const ImapCommandError &) {
                accepted = false;
            }
        }
        if (!accepted) {
            m_socket->close();
            throw MailConnectionError(u"Ο διακομιστής email "_s % host
                                      % u" δεν υποστηρίζει ασφαλή σύνδεση (STARTTLS)."_s);
        }
        co_await m_socket->startTls();
        m_capabilities.clear(); // what was said in the clear does not count
    }
    m_state = preauthenticated ? State::Authenticated : State::NotAuthenticated;
}

QCoro::Task<> ImapClient::login(QString user, QString password)
{
    const Turn turn = co_await nextTurn();
    // Capabilities change with the login; only those its answer announces are known.
    m_capabilities.clear();
    co_await run(ImapCommand("LOGIN"_ba).string(user.toUtf8()).string(password.toUtf8()));
    m_state = State::Authenticated;
}

bool ImapClient::isLoggedIn() const
{
    return m_socket && m_socket->isConnected() && (m_state == State::Authenticated || m_state == State::Selected);
}

QCoro::Task<QList<ImapMailbox>> ImapClient::list(QString reference, QString pattern)
{
    const Turn turn = co_await nextTurn();
    QList<ImapMailbox> mailboxes;
    co_await run(ImapCommand("LIST"_ba).string(encodeMailboxName(reference)).string(encodeMailboxName(pattern)),
                 [&](const ImapResponse &response) {
                     if (response.name == "LIST") {
                         if (auto mailbox = parseListResponse(response))
                             mailboxes.append(std::move(*mailbox));
                     }
                     return false;
                 });
    co_return mailboxes;
}

QCoro::Task<ImapMailboxState> ImapClient::examine(ImapMailbox mailbox)
{
    const Turn turn = co_await nextTurn();
    co_return co_await open("EXAMINE"_ba, mailbox);
}

QCoro::Task<ImapMailboxState> ImapClient::select(ImapMailbox mailbox)
{
    const Turn turn = co_await nextTurn();
    co_return co_await open("SELECT"_ba, mailbox);
}

QCoro::Task<ImapMailboxState> ImapClient::open(QByteArray verb, ImapMailbox mailbox)
{
    // A failed SELECT or EXAMINE leaves no mailbox selected.
    if (m_state == State::Selected)
        m_state = State::Authenticated;
    ImapMailboxState state;
    const auto take = [&](const ImapResponse &response) {
        if (response.name == "EXISTS" && response.number)
            state.exists = *response.number;
        else if (const auto uidValidity = codeNumber(response.code, "UIDVALIDITY"))
            state.uidValidity = *uidValidity;
        return false;
    };
    const ImapResponse done = co_await run(ImapCommand(verb).string(mailbox.encodedName), take);
    // The tagged OK's code tells the mode: [READ-ONLY] or [READ-WRITE].
    state.readOnly = done.code.compare("READ-ONLY", Qt::CaseInsensitive) == 0;
    m_state = State::Selected;
    m_selected = mailbox.encodedName;
    co_return state;
}

QCoro::Task<QList<qint64>> ImapClient::uidSearch(QByteArray criteria)
{
    const Turn turn = co_await nextTurn();
    ImapCommand command("UID SEARCH"_ba);
    if (m_capabilities.contains("ESEARCH"))
        command.raw("RETURN (ALL)"_ba); // the matches as ranges
    QList<qint64> uids;
    co_await run(command.raw(criteria), [&](const ImapResponse &response) {
        appendSearchResults(response, uids);
        return false;
    });
    co_return uids;
}

QCoro::Task<QList<ImapMessage>> ImapClient::uidFetch(QList<qint64> uids, QByteArray items)
{
    const Turn turn = co_await nextTurn();
    co_return co_await fetchAll(uids, items);
}

QCoro::Task<QList<ImapMessage>> ImapClient::uidFetchIn(ImapMailbox mailbox, QList<qint64> uids, QByteArray items)
{
    const Turn turn = co_await nextTurn();
    if (m_state == State::Selected && m_selected == mailbox.encodedName) {
        try {
            co_return co_await fetchAll(uids, items);
        } catch (const ImapCommandError &) {
            // Most likely the selection is gone: select again below.
        }
    }
    co_await open("EXAMINE"_ba, mailbox);
    co_return co_await fetchAll(uids, items);
}

QCoro::Task<> ImapClient::uidFetch(QList<qint64> uids, QByteArray items, std::function<void(const ImapMessage &)> each)
{
    const Turn turn = co_await nextTurn();
    co_await fetch(uids, items, [&](const ImapResponse &response, qint64 uid) {
        ImapMessage message;
        message.sequence = *response.number;
        mergeFetchItems(response.values.first(), message);
        message.uid = uid;
        each(message);
    });
}

QCoro::Task<QList<ImapMessage>> ImapClient::fetchAll(QList<qint64> uids, QByteArray items)
{
    QList<ImapMessage> messages;
    messages.reserve(uids.size());
    QHash<qint64, qsizetype> byUid;
    byUid.reserve(uids.size());
    co_await fetch(uids, items, [&](const ImapResponse &response, qint64 uid) {
        auto index = byUid.constFind(uid);
        if (index == byUid.cend()) {
            index = byUid.insert(uid, messages.size());
            messages.append(ImapMessage{});
            messages.last().sequence = *response.number;
        }
        mergeFetchItems(response.values.first(), messages[*index]);
        messages[*index].uid = uid;
    });
    co_return messages;
}

QCoro::Task<> ImapClient::fetch(QList<qint64> uids, QByteArray items, FetchHandler onFetch)
{
    FetchAnswers answers(uids);
    co_await run(fetchCommand(uids, items), [&](const ImapResponse &response) {
        const FetchAnswers::Answer answer = isFetch(response) ? answers.of(response) : FetchAnswers::Answer{};
        if (answer.uid != 0)
            onFetch(response, answer.uid);
        return answer.first;
    });
}

QCoro::Task<> ImapClient::uidStore(QList<qint64> uids, QByteArray action, QList<QByteArray> flags)
{
    const Turn turn = co_await nextTurn();
    co_await run(ImapCommand("UID STORE"_ba).raw(uidSet(uids)).raw(action).raw('(' + flags.join(' ') + ')'));
}

QCoro::Task<> ImapClient::logout()
{
    const Turn turn = co_await nextTurn();
    struct CloseAtEnd
    {
        ImapClient *client;
        ~CloseAtEnd()
        {
            client->m_state = State::Disconnected;
            if (client->m_socket)
                client->m_socket->close();
        }
    } closeAtEnd{this};
    co_await run(ImapCommand("LOGOUT"_ba));
}

void ImapClient::noteCapabilities(const ImapResponse &response)
{
    if (response.name == "CAPABILITY") {
        m_capabilities.clear();
        for (const ImapValue &value : response.values)
            m_capabilities.append(value.textOrEmpty().toUpper());
    } else if (const QByteArrayView code = response.code;
               response.isStatus() && code.size() > 11 && code.first(11).compare("CAPABILITY ", Qt::CaseInsensitive) == 0) {
        m_capabilities = response.code.sliced(11).toUpper().split(' ');
    }
}

QCoro::Task<ImapResponse> ImapClient::readResponse(qint64 *size)
{
    MailSocket &connection = socket();
    QByteArray line = co_await connection.readLine();
    QByteArray response = line;
    try {
        while (const auto literalSize = trailingLiteralSize(line)) {
            if (response.size() + *literalSize > maxResponseSize)
                throw ImapSyntaxError::tooLarge();
            response += co_await connection.read(*literalSize);
            line = co_await connection.readLine();
            response += line;
        }
        if (size)
            *size = response.size();
        co_return parseImapResponse(response);
    } catch (const ImapSyntaxError &) {
        connection.close();
        throw;
    }
}

QCoro::Task<ImapResponse> ImapClient::run(ImapCommand command, DataHandler onData)
{
    MailSocket &connection = socket();
    connection.startExchange();
    const QByteArray tag = 'A' + QByteArray::number(m_nextTag++).rightJustified(4, '0');
    std::optional<QByteArray> goodbye; // the text of an untagged BYE
    qint64 dataRead = 0;                // untagged, the first answers for fetched messages aside

    // The next response that is not untagged data; untagged data goes to the handler.
    const auto nextStatus = [&]() -> QCoro::Task<ImapResponse> {
        for (;;) {
            std::optional<ImapResponse> response;
            qint64 size = 0;
            try {
                response = co_await readResponse(&size);
            } catch (const MailConnectionError &) {
                if (!goodbye)
                    throw;
            }
            if (!response) {
                throw MailConnectionError(u"Ο διακομιστής email έκλεισε τη σύνδεση: "_s
                                          % QString::fromUtf8(*goodbye).trimmed());
            }
            if (response->kind != ImapResponse::Kind::Untagged)
                co_return *response;
            noteCapabilities(*response);
            if (response->name == "BYE")
                goodbye = response->text;
            bool answer = false;
            try {
                answer = onData && onData(*response);
            } catch (...) {
                connection.close(); // the rest of the answer is still on its way
                throw;
            }
            if (!answer && (dataRead += size) > maxCommandData) {
                connection.close();
                throw ImapSyntaxError(u"Ο διακομιστής email έστειλε υπερβολικά πολλά δεδομένα στην εντολή "_s
                                      % QString::fromLatin1(command.verb()) % u"."_s);
            }
        }
    };
    const auto finish = [&](const ImapResponse &response) {
        if (response.kind != ImapResponse::Kind::Tagged || response.tag != tag) {
            connection.close();
            throw ImapSyntaxError(u"Ο διακομιστής email απάντησε εκτός σειράς."_s);
        }
        if (response.name != "OK")
            throwCommandError(command.verb(), response);
        noteCapabilities(response);
    };

    QByteArray text = tag + ' ';
    for (const ImapCommand::Part &part : command.parts()) {
        text += part.text;
        if (!part.literal)
            continue;
        connection.write(text + "\r\n");
        text.clear();
        const ImapResponse response = co_await nextStatus();
        if (response.kind != ImapResponse::Kind::Continuation)
            finish(response); // the server refused the command before its literal
        connection.write(*part.literal);
    }
    connection.write(text + "\r\n");
    const ImapResponse done = co_await nextStatus();
    finish(done);
    co_return done;
}

} // namespace platform
