#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The body of a message as the text lines the matching engine reads.
namespace order_intake {

// Plain text of an HTML body: one line per block, " | " between table cells,
// character references decoded, hidden elements (head, style, script) left
// out; lines joined by LF, no empty lines.
QString htmlToText(QStringView html);

// The text cut at every line break (CR LF, LF, CR, VT, FF, FS, GS, RS, NEL,
// LS, PS), without a last empty piece.
QStringList splitLines(QStringView text);

// The trimmed non-empty lines of a body, cut where a quoted earlier message
// begins after at least four kept lines.
QStringList bodyLines(QStringView body);

// The most lines of one message, and characters of one line, that are read.
inline constexpr qsizetype maxLines = 400;
inline constexpr qsizetype maxLineLength = 4000;

// Caps the lines at maxLines and each line at maxLineLength characters; when
// it cuts, a note saying so is appended.
void finish(QStringList &lines, QStringList &notes);

} // namespace order_intake
