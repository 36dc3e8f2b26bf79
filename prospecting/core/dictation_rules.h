#pragma once

#include "prospecting/core/call_outcome.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace prospecting {

// What a dictated call report says: a note, how the call ended and when to
// follow up (midnight of the day when no time was said).
struct DictationResult
{
    QString note;
    std::optional<CallOutcome> outcome;
    std::optional<QDateTime> followUp;

    bool operator==(const DictationResult &) const = default;
};

// Reads a dictated Greek call report by fixed rules, without any AI.
namespace DictationRules {

// The result of the text at the local time `now`.
DictationResult parse(const QString &text, const QDateTime &now = QDateTime::currentDateTime());

// The text as the rules read it: lower case, accents and final sigma folded,
// , ; ! ? as blanks, blanks collapsed and spoken numbers as digits.
QString normalForm(const QString &text);

} // namespace DictationRules

} // namespace prospecting
