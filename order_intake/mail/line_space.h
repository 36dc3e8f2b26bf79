#pragma once

#include <QStringView>

namespace order_intake {

// The white space that text lines are trimmed of and collapsed at: tab, LF,
// VT, FF, CR, U+001C..U+001F, space, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000 (not U+FEFF).
inline bool isLineSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return (c >= 0x1C && c <= 0x1F) || (c >= 0x2000 && c <= 0x200A);
    }
}

// The text without that white space at its start and end.
inline QStringView trimLineSpace(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isLineSpace(text[start].unicode()))
        ++start;
    while (end > start && isLineSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

} // namespace order_intake
