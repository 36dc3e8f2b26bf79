#pragma once

#include "platform/ui/formatting.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

class QWidget;

namespace order_intake {

// The colours of lines that need a check and of sure lines, in the brightness
// of the context's theme.
struct Status
{
    static QColor check(const QWidget *context);
    static QColor ok(const QWidget *context);
};

// "τώρα" under a minute (and for times ahead), "5′" under an hour, else hhmm.
QString timeAgo(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());

using platform::ui::fmt;
using platform::ui::lower;

} // namespace order_intake
