/*
 * Reads business register rows into records and turns their fields into short texts for display.
 * BusinessGemi gathers nested activities, branches, decisions and stocks, each read by its own
 * fromRow, while suggestions, leads, radars and options are read from rows of their own. The
 * display methods, such as why and matchReason, build their text from the stored fields at each
 * call and keep nothing. Lead statuses pass through one constant table that links the enum value,
 * the word in the row and the label, so reading and writing a status agree.
 */
#include "prospecting/data/gemi_records.h"

#include "prospecting/core/i18n.h"
#include "prospecting/data/public_rows.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

using rows::lenientDate;
using rows::optionalText;

// Keeps an absent or null value apart from a present one, so that joinPresent can leave the part
// out. Present values go through decimalText and not optionalText, which the other fields use.
std::optional<QString> textIfPresent(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return rows::decimalText(value);
}

} // namespace

GemiActivity GemiActivity::fromRow(const QJsonObject &row)
{
    return {rows::decimalText(row.value("kad"_L1)), optionalText(row, "descr"_L1), optionalText(row, "type"_L1),
            lenientDate(row, "from"_L1), lenientDate(row, "to"_L1)};
}

// The text is lowered first, so "Κύρια" and "κύρια" both count as main. An activity without a type
// does not.
bool GemiActivity::main() const
{
    return type && type->toLower().startsWith(u"κύρ");
}

// The street and its number are joined by a space, then the place is added after a comma: "Ερμού",
// "12" and "Πάτρα" give "Ερμού 12, Πάτρα". The municipality is used only when the city is missing
// or null; an empty city text still counts as present.
GemiBranch GemiBranch::fromRow(const QJsonObject &row)
{
    const bool hasCity = !(row.value("city"_L1).isUndefined() || row.value("city"_L1).isNull());
    const QString street =
        rows::joinPresent({textIfPresent(row, "street"_L1), textIfPresent(row, "street_number"_L1)}, u" "_s);
    const QString address = rows::joinPresent(
        {street, textIfPresent(row, hasCity ? "city"_L1 : "municipality"_L1)}, u", "_s);
    return {rows::integer(row, "ar_gemi"_L1), address, rows::optionalFlag(row, "is_active"_L1)};
}

GemiDecision GemiDecision::fromRow(const QJsonObject &row)
{
    optionalText(row, "status"_L1); // must be a text when present
    return {optionalText(row, "subject"_L1).value_or(QString()), lenientDate(row, "date"_L1),
            rows::flag(row, "financial"_L1), optionalText(row, "url"_L1)};
}

GemiStock GemiStock::fromRow(const QJsonObject &row)
{
    return {optionalText(row, "type"_L1), rows::optionalReal(row, "amount"_L1), rows::optionalReal(row, "nominal"_L1)};
}

BusinessGemi BusinessGemi::fromRow(const QJsonObject &row)
{
    BusinessGemi gemi;
    gemi.arGemi = rows::integer(row, "ar_gemi"_L1);
    gemi.afm = optionalText(row, "afm"_L1);
    gemi.legalType = optionalText(row, "legal_type"_L1);
    gemi.status = optionalText(row, "status"_L1);
    gemi.isActive = rows::optionalFlag(row, "is_active"_L1);
    gemi.incorporationDate = lenientDate(row, "incorporation_date"_L1);
    gemi.lastStatusChange = lenientDate(row, "last_status_change"_L1);
    // The codes and their descriptions arrive as two lists and are merged here for good; GemiLead
    // keeps both lists and merges them in activities().
    gemi.kad = rows::codesWithDescriptions(rows::texts(row, "kad"_L1), rows::texts(row, "kad_descr"_L1));
    gemi.objective = optionalText(row, "objective"_L1);
    gemi.gemiOffice = optionalText(row, "gemi_office"_L1);
    gemi.activities = rows::nested<GemiActivity>(row, "activity_history"_L1);
    gemi.branches = rows::nested<GemiBranch>(row, "branch_list"_L1);
    // A missing count is 0; it is not taken from the length of branches.
    gemi.branchCount = rows::optionalInteger(row, "branch_count"_L1).value_or(0);
    gemi.decisions = rows::nested<GemiDecision>(row, "decisions"_L1);
    gemi.capital = rows::optionalReal(row, "capital"_L1);
    gemi.capitalCurrency = optionalText(row, "capital_currency"_L1);
    gemi.capitalExtra = rows::optionalReal(row, "capital_extra"_L1);
    gemi.capitalGuarantee = rows::optionalReal(row, "capital_guarantee"_L1);
    gemi.stocks = rows::nested<GemiStock>(row, "stocks"_L1);
    return gemi;
}

