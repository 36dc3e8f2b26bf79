#pragma once

#include <QString>

#include <optional>

namespace prospecting {

// How a call to a business ended.
enum class CallOutcome { noAnswer, callback, interested, appointment, notInterested };

// The stored form ("no_answer", "callback", "interested", "appointment",
// "not_interested").
QString callOutcomeWire(CallOutcome outcome);
// The outcome of a stored form; none for any other text.
std::optional<CallOutcome> parseCallOutcome(const QString &wire);

} // namespace prospecting
