// Listing and reading mail through the IMAP source against a real Dovecot on
// 127.0.0.1 (implicit TLS, started like the tests start it), side by side with
// the same commands sent over a bare TLS socket whose answers are read to
// their end without being parsed: the transfer floor.
//
// INBOX holds 5,000 messages over 30 days and "Big" 50,000; every tenth
// message carries a 200 KB workbook or PDF. Prints the median wall and CPU
// time of each step, and for the large listing the peak resident memory it
// added and what it still holds afterwards.
//
//   bench_imap [rounds]     (default 7)
#include "order_intake/mail/sources.h"
#include "platform/mail/mail_date.h"
#include "tests/support/coro_wait.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/test_pki.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <utility>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

constexpr int inboxCount = 5000;
constexpr int bigCount = 50000;
constexpr int readCount = 50;
constexpr int days = 30;
const QString user = u"alice"_s;
const QString password = u"secret"_s;
const QString bigFolder = u"Big"_s;

// Items and search criterion exactly as the source sends them.
const QByteArray listItems = "(UID ENVELOPE BODYSTRUCTURE)";

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// A base64 attachment body of about 200 KB, lines of 76.
QByteArray attachmentBody(quint32 seed)
{
    QByteArray bytes(150 * 1024, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QByteArray base64 = bytes.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        lines += base64.mid(i, 76) + "\r\n";
    return lines;
}

// Message n: a Greek sender and subject in encoded words, every tenth with an attachment.
QByteArray message(int n, const QDateTime &date)
{
    static const QByteArray workbook = attachmentBody(1);
    static const QByteArray pdf = attachmentBody(2);
    const QByteArray number = QByteArray::number(n);
    const QString name = (n % 3 == 0 ? u"Γιώργος Παπαδόπουλος "_s : u"Ελένη Κ. "_s) + QString::number(n % 97);
    const QString subject = u"Παραγγελία αρ. "_s + QString::number(n) + u" — παράδοση Τρίτη"_s;
    const QByteArray subjectText = n % 2 ? "=?UTF-8?B?" + subject.toUtf8().toBase64() + "?=" : "Order " + number;
    const QByteArray head = "From: =?UTF-8?B?" + name.toUtf8().toBase64() + "?= <customer"
                            + QByteArray::number(n % 500) + "@example.gr>\nTo: orders@example.test\nSubject: "
                            + subjectText + "\nDate: " + platform::formatMailDate(date) + "\nMessage-ID: <" + number
                            + ".1700000000@mail.example.gr>\nMIME-Version: 1.0\n";
    const QByteArray text = "Καλημέρα σας,\n\n10 ΚΙΒ φέτα\n24 ΤΕΜ γιαούρτι 1kg\n\nΕυχαριστώ\n";
    if (n % 10 != 0)
        return crlf(head + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + text);
    const bool isWorkbook = n % 20 == 0;
    const QByteArray file = "order-" + number + (isWorkbook ? ".xlsx" : ".pdf");
    const QByteArray type = isWorkbook ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                       : "application/pdf";
    const QByteArray boundary = "--b-" + number;
    return crlf(head + "Content-Type: multipart/mixed; boundary=\"b-" + number + "\"\n\n" + boundary
                + "\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + text + boundary
                + "\nContent-Type: " + type + "; name=\"" + file + "\"\nContent-Disposition: attachment; filename=\""
                + file + "\"\nContent-Transfer-Encoding: base64\n\n")
           + (isWorkbook ? workbook : pdf) + boundary + "--\r\n";
}

void fill(test_support::DovecotServer &dovecot, const QString &encodedFolder, int count)
{
    // Spread over the last 29 days, oldest first.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 span = qint64(days - 1) * 24 * 3600;
    for (int n = 1; n <= count; ++n) {
        const QDateTime received = now.addSecs(-span + span * n / count - 60);
        dovecot.addMessage(user, encodedFolder, message(n, received), received);
    }
}

// Reads nothing: the attachments' contents are another benchmark's business.
class IgnoredAttachments : public AttachmentCollector
{
public:
    QCoro::Task<> add(std::optional<QString>, QByteArray) override { co_return; }
    QStringList lines() const override { return {}; }
    QStringList notes() const override { return {}; }
};

// The floor: one IMAP connection that writes commands and reads the answers
// to their tagged completion, skipping literals, parsing nothing else.
class RawImap
{
public:
    explicit RawImap(quint16 port)
    {
        m_socket.connectToHostEncrypted(u"localhost"_s, port);
        if (!m_socket.waitForEncrypted(10000))
            throw std::runtime_error("floor: no TLS");
        readUntil("* OK");
        command("LOGIN " + user.toUtf8() + ' ' + password.toUtf8());
    }

    // Sends one command and reads its whole answer; returns the answer when `keep`.
    QByteArray command(const QByteArray &text, bool keep = false)
    {
        const QByteArray tag = 'F' + QByteArray::number(++m_tag);
        m_socket.write(tag + ' ' + text + "\r\n");
        return readUntil(tag + ' ', keep);
    }

private:
    // Reads responses up to and including the line that starts with `prefix`.
    QByteArray readUntil(const QByteArray &prefix, bool keep = true)
    {
        QByteArray kept;
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n', m_pos);
            if (end < 0) {
                more();
                continue;
            }
            const QByteArrayView line(m_buffer.constData() + m_pos, end + 1 - m_pos);
            if (keep)
                kept += line;
            m_pos = end + 1;
            if (line.startsWith(prefix))
                return kept;
            if (line.endsWith("}\r\n")) {
                const qsizetype open = line.lastIndexOf('{');
                qint64 literal = line.sliced(open + 1, line.size() - open - 4).toLongLong();
                while (literal > 0) {
                    if (m_pos == m_buffer.size())
                        more();
                    const qint64 step = std::min<qint64>(literal, m_buffer.size() - m_pos);
                    if (keep)
                        kept += QByteArrayView(m_buffer.constData() + m_pos, step);
                    m_pos += step;
                    literal -= step;
                }
            }
        }
    }

    void more()
    {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(30000))
            throw std::runtime_error("floor: the server went silent");
        m_buffer += m_socket.readAll();
    }

    QSslSocket m_socket;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    int m_tag = 0;
};