// Returns copies of the decisions flagged as financial, in the order of decisions.
QList<GemiDecision> BusinessGemi::financialStatements() const
{
    QList<GemiDecision> found;
    for (const GemiDecision &decision : decisions) {
        if (decision.financial)
            found.append(decision);
    }
    return found;
}

GemiSuggestion GemiSuggestion::fromRow(const QJsonObject &row)
{
    rows::optionalReal(row, "score"_L1); // must be a number when present
    return {rows::integer(row, "ar_gemi"_L1),
            optionalText(row, "name"_L1).value_or(QString()),
            optionalText(row, "afm"_L1),
            rows::texts(row, "titles"_L1),
            optionalText(row, "legal_type"_L1),
            optionalText(row, "address"_L1),
            optionalText(row, "city"_L1),
            rows::optionalFlag(row, "is_active"_L1),
            rows::map(row, "reasons"_L1)};
}

// Lists the reasons that hold, in the fixed order of the table. With name 0.55, street false and
// place true the result is "παρόμοιο όνομα · ίδια πόλη" before translation; with none it is empty.
QString GemiSuggestion::why() const
{
    // Only a JSON true counts; a missing key, a 1 or the text "true" does not.
    const auto isTrue = [this](QLatin1StringView key) { return reasons.value(key) == QJsonValue(true); };
    const QJsonValue similarity = reasons.value("name"_L1);
    QStringList words;
    // The name reason is a degree of similarity, not a flag: 0.4 is enough, 0.39 is not, and a
    // value that is no number is ignored.
    const std::pair<bool, QString> parts[] = {{similarity.isDouble() && similarity.toDouble() >= 0.4, u"παρόμοιο όνομα"_s},
                                              {isTrue("street"_L1), u"ίδια οδός"_s},
                                              {isTrue("place"_L1), u"ίδια πόλη"_s},
                                              {isTrue("website"_L1), u"ίδιο site"_s},
                                              {isTrue("email"_L1), u"ίδιο email"_s}};
    for (const auto &[holds, word] : parts) {
        if (holds)
            words.append(prospecting::tr(word));
    }
    return words.join(u" · "_s);
}

namespace {

struct LeadStatusInfo
{
    GemiLeadStatus status;
    QString wire;
    QString label;
};

// The order matters: wire() and label() use the numeric value of the enum as the position in this
// list, so each entry must stand at the position of its status. A new status needs its entry here
// at the matching place. The labels are stored untranslated and translated in label(), so the list
// does not fix the language of its first use.
const QList<LeadStatusInfo> &leadStatuses()
{
    static const QList<LeadStatusInfo> statuses{{GemiLeadStatus::newLead, u"new"_s, u"Νέα"_s},
                                                {GemiLeadStatus::contacted, u"contacted"_s, u"Σε επαφή"_s},
                                                {GemiLeadStatus::interested, u"interested"_s, u"Ενδιαφέρεται"_s},
                                                {GemiLeadStatus::client, u"client"_s, u"Πελάτης"_s},
                                                {GemiLeadStatus::rejected, u"rejected"_s, u"Απόρριψη"_s}};
    return statuses;
}

} // namespace

QString gemiLeadStatus::wire(GemiLeadStatus status)
{
    return leadStatuses().at(qsizetype(status)).wire;
}

// Searches by the word, not by position. An unset or unknown text gives newLead, so a status this
// list does not have does not fail the row.
GemiLeadStatus gemiLeadStatus::parse(const std::optional<QString> &text)
{
    for (const LeadStatusInfo &info : leadStatuses()) {
        if (text == info.wire)
            return info.status;
    }
    return GemiLeadStatus::newLead;
}

QString gemiLeadStatus::label(GemiLeadStatus status)
{
    return prospecting::tr(leadStatuses().at(qsizetype(status)).label);
}

