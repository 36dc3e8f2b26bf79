#include "prospecting/data/records.h"

#include "prospecting/core/i18n.h"
#include "prospecting/data/row_reader.h"

#include <array>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

struct LeadStatusInfo
{
    LeadStatus value;
    QLatin1StringView wire; // the name
    const char16_t *label;
    QRgb color;
    QLatin1StringView icon;
};

constexpr std::array<LeadStatusInfo, 3> leadStatuses{{
    {LeadStatus::open, "open"_L1, u"Ανοιχτό", 0xFF9AA0AE, "radio_button_unchecked"_L1},
    {LeadStatus::client, "client"_L1, u"Πελάτης", 0xFF2FBF71, "handshake"_L1},
    {LeadStatus::rejected, "rejected"_L1, u"Απόρριψη", 0xFFE5484D, "block"_L1},
}};

struct WebStatusInfo
{
    WebStatus value;
    QLatin1StringView wire;
    const char16_t *label;
};

constexpr std::array<WebStatusInfo, 4> webStatuses{{
    {WebStatus::ok, "ok"_L1, u"Λειτουργεί"},
    {WebStatus::dead, "dead"_L1, u"Νεκρή ιστοσελίδα"},
    {WebStatus::platformOnly, "platform_only"_L1, u"Μόνο πλατφόρμα"},
    {WebStatus::none, "none"_L1, u"Χωρίς ιστοσελίδα"},
}};

const LeadStatusInfo &infoOf(LeadStatus status)
{
    return leadStatuses[static_cast<size_t>(status)];
}

const WebStatusInfo &infoOf(WebStatus status)
{
    return webStatuses[static_cast<size_t>(status)];
}

QMap<QString, QString> socialOf(const QJsonObject &row)
{
    const QJsonValue value = row.value("social"_L1);
    QMap<QString, QString> social;
    if (value.isUndefined() || value.isNull())
        return social;
    const QJsonObject links = rows::object(value);
    for (auto it = links.begin(); it != links.end(); ++it) {
        if (it.value().isString())
            social.insert(it.key(), it.value().toString());
    }
    return social;
}

// The value whose wire text is the text, else the fallback.
template<typename Info, size_t count>
auto valueOf(const std::array<Info, count> &table, const std::optional<QString> &text, decltype(Info::value) fallback)
{
    for (const Info &info : table) {
        if (text && *text == info.wire)
            return info.value;
    }
    return fallback;
}

template<typename Info>
QString translatedLabel(const Info &info)
{
    return prospecting::tr(QString::fromUtf16(info.label));
}

