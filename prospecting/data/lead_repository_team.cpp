/*
 * Reads and changes reference data, the team, day plans, reports, proposals and alerts through the
 * same client as the rest of the class. Areas, categories and the team's interests are also
 * written to the app cache after a successful request, and their cached counterparts read that
 * copy without the network. Other methods send a single query or procedure call and check the
 * answer's shape. Those that need the signed-in user are coroutines, so a missing user fails the
 * task. Area assignments are compared first and then changed through the shared delete and insert
 * sequence.
 */
#include "prospecting/data/lead_repository.h"

#include "platform/backend/backend_client.h"
#include "prospecting/core/app_cache.h"
#include "prospecting/data/row_reader.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::OrderedMembers;

// Reference data, the sales team, the day plan, administration, proposals,
// alerts and notifications.
namespace prospecting {
namespace {

// Pads month and day to two digits, so the fifth of March ends in 03-05. The same form is used for
// writing and for looking up a route, which must agree for a saved day to be found. An invalid
// date gives an empty text.
QString dayText(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

// An empty list becomes an empty JSON array, not null.
QJsonArray textList(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

// A copy that cannot be read as a list of records gives nullopt, and one bad record rejects the
// whole copy. An empty array is a usable copy and gives an empty list, so callers can tell
// "nothing stored" from "stored, but empty".
template<typename Record>
std::optional<QList<Record>> cachedRecords(const QString &key)
{
    try {
        return rows::records<Record>(AppCache::readJson(key));
    } catch (const RowError &) {
        return std::nullopt;
    }
}

// The user id is part of the key, so two accounts on one device keep separate copies. Areas and
// categories use one key for everyone.
QString interestsKey(const QString &userId)
{
    return u"interests."_s + userId;
}

// Administrators' and team reports with the reported business embedded.
platform::TableQuery reportsQuery(platform::BackendClient &client)
{
    // Selects reports that are not resolved yet, newest first, at most 500, with a few fields of
    // the related business inside each row. The query is returned before it is sent, so
    // teamQualityReports can still narrow it.
    platform::TableQuery query = client.from(u"business_reports"_s);
    query.select(u"id, kind, note, created_at, business_id, businesses(name, phone, area_id)"_s)
        .isNull(u"resolved_at"_s)
        .order(u"created_at"_s, false)
        .limit(500);
    return query;
}

// The stops go into one column as an array, so their order is the order of the route and a save
// replaces the list as a whole.
platform::TableQuery routeUpsert(platform::BackendClient &client, const QString &user, const QDate &day,
                                 const QString &teamId, const QStringList &businessIds)
{
    platform::TableQuery query = client.from(u"personal_routes"_s);
    query.upsert({{{u"user_id"_s, user},
                   {u"team_id"_s, teamId},
                   {u"route_day"_s, dayText(day)},
                   {u"business_ids"_s, textList(businessIds)}}});
    return query;
}

// Passes on the rows alone and drops the flag that says whether the cap was reached.
QCoro::Task<QJsonArray> allRows(QCoro::Task<CappedRows> paged)
{
    co_return (co_await std::move(paged)).rows;
}

} // namespace

QCoro::Task<QList<Area>> LeadRepository::areas()
{
    // A failed request throws here, before the cache is touched, so the earlier copy stays usable
    // offline.
    const QJsonValue answer = co_await m_client.from(u"areas"_s).select().order(u"name"_s).run();
    // Stores the server's answer and not the parsed records, so cachedAreas can read it back with
    // the same record reader. Both methods must use the same key.
    AppCache::writeJson(u"areas"_s, answer);
    co_return rows::records<Area>(answer);
}

// Needs no signed-in user and sends no request, so it can answer before the first areas() call is
// done.
std::optional<QList<Area>> LeadRepository::cachedAreas() const
{
    return cachedRecords<Area>(u"areas"_s);
}

// Sorted by section and then by name, so the categories of a section stand together. The cached
// copy keeps that order.
QCoro::Task<QList<BusinessCategory>> LeadRepository::categories()
{
    const QJsonValue answer
        = co_await m_client.from(u"categories"_s).select().order(u"section"_s).order(u"name"_s).run();
    AppCache::writeJson(u"categories"_s, answer);
    co_return rows::records<BusinessCategory>(answer);
}

std::optional<QList<BusinessCategory>> LeadRepository::cachedCategories() const
{
    return cachedRecords<BusinessCategory>(u"categories"_s);
}

QCoro::Task<QSet<QString>> LeadRepository::teamInterests()
{
    const QSet<QString> ids = rows::textSet(co_await m_client.rpc(u"current_team_interests"_s));
    // Without a user there is no key to store under; the ids are still returned, just not cached.
    if (const auto user = currentUserId()) {
        QStringList sorted(ids.cbegin(), ids.cend());
        // A QSet has no fixed order. Sorting makes the same interests give the same stored text
        // each time.
        std::sort(sorted.begin(), sorted.end());
        AppCache::writeJson(interestsKey(*user), textList(sorted));
    }
    co_return ids;
}

// Returns nullopt both without a user and without a stored array. A stored empty array gives an
// empty set, which means that the team has chosen no interests.
std::optional<QSet<QString>> LeadRepository::cachedInterests() const
{
    const auto user = currentUserId();
    if (!user)
        return std::nullopt;
    const QJsonValue copy = AppCache::readJson(interestsKey(*user));
    if (!copy.isArray())
        return std::nullopt;
    return rows::textSet(copy);
}

QCoro::Task<> LeadRepository::setTeamInterests(QStringList categoryIds)
{
    return answers::ignored(m_client.rpc(u"set_team_interests"_s, {{u"p_category_ids"_s, textList(categoryIds)}}));
}

// Takes two requests, and the second cannot start before the first is done because it needs the
// team id from the user's own row. The member list is filtered by team only, so it contains the
// user as well.
QCoro::Task<TeamContext> LeadRepository::team()
{
    const QString user = requireUser();
    // A user may have more than one membership row. Sorting by creation, newest first, and
    // limiting to one picks the latest, and it keeps single() from meeting several rows.
    const TeamMember me = TeamMember::fromRow(rows::object(co_await m_client.from(u"team_members"_s)
                                                               .select()
                                                               .eq(u"user_id"_s, user)
                                                               .order(u"created_at"_s, false)
                                                               .limit(1)
                                                               .single()
                                                               .run()));
    const QList<TeamMember> members = rows::records<TeamMember>(co_await m_client.from(u"team_members"_s)
                                                                    .select()
                                                                    .eq(u"team_id"_s, me.teamId)
                                                                    .order(u"display_name"_s)
                                                                    .run());
    co_return TeamContext{me, members};
}

// Groups the rows by member: the pairs (m1, a1), (m1, a2) and (m2, a1) give m1 two areas and m2
// one.
QCoro::Task<QMap<QString, QSet<QString>>> LeadRepository::assignments()
{
    const QJsonArray found
        = rows::list(co_await m_client.from(u"area_assignments"_s).select(u"area_id, member_id"_s).run());
    QMap<QString, QSet<QString>> byMember;
    for (const QJsonValue &value : found) {
        const QJsonObject row = rows::object(value);
        // The [] operator creates the empty set at a member's first row. A member with no
        // assignment has no key in the result.
        byMember[rows::requiredText(row, "member_id"_L1)].insert(rows::requiredText(row, "area_id"_L1));
    }
    co_return byMember;
}

// Sends only the difference. With current {A, B} and wanted {B, C}, A is deleted, C is inserted
// and B is not touched. `current` is taken from the caller and not read again, so it should be
// fresh.
QCoro::Task<> LeadRepository::setAssignments(QString memberId, QSet<QString> wanted, QSet<QString> current)
{
    QStringList removed(current.cbegin(), current.cend());
    removed.removeIf([&wanted](const QString &area) { return wanted.contains(area); });
    QStringList added(wanted.cbegin(), wanted.cend());
    added.removeIf([&current](const QString &area) { return current.contains(area); });
    // The lists come from sets, whose order can vary between runs; sorting makes equal changes
    // send equal requests.
    std::sort(removed.begin(), removed.end());
    std::sort(added.begin(), added.end());
    // Equal sets need no request, so the caller gets a task that has nothing to do.
    if (removed.isEmpty() && added.isEmpty())
        return answers::nothing();
    QList<OrderedMembers> inserted;
    for (const QString &area : added)
        inserted.append({{u"member_id"_s, memberId}, {u"area_id"_s, area}});
    // With nothing to delete a plain insert is enough, and there is nothing to put back if it
    // fails. It also keeps an empty list out of the filter below.
    if (removed.isEmpty())
        return answers::ignored(m_client.from(u"area_assignments"_s).insert(inserted).run());
    platform::TableQuery deletion = m_client.from(u"area_assignments"_s);
    // The member filter matters as much as the area list: without it, the same areas would be
    // taken from other members too.
    deletion.eq(u"member_id"_s, memberId).in(u"area_id"_s, removed);
    // `inserted` may be empty here, when areas were only taken away; replaceRows then stops after
    // the delete.
    return replaceRows(std::move(deletion), std::move(inserted));
}

QCoro::Task<QString> LeadRepository::createInvite()
{
    return answers::text(m_client.rpc(u"create_team_invite"_s));
}

QCoro::Task<> LeadRepository::acceptInvite(QString code)
{
    return answers::ignored(m_client.rpc(u"accept_team_invite"_s, {{u"p_code"_s, code}}));
}

QCoro::Task<> LeadRepository::removeMember(QString memberId)
{
    return answers::ignored(m_client.rpc(u"remove_team_member"_s, {{u"p_member_id"_s, memberId}}));
}

QCoro::Task<QJsonArray> LeadRepository::areaCoverage()
{
    return answers::list(m_client.rpc(u"team_area_coverage"_s));
}

QCoro::Task<QJsonArray> LeadRepository::memberStats()
{
    return answers::list(m_client.rpc(u"team_member_stats"_s));
}

QCoro::Task<> LeadRepository::setDailyCallGoal(int goal)
{
    return answers::ignored(m_client.rpc(u"set_daily_call_goal"_s, {{u"p_goal"_s, goal}}));
}

// Reads pages of 500 up to 100000 rows, which is at most 200 full pages and one more read to test
// the cap. The empty last argument means no progress reports.
QCoro::Task<QJsonArray> LeadRepository::businessAssignments()
{
    return allRows(pagedRpc(u"business_assignments_view"_s, {{u"p_mine_only"_s, false}}, u"business_id"_s,
                            assignmentsPage, assignmentsCap, {}));
}

// Gives nullopt in two cases: there is no assignment row, or the row names no user. maybeSingle()
// lets the first come back as null instead of as a failure.
QCoro::Task<std::optional<QString>> LeadRepository::businessAssignee(QString businessId, QString teamId)
{
    const QJsonValue row = co_await m_client.from(u"business_assignments"_s)
                               .select(u"user_id"_s)
                               .eq(u"team_id"_s, teamId)
                               .eq(u"business_id"_s, businessId)
                               .maybeSingle()
                               .run();
    if (row.isNull())
        co_return std::nullopt;
    co_return rows::optionalText(rows::object(row), "user_id"_L1);
}

QCoro::Task<> LeadRepository::setBusinessAssignee(QString businessId, QString userId)
{
    return answers::ignored(
        m_client.rpc(u"set_business_assignee"_s, {{u"p_business_id"_s, businessId}, {u"p_user_id"_s, userId}}));
}

QCoro::Task<QJsonObject> LeadRepository::businessQuality(QString businessId)
{
    return answers::object(m_client.rpc(u"business_quality_details"_s, {{u"p_business_id"_s, businessId}}));
}

QCoro::Task<bool> LeadRepository::isAppAdmin()
{
    return answers::isTrue(m_client.rpc(u"is_app_admin"_s));
}

QCoro::Task<bool> LeadRepository::ping()
{
    return answers::isTrue(m_client.rpc(u"database_ping"_s));
}

// Awaits here so that a missing user fails the task instead of throwing at the call.
QCoro::Task<> LeadRepository::saveRoute(QDate day, QString teamId, QStringList businessIds)
{
    co_await routeUpsert(m_client, requireUser(), day, teamId, businessIds).run();
}

// Nullopt means that no route is stored for the day, while an empty list means one was stored
// without stops. The filters are the same three columns that routeUpsert writes.
QCoro::Task<std::optional<QStringList>> LeadRepository::savedRoute(QDate day, QString teamId)
{
    const QString user = requireUser();
    const QJsonValue row = co_await m_client.from(u"personal_routes"_s)
                               .select(u"business_ids"_s)
                               .eq(u"user_id"_s, user)
                               .eq(u"team_id"_s, teamId)
                               .eq(u"route_day"_s, dayText(day))
                               .maybeSingle()
                               .run();
    if (row.isNull())
        co_return std::nullopt;
    const QJsonValue ids = rows::object(row).value("business_ids"_L1);
    // Undefined means that the row lacks the column and null that it is empty; both count as no
    // saved route.
    if (ids.isNull() || ids.isUndefined())
        co_return std::nullopt;
    QStringList stops;
    // Appends in the stored order, which is the order of the visits.
    for (const QJsonValue &id : rows::list(ids))
        stops.append(rows::textForm(id));
    co_return stops;
}

QCoro::Task<QJsonArray> LeadRepository::routeAppointments(QDate day)
{
    return answers::list(m_client.rpc(u"appointments_for_route"_s, {{u"p_day"_s, dayText(day)}}));
}

QCoro::Task<QJsonArray> LeadRepository::openReports()
{
    co_return rows::list(co_await reportsQuery(m_client).run());
}

QCoro::Task<QJsonArray> LeadRepository::teamQualityReports(QString teamId)
{
    platform::TableQuery query = reportsQuery(m_client);
    // The filter is added after the helper has set the limit, yet it still applies first: all
    // parts belong to one request, and the server filters before it counts off 500 rows.
    query.eq(u"team_id"_s, teamId);
    co_return rows::list(co_await query.run());
}

QCoro::Task<> LeadRepository::resolveReport(QString reportId)
{
    return answers::ignored(m_client.rpc(u"resolve_business_report"_s, {{u"p_report_id"_s, reportId}}));
}

QCoro::Task<QJsonArray> LeadRepository::doNotCallList()
{
    co_return rows::list(
        co_await m_client.from(u"do_not_call"_s).select().order(u"created_at"_s, false).limit(1000).run());
}

QCoro::Task<> LeadRepository::unmarkDoNotCall(QString entryId)
{
    return answers::ignored(m_client.rpc(u"unmark_do_not_call"_s, {{u"p_id"_s, entryId}}));
}

QCoro::Task<QJsonArray> LeadRepository::possibleDuplicates()
{
    co_return rows::list(co_await m_client.rpc(u"possible_catalogue_duplicates"_s));
}

QCoro::Task<> LeadRepository::reviewDuplicatePair(QString firstId, QString secondId, QString action,
                                                  QString primaryId)
{
    return answers::ignored(m_client.rpc(
        u"review_catalogue_pair"_s,
        {{u"p_a"_s, firstId}, {u"p_b"_s, secondId}, {u"p_action"_s, action}, {u"p_primary"_s, primaryId}}));
}

// Serves two views. With `pendingOnly` it lists up to 500 waiting proposals whoever sent them;
// without it, up to 100 of the user's own in any state. Only the second needs the user id, so only
// that one fails when nobody is signed in.
QCoro::Task<QJsonArray> LeadRepository::businessSubmissions(bool pendingOnly)
{
    platform::TableQuery query = m_client.from(u"business_submissions"_s);
    query.select(u"*, categories(name), areas(name)"_s);
    if (pendingOnly)
        query.eq(u"status"_s, u"pending"_s);
    else
        query.eq(u"submitted_by"_s, requireUser());
    query.order(u"created_at"_s, false).limit(pendingOnly ? 500 : 100);
    co_return rows::list(co_await query.run());
}

// The form is used as the procedure's parameter list as it stands, so its member names must be the
// names that the procedure expects.
QCoro::Task<QString> LeadRepository::submitBusiness(OrderedMembers form)
{
    co_return rows::text(co_await m_client.rpc(u"submit_business"_s, form));
}

// The method takes the existing id before the note, but the request lists them the other way
// round. Both have the same type, so the compiler would not notice a swap; go by the names.
QCoro::Task<> LeadRepository::reviewSubmission(QString submissionId, QString action, std::optional<QString> existingId,
                                               std::optional<QString> note)
{
    return answers::ignored(m_client.rpc(u"review_business_submission"_s,
                                         {{u"p_id"_s, submissionId},
                                          {u"p_action"_s, action},
                                          {u"p_note"_s, rows::textOrNull(note)},
                                          {u"p_existing"_s, rows::textOrNull(existingId)}}));
}

QCoro::Task<QJsonArray> LeadRepository::submissionMatches(QString submissionId)
{
    return answers::list(m_client.rpc(u"submission_matches"_s, {{u"p_id"_s, submissionId}}));
}

QCoro::Task<QList<AlertSubscription>> LeadRepository::subscriptions()
{
    co_return rows::records<AlertSubscription>(
        co_await m_client.from(u"alert_subscriptions"_s).select().order(u"created_at"_s).run());
}

// With an id the row is updated, without one a new row is added. Both send the same full row, so
// an update overwrites the areas, the categories and the active flag together, and an empty list
// clears what was there.
QCoro::Task<> LeadRepository::saveSubscription(bool active, QStringList areaIds, QStringList categoryIds,
                                               std::optional<QString> subscriptionId, QString teamId)
{
    const OrderedMembers row{{u"team_id"_s, teamId},
                             {u"area_ids"_s, textList(areaIds)},
                             {u"category_ids"_s, textList(categoryIds)},
                             {u"active"_s, active}};
    platform::TableQuery query = m_client.from(u"alert_subscriptions"_s);
    if (subscriptionId)
        query.update(row).eq(u"id"_s, *subscriptionId);
    else
        query.insert({row});
    return answers::ignored(query.run());
}

// Id and team must both match for the row to go. The answer is ignored, so deleting a subscription
// twice is no error here.
QCoro::Task<> LeadRepository::deleteSubscription(QString teamId, QString subscriptionId)
{
    return answers::ignored(
        m_client.from(u"alert_subscriptions"_s).remove().eq(u"id"_s, subscriptionId).eq(u"team_id"_s, teamId).run());
}

QCoro::Task<QList<AppNotification>> LeadRepository::notifications()
{
    return answers::records<AppNotification>(m_client.rpc(u"my_notifications"_s, {{u"p_limit"_s, 50}}));
}

// Marks the given notifications in one update, so they share the same read time. The time is in
// UTC, which keeps it independent of the device's time zone.
QCoro::Task<> LeadRepository::markNotificationsRead(QSet<QString> notificationIds)
{
    // Nothing to mark, so no request is sent and no filter is built from an empty list.
    if (notificationIds.isEmpty())
        return answers::nothing();
    QStringList ids(notificationIds.cbegin(), notificationIds.cend());
    std::sort(ids.begin(), ids.end());
    return answers::ignored(m_client.from(u"notifications"_s)
                                .update({{u"read_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}})
                                .in(u"id"_s, ids)
                                .run());
}

// Sends the rows in a single call without splitting them, and returns the procedure's result
// object unread.
QCoro::Task<QJsonObject> LeadRepository::importCsv(QJsonArray csvRows)
{
    return answers::object(m_client.rpc(u"import_csv_businesses"_s, {{u"p_rows"_s, csvRows}}));
}

} // namespace prospecting
