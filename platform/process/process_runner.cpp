#include "platform/process/process_runner.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

void prepare(QProcess &process, const ProcessCommand &command)
{
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
}

// The message of a program that cannot be started here.
QString notAvailableMessage(const QString &program)
{
    return u"Το πρόγραμμα «"_s + program + u"» δεν είναι διαθέσιμο σε αυτό το σύστημα."_s;
}

} // namespace

QString ProcessResult::output() const
{
    return QString::fromUtf8(standardOutput).trimmed();
}

QString ProcessResult::errorText() const
{
    return QString::fromUtf8(standardError).trimmed();
}

QString ProcessResult::firstErrorLine() const
{
    const QString text = errorText();
    const qsizetype end = text.indexOf(u'\n');
    return (end < 0 ? text : text.left(end)).trimmed();
}

QCoro::Task<ProcessResult> ProcessRunner::run(ProcessCommand command)
{
    QProcess process;
    prepare(process, command);
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    process.start();
    // Starting ends in Running, or in NotRunning when the program cannot be run.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        throw ProcessStartError(notAvailableMessage(command.program));
    process.closeWriteChannel();
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(-1);
    ProcessResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}

void ProcessRunner::startDetached(const ProcessCommand &command)
{
    QProcess process;
    prepare(process, command);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw ProcessStartError(notAvailableMessage(command.program));
}

} // namespace platform