QByteArray searchCriterion()
{
    const QDateTime cutOff = QDateTime::currentDateTime().addSecs(-qint64(days) * 24 * 3600);
    return "SINCE " + platform::imapSearchDate(cutOff.date());
}

// EXAMINE, UID SEARCH and UID FETCH as the source sends them, answers unparsed
// except for the UID set the search returned.
void floorListing(RawImap &imap, const QByteArray &folder)
{
    imap.command("EXAMINE " + folder);
    const QByteArray found = imap.command("UID SEARCH RETURN (ALL) " + searchCriterion(), true);
    const qsizetype all = found.indexOf(" ALL ");
    if (all < 0)
        throw std::runtime_error("floor: nothing found");
    const QByteArray set = found.mid(all + 5, found.indexOf('\r', all) - all - 5);
    imap.command("UID FETCH " + set + ' ' + listItems);
}

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
};

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

Sample measure(const std::function<void()> &step)
{
    QElapsedTimer wall;
    const double cpu = cpuMs();
    wall.start();
    step();
    return {wall.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

Sample median(QList<Sample> samples)
{
    const auto middle = [&](auto member) {
        QList<double> values;
        for (const Sample &sample : samples)
            values.append(sample.*member);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {middle(&Sample::wallMs), middle(&Sample::cpuMs)};
}

// Runs both steps `rounds` times, taking turns at going first: the medians of each.
std::pair<Sample, Sample> sideBySide(int rounds, const std::function<void()> &project,
                                     const std::function<void()> &floor)
{
    QList<Sample> ours;
    QList<Sample> bare;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0)
            ours.append(measure(project));
        bare.append(measure(floor));
        if (round % 2 == 1)
            ours.append(measure(project));
    }
    return {median(ours), median(bare)};
}

// Resident memory in MB from /proc/self/status ("VmRSS", "VmHWM").
double memoryMb(const QByteArray &field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void report(const char *step, const Sample &project, const Sample &floor)
{
    std::printf("%-38s project %8.1f ms (%7.1f ms CPU)   floor %8.1f ms (%7.1f ms CPU)   ratio %.2f\n", step,
                project.wallMs, project.cpuMs, floor.wallMs, floor.cpuMs, project.wallMs / floor.wallMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QTemporaryDir folder;
    test_support::TestPki pki(folder.path());
    const test_support::TlsFiles tls = pki.issue(u"localhost"_s, {u"DNS:localhost"_s});
    pki.trustForProcess();
    test_support::DovecotServer dovecot(folder.path(), tls);
    dovecot.addUser(user, password);
    dovecot.addFolder(user, bigFolder);
    QElapsedTimer setup;
    setup.start();
    fill(dovecot, {}, inboxCount);
    fill(dovecot, bigFolder, bigCount);
    dovecot.start();
    std::printf("maildirs written in %.1f s\n", setup.elapsed() / 1e3);

    const auto attachments = [] { return std::make_unique<IgnoredAttachments>(); };
    const auto inbox = createImap(u"localhost"_s, dovecot.imapsPort(), user, password, u"INBOX"_s, attachments);
    const auto big = createImap(u"localhost"_s, dovecot.imapsPort(), user, password, bigFolder, attachments);
    RawImap floor(dovecot.imapsPort());

    // Dovecot builds its indexes and caches on the first listing; the floor
    // warms them so that the project's first listing starts on a clean heap.
    setup.restart();
    floorListing(floor, "INBOX");
    floorListing(floor, bigFolder.toUtf8());
    std::printf("first listings (server caches built) in %.1f s\n", setup.elapsed() / 1e3);

    double peak = 0;
    double held = 0;
    double heldTrimmed = 0;
    qsizetype listed = 0;
    bool first = true;
    const auto [bigProject, bigFloor] = sideBySide(
        rounds,
        [&] {
            const double before = memoryMb("VmRSS");
            resetPeak();
            listed = syncAwait(big->list(days)).size();
            if (std::exchange(first, false)) {
                peak = memoryMb("VmHWM") - before;
                held = memoryMb("VmRSS") - before;
                malloc_trim(0); // what stays now is alive, not cached by the allocator
                heldTrimmed = memoryMb("VmRSS") - before;
            }
        },
        [&] { floorListing(floor, bigFolder.toUtf8()); });
    if (listed != bigCount)
        throw std::runtime_error("Big: unexpected listing");
    report("list 30 days, 50,000 messages", bigProject, bigFloor);
    std::printf("  first listing: peak %.0f MB above the resident memory before it, %.0f MB still held after "
                "(%.0f MB once the allocator returns its free pages)\n",
                peak, held, heldTrimmed);

    QList<MailHeader> headers;
    const auto [inboxProject, inboxFloor] = sideBySide(
        rounds, [&] { headers = syncAwait(inbox->list(days)); }, [&] { floorListing(floor, "INBOX"); });
    report("list 30 days, 5,000 messages", inboxProject, inboxFloor);
    std::printf("  50,000 / 5,000 listing time: %.1fx\n", bigProject.wallMs / inboxProject.wallMs);

    QStringList withAttachments;
    for (const MailHeader &header : headers) {
        if (header.hasAttachments && withAttachments.size() < readCount)
            withAttachments.append(header.id);
    }
    if (headers.size() != inboxCount || withAttachments.size() != readCount)
        throw std::runtime_error("INBOX: unexpected listing");
    // Both read in a mailbox selected before, the source's by its listing.
    floor.command("EXAMINE INBOX");
    const auto [readProject, readFloor] = sideBySide(
        rounds,
        [&] {
            for (const QString &id : withAttachments)
                syncAwait(inbox->read(id));
        },
        [&] {
            for (const QString &id : withAttachments)
                floor.command("UID FETCH " + id.toUtf8() + " BODY.PEEK[]");
        });
    report("read 50 with attachments after a listing", readProject, readFloor);

    syncAwait(inbox->close());
    syncAwait(big->close());
    return 0;
}
