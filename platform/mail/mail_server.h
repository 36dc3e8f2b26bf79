#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

namespace platform {

// How a mail connection is secured. There is no clear-text mode.
enum class MailSecurity {
    ImplicitTls, // TLS from the first byte
    StartTls,    // connect in the clear and upgrade before anything else is said
};

struct MailServer
{
    QString host;
    quint16 port = 0;
    MailSecurity security = MailSecurity::ImplicitTls;
};

// How slowly a server may answer: one exchange (a command and its answer) may
// take `grace`, and one second more for every `bytesPerSecond` bytes it
// brings. A server that drips its answer ends the exchange; a slow but steady
// one gets the time its answer needs.
struct MailPace
{
    std::chrono::milliseconds grace = std::chrono::minutes(2);
    qint64 bytesPerSecond = 16 * 1024; // above 0
};

} // namespace platform
