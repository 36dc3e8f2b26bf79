#pragma once

#include <QString>
#include <QtGlobal>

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

} // namespace platform