GemiLead GemiLead::fromRow(const QJsonObject &row)
{
    rows::lenientDate(row, "created_at"_L1);
    // The value is checked and then dropped; the lead does not keep it.
    optionalText(row, "business_id"_L1); // must be a text when present
    GemiLead lead;
    lead.arGemi = rows::integer(row, "ar_gemi"_L1);
    // A lead must have a name, whereas GemiSuggestion accepts a missing one as an empty text.
    lead.name = rows::requiredText(row, "name"_L1);
    lead.afm = optionalText(row, "afm"_L1);
    lead.titles = rows::texts(row, "titles"_L1);
    lead.legalType = optionalText(row, "legal_type"_L1);
    lead.street = optionalText(row, "street"_L1);
    lead.streetNumber = optionalText(row, "street_number"_L1);
    lead.zipCode = optionalText(row, "zip_code"_L1);
    lead.city = optionalText(row, "city"_L1);
    lead.municipality = optionalText(row, "municipality"_L1);
    lead.prefecture = optionalText(row, "prefecture"_L1);
    lead.email = optionalText(row, "email"_L1);
    lead.website = optionalText(row, "website"_L1);
    lead.kad = rows::texts(row, "kad"_L1);
    lead.kadDescr = rows::texts(row, "kad_descr"_L1);
    lead.incorporationDate = lenientDate(row, "incorporation_date"_L1);
    lead.radarId = optionalText(row, "radar_id"_L1);
    lead.reason = rows::map(row, "reason"_L1);
    const QJsonValue status = row.value("status"_L1);
    // A status that is not a text is passed on as unset and so becomes newLead.
    lead.status = gemiLeadStatus::parse(status.isString() ? std::optional(status.toString()) : std::nullopt);
    lead.favorite = rows::flag(row, "favorite"_L1);
    lead.note = optionalText(row, "note"_L1);
    return lead;
}

// Joins the criteria that the lead met. A radar "Cafe", the codes "56.10" and "56.30" and the
// prefecture "Αττικής" give "«Cafe» · ΚΑΔ 56.10, 56.30 · Νομός Αττικής" in Greek. Criteria that
// are missing from reason are skipped, and an empty reason gives an empty text.
QString GemiLead::matchReason() const
{
    QStringList parts;
    const QJsonValue radar = reason.value("radar"_L1);
    if (radar.isString())
        parts.append(u"«"_s + radar.toString() + u"»"_s);
    // A value that is not an array becomes an empty one, so this part is left out instead of
    // failing.
    const QJsonArray codes = reason.value("kad"_L1).toArray();
    if (!codes.isEmpty()) {
        QStringList texts;
        for (const QJsonValue &code : codes)
            texts.append(rows::decimalText(code));
        parts.append(trf(u"ΚΑΔ {0}"_s, {texts.join(u", "_s)}));
    }
    // The patterns keep their {0} until trf is called, so the whole phrase is translated and not
    // just its first word.
    const std::pair<const char16_t *, QLatin1StringView> named[] = {{u"Νομός {0}", "prefecture"_L1},
                                                                    {u"Μορφή {0}", "legal_type"_L1}};
    for (const auto &[text, key] : named) {
        const QJsonValue value = reason.value(key);
        if (!value.isUndefined() && !value.isNull())
            parts.append(trf(QString::fromUtf16(text), {rows::decimalText(value)}));
    }
    return parts.join(u" · "_s);
}

QString GemiLead::place() const
{
    return rows::joinPresent({municipality, prefecture}, u", "_s);
}

// Two inner joins make the street part and the postcode part, each with a space, and the outer one
// puts a comma between them.
QString GemiLead::address() const
{
    return rows::joinPresent({rows::joinPresent({street, streetNumber}, u" "_s),
                              rows::joinPresent({zipCode, city}, u" "_s)},
                             u", "_s);
}

QStringList GemiLead::activities() const
{
    return rows::codesWithDescriptions(kad, kadDescr);
}

// A radar counts as active unless the row says otherwise: a missing flag gives true.
GemiRadar GemiRadar::fromRow(const QJsonObject &row)
{
    return {rows::requiredText(row, "id"_L1),
            rows::requiredText(row, "name"_L1),
            rows::texts(row, "kad"_L1),
            rows::texts(row, "prefectures"_L1),
            rows::texts(row, "legal_types"_L1),
            rows::optionalFlag(row, "active"_L1).value_or(true)};
}

GemiOptions GemiOptions::fromRow(const QJsonObject &row)
{
    GemiOptions options{rows::texts(row, "prefectures"_L1), rows::texts(row, "legal_types"_L1), {}};
    // Here "kad" is an object, not the list it is in the other records. Its keys are kept as they
    // are with their values as texts; anything but an object leaves options.kad empty.
    const QJsonObject kad = row.value("kad"_L1).toObject();
    for (auto it = kad.begin(); it != kad.end(); ++it)
        options.kad.insert(it.key(), rows::decimalText(it.value()));
    return options;
}

QString gemiAttribution()
{
    return prospecting::tr(u"Πηγή: ΓΕΜΗ – ΚΕΕΕ, ανοιχτά δεδομένα (ODC-BY-1.0)"_s);
}

} // namespace prospecting
