#include "prospecting/core/call_outcome.h"

#include <array>

using namespace Qt::StringLiterals;

namespace prospecting {

namespace {

const std::array<QString, 5> &wireNames()
{
    static const std::array<QString, 5> names{u"no_answer"_s, u"callback"_s, u"interested"_s, u"appointment"_s,
                                              u"not_interested"_s};
    return names;
}

} // namespace

QString callOutcomeWire(CallOutcome outcome)
{
    return wireNames()[static_cast<size_t>(outcome)];
}

std::optional<CallOutcome> parseCallOutcome(const QString &wire)
{
    const auto &names = wireNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wire)
            return static_cast<CallOutcome>(i);
    }
    return std::nullopt;
}

} // namespace prospecting
