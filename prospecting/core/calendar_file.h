#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The iCalendar file of a business's appointment: one event with a reminder
// 30 minutes before it.
namespace prospecting {

// The whole file text: lines folded at 75 octets of UTF-8, each ended by
// CR LF. The event lasts 30 minutes from start; an empty or missing location
// and an empty description leave their lines out. `now` is the stamp time.
// Every text, the UID's stem too, is escaped. Throws AppError "Η ώρα του
// ραντεβού δεν είναι έγκυρη." for a start that is invalid or outside the
// years 1 to 9999.
QString buildIcs(const QString &description, const std::optional<QString> &location, const QDateTime &start,
                 const QString &title, const QString &uidStem,
                 const QDateTime &now = QDateTime::currentDateTimeUtc());

// A text value as iCalendar writes it: backslash, ";" and "," escaped, every
// line break (CR LF, LF, a bare CR, U+0085, U+2028, U+2029) written as "\n",
// and control characters other than tab left out.
QString escapeIcsText(const QString &text);

// One content line cut so that no physical line passes 75 octets of UTF-8;
// continuation lines start with a blank. Code points are never split.
QString foldIcsLine(const QString &line);

} // namespace prospecting
