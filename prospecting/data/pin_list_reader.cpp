#include "prospecting/data/records.h"
#include "prospecting/data/row_reader.h"

#include <simdjson.h>

using namespace Qt::StringLiterals;

// The map's largest answer read with simdjson, by the rules of MapPin::fromRow
// (Qt's reader alone takes longer than a map refresh may).
namespace prospecting {
namespace {

using Element = simdjson::dom::element;
using ElementType = simdjson::dom::element_type;

[[noreturn]] void malformed()
{
    throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: αναμενόταν λίστα σημείων χάρτη"_s);
}

std::optional<Element> member(const simdjson::dom::object &row, std::string_view key)
{
    Element value;
    if (row.at_key(key).get(value))
        return std::nullopt;
    return value;
}

QString text(const simdjson::dom::object &row, std::string_view key, QLatin1StringView name)
{
    const auto value = member(row, key);
    if (!value || value->type() != ElementType::STRING)
        rows::fieldError(name, "κείμενο");
    const std::string_view utf8 = value->get_string().value_unsafe();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

double number(const simdjson::dom::object &row, std::string_view key, QLatin1StringView name)
{
    const auto value = member(row, key);
    if (!value || !value->is_number())
        rows::fieldError(name, "αριθμός");
    switch (value->type()) {
    case ElementType::INT64:
        return double(value->get_int64().value_unsafe());
    case ElementType::UINT64:
        return double(value->get_uint64().value_unsafe());
    default:
        return value->get_double().value_unsafe();
    }
}

LeadStatus statusOf(const simdjson::dom::object &row)
{
    const auto value = member(row, "status");
    if (!value || value->type() == ElementType::NULL_VALUE)
        return LeadStatus::open;
    if (value->type() != ElementType::STRING)
        rows::fieldError("status"_L1, "κείμενο");
    const std::string_view utf8 = value->get_string().value_unsafe();
    return leadStatus::parse(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

} // namespace

QList<MapPin> MapPin::listFromJson(const QByteArray &answer)
{
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(answer.constData(), size_t(answer.size()));
    simdjson::dom::array list;
    if (parser.parse(padded).get_array().get(list))
        malformed();
    QList<MapPin> pins;
    pins.reserve(qsizetype(list.size()));
    for (const Element item : list) {
        simdjson::dom::object row;
        if (item.get_object().get(row))
            malformed();
        MapPin pin;
        pin.id = text(row, "id", "id"_L1);
        pin.lat = number(row, "lat", "lat"_L1);
        pin.lng = number(row, "lng", "lng"_L1);
        pin.status = statusOf(row);
        pin.categoryId = text(row, "category_id", "category_id"_L1);
        pin.name = text(row, "name", "name"_L1);
        const auto isNew = member(row, "is_new");
        pin.isNew = isNew && isNew->type() == ElementType::BOOL && isNew->get_bool().value_unsafe();
        pins.append(std::move(pin));
    }
    return pins;
}

} // namespace prospecting
