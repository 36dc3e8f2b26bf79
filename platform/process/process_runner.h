#pragma once

#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// Starting other programs: awaited runs that collect their output, and
// detached starts. Replaceable, so that tests can put a stand-in program in
// place of the real one.
namespace platform {

// The program could not be started (missing, not executable).
class ProcessStartError : public AppError
{
public:
    using AppError::AppError;
};

// One program with its arguments, each passed as it is (no shell), and the
// variables set on top of the inherited environment.
struct ProcessCommand
{
    QString program;
    QStringList arguments;
    QHash<QString, QString> environment;
};

// How an awaited run ended.
struct ProcessResult
{
    int exitCode = 0;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return !crashed && exitCode == 0; }
    // Standard output read as UTF-8, trimmed.
    QString output() const;
    // Standard error read as UTF-8 and trimmed: all of it, and its first line.
    QString errorText() const;
    QString firstErrorLine() const;
};

class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Runs the command to its end, without a time limit. Throws ProcessStartError.
    virtual QCoro::Task<ProcessResult> run(ProcessCommand command);
    // Starts the command on its own; it outlives this process. Throws ProcessStartError.
    virtual void startDetached(const ProcessCommand &command);
};

} // namespace platform
