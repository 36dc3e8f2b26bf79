#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace test_support {

// A TCP port of 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

// Waits until something accepts connections on 127.0.0.1:port; false after `seconds`.
bool waitForPort(quint16 port, int seconds = 10);

// For QProcess::setChildProcessModifier: the server started ends when the
// test process ends, also when it crashes.
void stopWithTheTest();

// Runs a program to its end; throws std::runtime_error with its error output when it fails.
QString runProgram(const QString &program, const QStringList &arguments);

} // namespace test_support
