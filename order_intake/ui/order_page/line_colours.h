#pragma once

#include "order_intake/models/mail_lines_model.h"

#include "platform/ui/theme.h"

#include <QColor>

namespace order_intake {

// How a mail line of a state is drawn in the theme: its fill and the colour
// of its bar and legend square; both invalid for a plain line.
struct LineLook
{
    QColor fill;
    QColor bar;
};
LineLook lineLook(LineState state, const platform::ui::Theme &theme);

// The background of a table row to check, tinted like its amber mail line.
QColor checkRowFill(const platform::ui::Theme &theme);

// The dot of a row's certainty: amber below the sure score, else green.
QColor scoreDot(int score, const platform::ui::Theme &theme);

} // namespace order_intake
