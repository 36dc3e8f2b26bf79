#pragma once

#include "prospecting/core/call_outcome.h"

#include <QString>

#include <optional>

// The words of working a business: the opportunity's stage, a call's outcome
// and the kind of an error report. Each member has a stored (wire) form and a
// Greek label shown through tr(); members are in their display order.
namespace prospecting {

enum class DealStage { lead, offer, negotiation, won, lost };
enum class ReportKind { closed, wrongPhone, duplicate, wrongLocation, other };

namespace dealStage {
QString wire(DealStage stage);
QString label(DealStage stage);
// The stage of exactly this stored form (no trimming, case counts); none otherwise.
std::optional<DealStage> parse(const std::optional<QString> &wire);
} // namespace dealStage

namespace reportKind {
QString wire(ReportKind kind);
QString label(ReportKind kind);
// The label of a stored kind, or the stored text itself when it names none.
QString labelOf(const QString &wire);
} // namespace reportKind

QString callOutcomeLabel(CallOutcome outcome);
// The display text of a stored outcome: its label, "Κλήση" for a call dialled
// without an outcome yet, any other text as it is, "" for none.
QString callOutcomeLabelOf(const std::optional<QString> &wire);

} // namespace prospecting
