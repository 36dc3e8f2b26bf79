#include "prospecting/core/card_enums.h"

#include "prospecting/core/i18n.h"

#include <array>
#include <cstddef>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

struct Words
{
    const char16_t *wire;
    const char16_t *label;
};

constexpr std::array<Words, 5> dealStages{{
    {u"lead", u"Ενδιαφέρον"},
    {u"offer", u"Προσφορά"},
    {u"negotiation", u"Διαπραγμάτευση"},
    {u"won", u"Κλείσιμο (κερδήθηκε)"},
    {u"lost", u"Χάθηκε"},
}};

constexpr std::array<Words, 5> reportKinds{{
    {u"closed", u"Έκλεισε"},
    {u"wrong_phone", u"Λάθος τηλέφωνο"},
    {u"duplicate", u"Διπλή εγγραφή"},
    {u"wrong_location", u"Λάθος θέση στον χάρτη"},
    {u"other", u"Άλλο"},
}};

// In the order of CallOutcome; the stored forms are callOutcomeWire's.
constexpr std::array<const char16_t *, 5> outcomeLabels{
    u"Δεν απάντησε", u"Να ξαναπάρω", u"Ενδιαφέρεται", u"Ραντεβού", u"Δεν ενδιαφέρεται"};

template<typename Enum>
const Words &wordsOf(const std::array<Words, 5> &table, Enum member)
{
    return table[static_cast<std::size_t>(member)];
}

template<typename Enum>
std::optional<Enum> memberOf(const std::array<Words, 5> &table, const QString &wire)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (wire == QStringView(table[i].wire))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

} // namespace

QString dealStage::wire(DealStage stage)
{
    return QString::fromUtf16(wordsOf(dealStages, stage).wire);
}

QString dealStage::label(DealStage stage)
{
    return prospecting::tr(QString::fromUtf16(wordsOf(dealStages, stage).label));
}

std::optional<DealStage> dealStage::parse(const std::optional<QString> &wire)
{
    if (!wire)
        return std::nullopt;
    return memberOf<DealStage>(dealStages, *wire);
}

QString reportKind::wire(ReportKind kind)
{
    return QString::fromUtf16(wordsOf(reportKinds, kind).wire);
}

QString reportKind::label(ReportKind kind)
{
    return prospecting::tr(QString::fromUtf16(wordsOf(reportKinds, kind).label));
}

QString reportKind::labelOf(const QString &wire)
{
    const auto kind = memberOf<ReportKind>(reportKinds, wire);
    return kind ? label(*kind) : wire;
}

QString callOutcomeLabel(CallOutcome outcome)
{
    return prospecting::tr(QString::fromUtf16(outcomeLabels[static_cast<std::size_t>(outcome)]));
}

QString callOutcomeLabelOf(const std::optional<QString> &wire)
{
    if (!wire)
        return QString();
    if (const auto outcome = parseCallOutcome(*wire))
        return callOutcomeLabel(*outcome);
    if (*wire == u"dialed"_s)
        return prospecting::tr(u"Κλήση"_s);
    return *wire;
}

} // namespace prospecting
