/*
 * Turns the bytes of a PDF into text lines or page pictures, either in a child process or, when
 * the sandbox names no program, through a direct call of the reader off the calling thread. Both
 * kinds of request share one coroutine, which starts the child, feeds it the PDF, gathers its
 * output and turns its exit code into a result or an exception. The arguments built here must keep
 * the form the reader program's main accepts: "lines" with two tolerances, or "images" alone.
 */
#include "order_intake/mail/pdf_text.h"

#include "order_intake/mail/pdf_helper.h"
#include "order_intake/mail/pdf_reader.h"
#include "platform/concurrency/off_thread.h"
#include "platform/errors/format_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// Also the answer when the reader crashes, gives output that does not parse or ends with an
// unexpected exit code.
const QString tooLarge = u"το PDF είναι πολύ μεγάλο ή πολύπλοκο για ανάγνωση"_s;
const QString tooSlow = u"η ανάγνωση του PDF αργεί υπερβολικά"_s;

// What the PDF reader program gave: its records, and whether its text was cut.
struct Reading
{
    QList<QByteArray> records;
    bool cut = false;
};

// What the PDF reader program gives for the bytes, read within the sandbox's
// limits; its failures thrown again.
QCoro::Task<Reading> readApart(PdfSandbox sandbox, QStringList arguments, QByteArray bytes)
{
    // The signal handlers below hold these by reference; declared before the process, they are
    // destroyed after it.
    QByteArray output;
    bool overflow = false;
    bool late = false;
    QProcess process;
    process.setProgram(sandbox.program);
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    const rlim_t memory = rlim_t(sandbox.memoryBytes);
    // At least one second: a negative setting would otherwise become a huge limit in an unsigned
    // rlim_t.
    const rlim_t seconds = rlim_t(std::max(1, sandbox.cpuSeconds));
    // Runs in the child between fork and exec, so the limits bind the reader and not this process.
    // Only async-signal-safe calls belong here, hence the plain numbers worked out beforehand.
    process.setChildProcessModifier([memory, seconds] {
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer's shadow memory reserves terabytes of addresses
        const rlimit space{memory, memory};
        setrlimit(RLIMIT_AS, &space);
#else
        Q_UNUSED(memory);
#endif
        // The program ends itself on SIGXCPU; the hard limit kills it a second later.
        const rlimit processor{seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &processor);
        // A crash leaves no core file, which could hold the customer's PDF.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    });
#endif
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        output += process.readAllStandardOutput();
        // Chunks can still arrive after the kill; the exchange makes sure it is sent once.
        if (output.size() > sandbox.outputBytes && !std::exchange(overflow, true))
            process.kill();
    });
    // Wall-clock time, because a reader that is blocked or starved uses no processor time and
    // would not reach RLIMIT_CPU.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &process, [&] {
        late = true;
        process.kill();
    });
    deadline.start(sandbox.millis);
    process.start();
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        throw platform::AppError(u"το πρόγραμμα ανάγνωσης PDF δεν ξεκινά"_s);
    process.write(bytes);
    // The reader reads its input to the end before it starts, so without this it would wait until
    // the deadline.
    process.closeWriteChannel();
    // A process that has already ended sends no further finished signal to wait for. The wait has
    // no time limit of its own (-1): the deadline ends it by killing the process.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(-1);
    // Takes what arrived after the last readyRead. These bytes bypass the handler above, so the
    // size is compared again below.
    output += process.readAllStandardOutput();
    // Comes before the other checks: a process killed at the deadline also counts as crashed and
    // would be reported as too large.
    if (late || (process.exitStatus() == QProcess::NormalExit && process.exitCode() == pdf_helper::OutOfTime))
        throw platform::FormatError(tooSlow);
    const std::optional<QList<QByteArray>> records = pdf_helper::records(output);
    if (overflow || output.size() > sandbox.outputBytes || process.exitStatus() != QProcess::NormalExit || !records)
        throw platform::FormatError(tooLarge);
    // For the two failure codes the first record is the error message, and the exception is
    // rebuilt here with the same text.
    switch (process.exitCode()) {
    case pdf_helper::Done:
    case pdf_helper::DoneCut:
        co_return Reading{*records, process.exitCode() == pdf_helper::DoneCut};
    case pdf_helper::FormatFailure:
        throw platform::FormatError(QString::fromUtf8(records->value(0)));
    case pdf_helper::OtherFailure:
        throw platform::AppError(QString::fromUtf8(records->value(0)));
    default:
        throw platform::FormatError(tooLarge);
    }
}

} // namespace

QString PdfSandbox::defaultProgram()
{
    // A variable that is set but empty counts as not set.
    const QString named = qEnvironmentVariable("TALLIBO_PDF_HELPER");
    if (!named.isEmpty())
        return named;
#ifdef Q_OS_WIN
    return {};
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"tallibo-pdf"_s);
#endif
}

QCoro::Task<PdfLines> pdfLines(QByteArray bytes, double yTol, double xTol)
{
    return pdfLines(std::move(bytes), yTol, xTol, PdfSandbox());
}

QCoro::Task<PdfLines> pdfLines(QByteArray bytes, double yTol, double xTol, PdfSandbox sandbox)
{
    if (sandbox.program.isEmpty()) {
        // The lambda holds its own QByteArray, so the work does not depend on this coroutine's
        // parameter.
        auto work = [bytes, yTol, xTol] { return readPdfLines(bytes, yTol, xTol); };
        platform::Outcome<PdfLines> outcome = co_await platform::offThread(std::move(work));
        co_return outcome.take();
    }
    const QStringList arguments{u"lines"_s, QString::number(yTol), QString::number(xTol)};
    const Reading reading = co_await readApart(std::move(sandbox), arguments, std::move(bytes));
    PdfLines read{{}, reading.cut};
    for (const QByteArray &line : reading.records)
        read.lines.append(QString::fromUtf8(line));
    co_return read;
}

QCoro::Task<QList<QByteArray>> pdfImages(QByteArray bytes)
{
    return pdfImages(std::move(bytes), PdfSandbox());
}

QCoro::Task<QList<QByteArray>> pdfImages(QByteArray bytes, PdfSandbox sandbox)
{
    if (sandbox.program.isEmpty()) {
        auto work = [bytes] { return readPdfImages(bytes); };
        platform::Outcome<QList<QByteArray>> outcome = co_await platform::offThread(std::move(work));
        co_return outcome.take();
    }
    // The records are JPEG bytes and are handed on as they are, unlike the lines, which are
    // decoded from UTF-8.
    const QStringList arguments{u"images"_s};
    co_return (co_await readApart(std::move(sandbox), arguments, std::move(bytes))).records;
}

} // namespace order_intake
