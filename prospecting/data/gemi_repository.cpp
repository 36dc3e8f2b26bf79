/*
 * Sends each registry operation to the backend as one remote procedure call, or as one table read
 * for the radars, and turns the JSON answer into records. The public methods are not coroutines
 * themselves: they build the parameters, start the request and pass its task to a reader, here or
 * in answers, that awaits it. The readers in the unnamed namespace differ mainly in what they make
 * of a null or missing value. Nothing is kept between calls, so the methods can be called in any
 * order.
 */
#include "prospecting/data/gemi_repository.h"

#include "platform/backend/backend_client.h"
#include "prospecting/data/public_rows.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using platform::OrderedMembers;

namespace prospecting {
namespace {

// The parameter stays in the request even when the text is absent, so the procedure receives the
// same set of names on each call.
QJsonValue orNull(const std::optional<QString> &text)
{
    return rows::textOrNull(text);
}

// An absent status is sent as an explicit null, which stands for "all" in leads and "unchanged" in
// updateLead. It must not be replaced by newLead, which is a status of its own.
QJsonValue wireOrNull(const std::optional<GemiLeadStatus> &status)
{
    return status ? QJsonValue(gemiLeadStatus::wire(*status)) : QJsonValue(QJsonValue::Null);
}

OrderedMembers businessParam(const QString &businessId)
{
    return {{u"p_business"_s, businessId}};
}

// Takes the task by value so that the coroutine owns it while suspended; the method that created
// it has already returned by then. A null answer means no suggestions and is caught before
// rows::records sees it.
QCoro::Task<QList<GemiSuggestion>> suggestionsOf(QCoro::Task<QJsonValue> answer)
{
    const QJsonValue value = co_await std::move(answer);
    if (value.isNull())
        co_return QList<GemiSuggestion>();
    co_return rows::records<GemiSuggestion>(value);
}

// The answer must be an object, but its count may be absent: {"matched": 12} gives 12, while {}
// and {"matched": null} both give 0.
QCoro::Task<qint64> matchedOf(QCoro::Task<QJsonValue> answer)
{
    const QJsonValue matched = rows::object(co_await std::move(answer)).value("matched"_L1);
    co_return matched.isUndefined() || matched.isNull() ? 0 : rows::integer(matched);
}

// A null answer gives options with empty lists and an empty map instead of reaching fromRow.
QCoro::Task<GemiOptions> optionsOf(QCoro::Task<QJsonValue> answer)
{
    const QJsonValue value = co_await std::move(answer);
    if (value.isNull())
        co_return GemiOptions();
    co_return GemiOptions::fromRow(rows::object(value));
}

// Returns a list of pairs instead of a map, so the backend's order and any repeated code survive.
QCoro::Task<QList<std::pair<QString, QString>>> activitiesOf(QCoro::Task<QJsonValue> answer)
{
    const QJsonArray items = rows::list(co_await std::move(answer));
    QList<std::pair<QString, QString>> found;
    for (const QJsonValue &element : items) {
        // An element that is not an object becomes an empty one here, so both of its members reach
        // decimalText as undefined.
        const QJsonObject item = element.toObject();
        found.append(std::pair(rows::decimalText(item.value("id"_L1)), rows::decimalText(item.value("descr"_L1))));
    }
    co_return found;
}

// Only a JSON false counts as off. Null, 0 or the text "false" differ from it in type and give
// true, so the digest is on unless the backend plainly says otherwise.
QCoro::Task<bool> notFalse(QCoro::Task<QJsonValue> answer)
{
    co_return co_await std::move(answer) != QJsonValue(false);
}

} // namespace

QCoro::Task<std::optional<BusinessGemi>> GemiRepository::forBusiness(QString businessId)
{
    return answers::recordIfObject<BusinessGemi>(m_client.rpc(u"business_gemi"_s, businessParam(businessId)));
}

QCoro::Task<QList<GemiSuggestion>> GemiRepository::suggestions(QString businessId)
{
    return suggestionsOf(m_client.rpc(u"business_gemi_suggestions"_s, businessParam(businessId)));
}

// Confirming and rejecting share one procedure, and p_confirm alone tells them apart.
QCoro::Task<> GemiRepository::decide(QString businessId, qint64 arGemi, bool confirm)
{
    return answers::ignored(m_client.rpc(
        u"gemi_link_decide"_s, {{u"p_business"_s, businessId}, {u"p_ar_gemi"_s, arGemi}, {u"p_confirm"_s, confirm}}));
}

QCoro::Task<QList<GemiRadar>> GemiRepository::radars()
{
    // The false asks for descending creation time, which puts the newest radar first.
    return answers::records<GemiRadar>(m_client.from(u"gemi_radars"_s).select().order(u"created_at"_s, false).run());
}

// An empty list is sent as [] and not as null; only the id can be absent.
QCoro::Task<qint64> GemiRepository::saveRadar(std::optional<QString> id, QString name, QStringList kad,
                                              QStringList prefectures, QStringList legalTypes, bool active)
{
    return matchedOf(m_client.rpc(u"gemi_radar_save"_s, {{u"p_id"_s, orNull(id)},
                                                         {u"p_name"_s, name},
                                                         {u"p_kad"_s, QJsonArray::fromStringList(kad)},
                                                         {u"p_prefectures"_s, QJsonArray::fromStringList(prefectures)},
                                                         {u"p_legal_types"_s, QJsonArray::fromStringList(legalTypes)},
                                                         {u"p_active"_s, active}}));
}

QCoro::Task<> GemiRepository::deleteRadar(QString id)
{
    return answers::ignored(m_client.rpc(u"gemi_radar_delete"_s, {{u"p_id"_s, id}}));
}

// Asks for at most leadsLimit leads and sends no offset, so there is no next page to request.
QCoro::Task<QList<GemiLead>> GemiRepository::leads(bool favoritesOnly, QString query, std::optional<QString> radarId,
                                                   std::optional<GemiLeadStatus> status)
{
    return answers::records<GemiLead>(m_client.rpc(u"gemi_leads_list"_s, {{u"p_radar"_s, orNull(radarId)},
                                                                           {u"p_status"_s, wireOrNull(status)},
                                                                           {u"p_favorites"_s, favoritesOnly},
                                                                           {u"p_query"_s, query},
                                                                           {u"p_limit"_s, leadsLimit}}));
}

// Unlike status and note, favorite has no "unchanged" value: a caller that changes only the note
// must still pass the lead's current flag.
QCoro::Task<> GemiRepository::updateLead(qint64 arGemi, bool favorite, std::optional<GemiLeadStatus> status,
                                         std::optional<QString> note)
{
    return answers::ignored(m_client.rpc(u"gemi_lead_update"_s, {{u"p_ar_gemi"_s, arGemi},
                                                                  {u"p_status"_s, wireOrNull(status)},
                                                                  {u"p_favorite"_s, favorite},
                                                                  {u"p_note"_s, orNull(note)}}));
}

QCoro::Task<GemiOptions> GemiRepository::options(QStringList kad)
{
    return optionsOf(m_client.rpc(u"gemi_options"_s, {{u"p_kad"_s, QJsonArray::fromStringList(kad)}}));
}

QCoro::Task<QList<std::pair<QString, QString>>> GemiRepository::searchActivities(QString query)
{
    return activitiesOf(m_client.rpc(u"gemi_activity_search"_s, {{u"p_query"_s, query}}));
}

QCoro::Task<bool> GemiRepository::digestEnabled()
{
    return notFalse(m_client.rpc(u"gemi_digest_get"_s));
}

QCoro::Task<> GemiRepository::setDigest(bool enabled)
{
    return answers::ignored(m_client.rpc(u"gemi_digest_set"_s, {{u"p_enabled"_s, enabled}}));
}

} // namespace prospecting
