#pragma once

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

// A whole number as its digits, any other with up to two decimals after a
// comma (1,5; 0,25; 2.999 as 3); "?" for none.
QString fmt(std::optional<double> value);

// Lower case with the final sigma of Greek words: "ΣΑΣ" reads "σας".
QString lower(const QString &text);

} // namespace order_intake
