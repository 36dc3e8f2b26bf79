#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The address as it goes into an SMTP path or an address header: trimmed,
// printable ASCII without spaces, angle brackets or quotes. Anything else
// (a line break that would start a new command or header, an empty address)
// throws MailAddressError.
QByteArray checkedMailAddress(const QString &address);

} // namespace platform
