#include "order_intake/ui/order_page/line_colours.h"

#include "order_intake/app/order.h"
#include "platform/ui/theme.h"

namespace order_intake {

LineLook lineLook(LineState state, bool dark)
{
    switch (state) {
    case LineState::found:
        return {dark ? QColor(0x1D, 0x3A, 0x2A) : QColor(0xE6, 0xF4, 0xEA), QColor(0x12, 0xB7, 0x6A)};
    case LineState::check:
        return {dark ? QColor(0x4A, 0x3D, 0x12) : QColor(0xFF, 0xF1, 0xC2), QColor(0xF7, 0x90, 0x09)};
    case LineState::missing:
        return {dark ? QColor(0x4A, 0x20, 0x20) : QColor(0xFD, 0xE4, 0xE1), QColor(0xF0, 0x44, 0x38)};
    case LineState::plain:
        break;
    }
    return {};
}

QColor checkRowFill(bool dark)
{
    return platform::ui::withAlpha(lineLook(LineState::check, dark).fill, dark ? 0.6 : 0.55);
}

QColor scoreDot(int score)
{
    return lineLook(score < sureScore ? LineState::check : LineState::found, false).bar;
}

} // namespace order_intake