// Zone-less local times would be read in the server's zone: every time goes as UTC.
QJsonValue utcOrNull(const std::optional<QDateTime> &at)
{
    return at ? QJsonValue(at->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

} // namespace

namespace leadStatus {

LeadStatus parse(const std::optional<QString> &text)
{
    return valueOf(leadStatuses, text, LeadStatus::open);
}

QString name(LeadStatus status)
{
    return infoOf(status).wire;
}

QString label(LeadStatus status)
{
    return translatedLabel(infoOf(status));
}

QRgb color(LeadStatus status)
{
    return infoOf(status).color;
}

QString icon(LeadStatus status)
{
    return infoOf(status).icon;
}

} // namespace leadStatus

namespace webStatus {

WebStatus parse(const std::optional<QString> &text)
{
    return valueOf(webStatuses, text, WebStatus::none);
}

QString wire(WebStatus status)
{
    return infoOf(status).wire;
}

QString label(WebStatus status)
{
    return translatedLabel(infoOf(status));
}

} // namespace webStatus

Business Business::fromRow(const QJsonObject &row)
{
    Business business;
    business.id = rows::requiredText(row, "id"_L1);
    business.name = rows::requiredText(row, "name"_L1);
    business.categoryId = rows::requiredText(row, "category_id"_L1);
    business.areaId = rows::requiredText(row, "area_id"_L1);
    business.lat = rows::real(row, "lat"_L1);
    business.lng = rows::real(row, "lng"_L1);
    business.address = rows::optionalText(row, "address"_L1);
    business.phone = rows::optionalText(row, "phone"_L1);
    business.email = rows::optionalText(row, "email"_L1);
    business.website = rows::optionalText(row, "website"_L1);
    business.websiteStatus = webStatus::parse(rows::optionalText(row, "website_status"_L1));
    business.social = socialOf(row);
    business.isChain = rows::flag(row, "is_chain"_L1);
    business.googlePlaceId = rows::optionalText(row, "google_place_id"_L1);
    business.discovered = rows::flag(row, "discovered"_L1);
    business.firstSeenAt = rows::lenientDate(row, "first_seen_at"_L1);
    return business.withStatusRow(row);
}

Business Business::withStatusRow(const QJsonObject &row) const
{
    Business business = *this;
    if (row.contains("google_place_id"_L1))
        business.googlePlaceId = rows::optionalText(row, "google_place_id"_L1);
    if (row.contains("tag_ids"_L1))
        business.tagIds = rows::textSet(row, "tag_ids"_L1);
    business.status = leadStatus::parse(rows::optionalText(row, "status"_L1));
    business.notes = rows::optionalText(row, "notes"_L1);
    business.callbackDate = rows::lenientDate(row, "callback_date"_L1);
    business.correctedPhone = rows::optionalText(row, "corrected_phone"_L1);
    business.lastCalledBy = rows::optionalText(row, "last_called_by"_L1);
    business.lastCalledAt = rows::lenientDate(row, "last_called_at"_L1);
    business.contactName = rows::optionalText(row, "contact_name"_L1);
    business.contactPhone = rows::optionalText(row, "contact_phone"_L1);
    business.contactRole = rows::optionalText(row, "contact_role"_L1);
    business.appointmentAt = rows::lenientDate(row, "appointment_at"_L1);
    business.appointmentNote = rows::optionalText(row, "appointment_note"_L1);
    business.dealStage = rows::optionalText(row, "deal_stage"_L1);
    business.dealValue = rows::optionalReal(row, "deal_value"_L1);
    return business;
}

platform::OrderedMembers Business::statusRow() const
{
    return {
        {u"status"_s, leadStatus::name(status)},
        {u"notes"_s, rows::textOrNull(notes)},
        {u"callback_date"_s, utcOrNull(callbackDate)},
        {u"corrected_phone"_s, rows::textOrNull(correctedPhone)},
        {u"last_called_by"_s, rows::textOrNull(lastCalledBy)},
        {u"last_called_at"_s, utcOrNull(lastCalledAt)},
        {u"contact_name"_s, rows::textOrNull(contactName)},
        {u"contact_phone"_s, rows::textOrNull(contactPhone)},
        {u"contact_role"_s, rows::textOrNull(contactRole)},
        {u"appointment_at"_s, utcOrNull(appointmentAt)},
        {u"appointment_note"_s, rows::textOrNull(appointmentNote)},
        {u"deal_stage"_s, rows::textOrNull(dealStage)},
        {u"deal_value"_s, dealValue ? QJsonValue(*dealValue) : QJsonValue(QJsonValue::Null)},
    };
}

std::optional<QString> Business::dialPhone() const
{
    if (correctedPhone) {
        const QString trimmed = correctedPhone->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return phone;
}

bool Business::hasPhone() const
{
    const auto dial = dialPhone();
    return dial && !dial->isEmpty();
}

bool Business::isNew() const
{
    constexpr qint64 window = 2'592'000;
    return discovered && firstSeenAt && *firstSeenAt > QDateTime::currentDateTimeUtc().addSecs(-window);
}

MapPin MapPin::fromRow(const QJsonObject &row)
{
    MapPin pin;
    pin.id = rows::requiredText(row, "id"_L1);
    pin.lat = rows::real(row, "lat"_L1);
    pin.lng = rows::real(row, "lng"_L1);
    pin.status = leadStatus::parse(rows::optionalText(row, "status"_L1));
    pin.categoryId = rows::requiredText(row, "category_id"_L1);
    pin.name = rows::requiredText(row, "name"_L1);
    pin.isNew = row.value("is_new"_L1) == QJsonValue(true);
    return pin;
}

MapPin MapPin::of(const Business &business)
{
    return {business.id, business.lat, business.lng, business.status, business.categoryId, business.name,
            business.isNew()};
}

MapCluster MapCluster::fromRow(const QJsonObject &row)
{
    return {rows::real(row, "lat"_L1),          rows::real(row, "lng"_L1),
            rows::integer(row, "total"_L1),     rows::integer(row, "client"_L1),
            rows::integer(row, "rejected"_L1),  rows::integer(row, "new_count"_L1),
            rows::optionalText(row, "business_id"_L1)};
}

Area Area::fromRow(const QJsonObject &row)
{
    return {rows::requiredText(row, "id"_L1),        rows::requiredText(row, "name"_L1),
            rows::requiredText(row, "region"_L1),    rows::real(row, "center_lat"_L1),
            rows::real(row, "center_lng"_L1),        rows::optionalText(row, "parent_id"_L1)};
}

BusinessCategory BusinessCategory::fromRow(const QJsonObject &row)
{
    return {rows::requiredText(row, "id"_L1), rows::requiredText(row, "name"_L1),
            rows::requiredText(row, "section"_L1)};
}

TeamMember TeamMember::fromRow(const QJsonObject &row)
{
    return {rows::requiredText(row, "id"_L1), rows::requiredText(row, "team_id"_L1),
            rows::requiredText(row, "user_id"_L1), rows::requiredText(row, "display_name"_L1),
            row.value("role"_L1) == QJsonValue(u"owner"_s)};
}

AlertSubscription AlertSubscription::fromRow(const QJsonObject &row)
{
    return {rows::requiredText(row, "id"_L1), rows::textSet(row, "area_ids"_L1),
            rows::textSet(row, "category_ids"_L1), rows::flag(row, "active"_L1, true)};
}

AgendaItem AgendaItem::fromRow(const QJsonObject &row)
{
    AgendaItem item{rows::requiredText(row, "kind"_L1),    rows::strictDate(row, "due"_L1),
                    rows::requiredText(row, "business_id"_L1), rows::requiredText(row, "name"_L1),
                    rows::requiredText(row, "category"_L1), rows::requiredText(row, "area"_L1),
                    rows::real(row, "lat"_L1),              rows::real(row, "lng"_L1),
                    rows::optionalText(row, "phone"_L1),    rows::optionalText(row, "note"_L1)};
    rows::optionalText(row, "address"_L1); // checked, not kept
    return item;
}

TeamTag TeamTag::fromRow(const QJsonObject &row)
{
    return {rows::requiredText(row, "id"_L1), rows::requiredText(row, "name"_L1),
            rows::optionalText(row, "color"_L1).value_or(u"#5B8DEF"_s)};
}

HistoryEntry HistoryEntry::fromRow(const QJsonObject &row)
{
    return {rows::strictDate(row, "at"_L1),           rows::requiredText(row, "kind"_L1),
            rows::optionalText(row, "who"_L1),        rows::optionalText(row, "outcome"_L1),
            rows::optionalText(row, "note"_L1),       rows::optionalText(row, "old_status"_L1),
            rows::optionalText(row, "new_status"_L1)};
}

AppNotification AppNotification::fromRow(const QJsonObject &row)
{
    const QJsonValue readAt = row.value("read_at"_L1);
    return {rows::requiredText(row, "id"_L1),
            rows::requiredText(row, "business_id"_L1),
            rows::requiredText(row, "business_name"_L1),
            rows::requiredText(row, "category"_L1),
            rows::requiredText(row, "area"_L1),
            rows::real(row, "lat"_L1),
            rows::real(row, "lng"_L1),
            rows::optionalText(row, "phone"_L1),
            rows::strictDate(row, "created_at"_L1),
            readAt.isUndefined() || readAt.isNull() ? std::nullopt
                                                    : std::optional(rows::strictDate(row, "read_at"_L1))};
}

std::optional<QString> TeamContext::nameOf(const QString &userId) const
{
    for (const TeamMember &member : members) {
        if (member.userId == userId)
            return member.displayName;
    }
    return std::nullopt;
}

} // namespace prospecting
