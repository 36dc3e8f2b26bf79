// Time, peak memory and bytes sent when an IMAP server answers one command
// without end: a flood of untagged responses the command does not use, of
// mailboxes, of a message already answered, one response of ten million words,
// and an answer dripped one byte every 100 ms. Each case runs in a process of
// its own against a scripted stand-in server (implicit TLS), under a 4 GiB
// address-space limit and a 200 s wall-clock limit.
//
//   build/bench/imap_limits           the table
//   build/bench/imap_limits <case>    one case: "<ms> <peak MiB> <bytes sent> <outcome>"
#include "platform/mail/imap_client.h"
#include "platform/mail/mail_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_pki.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::ScriptedServer;
using test_support::syncAwait;

namespace {

struct Case
{
    const char *name;
    ScriptedServer::Step answer; // what follows the command
    std::function<QCoro::Task<>(ImapClient &)> command;
};

QCoro::Task<> listAll(ImapClient &client)
{
    co_await client.list(QString(), u"*"_s);
}

QCoro::Task<> fetchEach(ImapClient &client)
{
    const QList<qint64> uids{7};
    co_await client.uidFetch(uids, "(UID ENVELOPE)"_ba, [](const ImapMessage &) {});
}

QCoro::Task<> searchAll(ImapClient &client)
{
    co_await client.uidSearch("ALL"_ba);
}

// One SEARCH response of ten million words over lines joined by empty literals.
QByteArray manyWords()
{
    QByteArray line = "* SEARCH";
    QByteArray response;
    for (int i = 0; i < 10'000'000; ++i) {
        line += " 1";
        if (line.size() > 60'000) {
            response += line + " {0}\r\n";
            line.clear();
        }
    }
    return response + line + "\r\n{tag} OK done\r\n";
}

const Case cases[] = {
    {"junk-during-LIST", ScriptedServer::flood("* 3 RECENT\r\n"), listAll},
    {"long-junk-during-FETCH", ScriptedServer::flood("* OK " + QByteArray(2000, 'x') + "\r\n"), fetchEach},
    {"mailboxes-without-end", ScriptedServer::flood("* LIST () \"/\" INBOX\r\n"), listAll},
    {"one-message-again",
     ScriptedServer::flood("* 1 FETCH (UID 7 ENVELOPE (NIL \"" + QByteArray(1000, 's') + "\"))\r\n"), fetchEach},
    {"ten-million-words", ScriptedServer::send(manyWords()), searchAll},
    {"drip-100ms", ScriptedServer::drip("* 1 FETCH (UID 7 FLAGS ())\r\n", std::chrono::milliseconds(100)), fetchEach},
};

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

int runOnce(const Case &limitCase)
{
    rlimit space{4LL << 30, 4LL << 30};
    setrlimit(RLIMIT_AS, &space);
    QTemporaryDir folder;
    test_support::TestPki pki(folder.path());
    const test_support::TlsFiles tls = pki.issue(u"localhost"_s, {u"DNS:localhost"_s});
    pki.trustForProcess();
    ScriptedServer server({ScriptedServer::send("* OK ready\r\n"), ScriptedServer::expect("LOGIN"),
                           ScriptedServer::send("{tag} OK in\r\n"), ScriptedServer::expect("."), limitCase.answer},
                          tls, true);
    ImapClient client;
    syncAwait(client.connectToServer({u"localhost"_s, server.port(), MailSecurity::ImplicitTls}));
    syncAwait(client.login(u"alice"_s, u"secret"_s));
    QElapsedTimer timer;
    timer.start();
    const auto report = [&](const QString &outcome) {
        std::printf("%lld %ld %lld %s\n", timer.elapsed(), peakMiB(), server.sent(), qPrintable(outcome));
        std::fflush(stdout);
    };
    QTimer::singleShot(std::chrono::seconds(200), [&] {
        report(u"still running"_s);
        std::_Exit(0);
    });
    try {
        syncAwait(limitCase.command(client));
        report(u"answered"_s);
    } catch (const AppError &error) {
        report(error.message());
    } catch (const std::bad_alloc &) {
        report(u"bad_alloc"_s);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 2) {
        for (const Case &limitCase : cases) {
            if (arguments[1] == QLatin1StringView(limitCase.name))
                return runOnce(limitCase);
        }
        return 2;
    }
    std::printf("%-24s %8s %9s %12s  %s\n", "case", "ms", "peak MiB", "bytes sent", "outcome");
    for (const Case &limitCase : cases) {
        QProcess run;
        run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(limitCase.name)});
        run.waitForFinished(-1);
        const QStringList fields = QString::fromUtf8(run.readAllStandardOutput()).trimmed().split(u' ');
        if (fields.size() < 4) {
            std::printf("%-24s failed (exit %d)\n", limitCase.name, run.exitCode());
            continue;
        }
        std::printf("%-24s %8s %9s %12s  %s\n", limitCase.name, qPrintable(fields[0]), qPrintable(fields[1]),
                    qPrintable(fields[2]), qPrintable(fields.mid(3).join(u' ')));
    }
    return 0;
}
