#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace platform::ui {

// A whole number as its digits, any other with up to two decimals after a
// comma (1,5; 0,25; 2.999 as 3); "?" for none.
QString fmt(std::optional<double> value);

// Lower case with the final sigma of Greek words: "ΣΑΣ" reads "σας".
QString lower(const QString &text);

// "07:05": the hour and minute, two digits each.
QString hhmm(const QDateTime &time);

} // namespace platform::ui
