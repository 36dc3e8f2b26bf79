#pragma once

#include <QUrl>

// Which outside addresses the prospecting application opens, and which it
// opens without asking first.
namespace prospecting {

// Addresses that may be opened at all: http(s), mail and telephone.
bool isOpenableLink(const QUrl &address);
// Addresses opened without a question: mail and telephone addresses, and https
// addresses whose host is a trusted domain or a subdomain of one.
bool isTrustedLink(const QUrl &address);

} // namespace prospecting
