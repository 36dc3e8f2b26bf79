#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>

namespace platform {

// An RFC 5322 date ("Tue, 5 Jan 2025 10:41:59 +0200", with the obsolete zone
// names and comments) or an IMAP date-time ("05-Jan-2025 10:41:59 +0200"),
// as UTC. Invalid when the text is no such date.
QDateTime parseMailDate(QByteArrayView text);

// The RFC 5322 form of a moment, in its own offset from UTC.
QByteArray formatMailDate(const QDateTime &moment);

// IMAP's search date: day of the month as two digits, English month
// abbreviation and year ("05-Jan-2025").
QByteArray imapSearchDate(QDate date);

} // namespace platform
