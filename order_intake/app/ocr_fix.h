#pragma once

#include <QString>

namespace order_intake {

// A line of a photographed order as the transcription read it, and the name of
// the catalogue item the clerk confirmed for it.
struct OcrFix
{
    QString read;
    QString meant;

    bool operator==(const OcrFix &) const = default;
};

} // namespace order_intake
