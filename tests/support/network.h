#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace test_support {

// A TCP port of 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

// A port of 127.0.0.1 that nothing listens on, for tables of cases: a free
// port chosen there could be taken by a stand-in the test starts later.
// Privileged, and the stand-ins and servers of the tests take ephemeral ones.
inline constexpr quint16 closedPort = 1;

// Waits until something accepts connections on 127.0.0.1:port; false after `seconds`.
bool waitForPort(quint16 port, int seconds = 10);

// For QProcess::setChildProcessModifier: the server started ends when the
// test process ends, also when it crashes.
void stopWithTheTest();

// Runs a program to its end; throws std::runtime_error with its error output when it fails.
QString runProgram(const QString &program, const QStringList &arguments);

} // namespace test_support
