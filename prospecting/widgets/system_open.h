#pragma once

#include <QUrl>

#include <functional>

namespace prospecting {

// Asks the system to open the address (a web page, a mail or telephone
// address, a saved file) in its default way; whether it could.
bool openWithSystem(const QUrl &address);
// Tests put a recorder in place of the system.
void setSystemOpener(std::function<bool(const QUrl &)> opener);

} // namespace prospecting
