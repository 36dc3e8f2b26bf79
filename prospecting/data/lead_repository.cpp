/*
 * Turns work on businesses, calls, tags and scripts into table queries and procedure calls on the
 * backend client, and the answers into records. A method builds its parameters or filters, sends
 * them through the shared client and hands the answer to a reader that checks its shape.
 * Coroutines here take their arguments by value, so the arguments outlive a suspension. Exports go
 * through a paging loop and script changes through a delete, insert and restore sequence, and in
 * both the order of requests matters. Live changes take another path: a channel's events come out
 * as this object's signals.
 */
#include "prospecting/data/lead_repository.h"

#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_client.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/row_reader.h"

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;
using platform::OrderedMembers;

namespace prospecting {
namespace {

// The box's edges first, then the operation's own parameters, then the filters.
OrderedMembers boxParams(const Bbox &box, const OrderedMembers &own, const OrderedMembers &filters)
{
    // The box's zoom is left out, because only the cluster read needs it and adds it as its own
    // parameter.
    OrderedMembers params{{u"p_min_lat"_s, box.minLat},
                          {u"p_min_lng"_s, box.minLng},
                          {u"p_max_lat"_s, box.maxLat},
                          {u"p_max_lng"_s, box.maxLng}};
    return params + own + filters;
}

// QJsonObject walks its keys in sorted order, so the members may come out in another order than
// the server sent. That does no harm to a row written back, since its columns go by name.
OrderedMembers membersOf(const QJsonObject &row)
{
    OrderedMembers members;
    for (auto it = row.begin(); it != row.end(); ++it)
        members.append({it.key(), it.value()});
    return members;
}

// Used for parameters that are themselves JSON objects. Order is lost here, and of two members
// with the same key the later one wins.
QJsonObject objectOf(const OrderedMembers &members)
{
    QJsonObject object;
    for (const auto &[key, value] : members)
        object.insert(key, value);
    return object;
}

// The one row a write with returned rows must give.
QJsonObject onlyRow(const QJsonValue &answer)
{
    const QJsonArray written = rows::list(answer);
    // No row and two rows fail alike, so a caller never takes an id or a tag from a write that did
    // not give exactly one row.
    if (written.size() != 1)
        throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: αναμενόταν μία γραμμή"_s);
    return rows::object(written.first());
}

// Takes the answer as raw bytes, unlike the other readers here, and leaves the parsing to MapPin.
// The task comes in by value, so this coroutine owns it until the answer is there.
QCoro::Task<QList<MapPin>> pinsOf(QCoro::Task<QByteArray> answer)
{
    co_return MapPin::listFromJson(co_await std::move(answer));
}

// An empty list means there is no such business and gives nullopt, while a failed request still
// throws. Rows after the first are ignored.
QCoro::Task<std::optional<Business>> firstBusiness(QCoro::Task<QJsonValue> answer)
{
    const QJsonArray found = rows::list(co_await std::move(answer));
    if (found.isEmpty())
        co_return std::nullopt;
    co_return Business::fromRow(rows::object(found.first()));
}

// Needs the insert to ask for its row back with at least the id column, as logCall does.
QCoro::Task<QString> insertedId(QCoro::Task<QJsonValue> answer)
{
    co_return rows::requiredText(onlyRow(co_await std::move(answer)), "id"_L1);
}

// Needs the full inserted row, so createTag calls select() without naming columns.
QCoro::Task<TeamTag> insertedTag(QCoro::Task<QJsonValue> answer)
{
    co_return TeamTag::fromRow(onlyRow(co_await std::move(answer)));
}

// Builds the write but does not send it; the caller runs it. The builder calls change `query` in
// place, which is why their results can be dropped. Removal filters on both business and user, so
// it leaves other users' favorites of the same business alone.
platform::TableQuery favoriteWrite(platform::BackendClient &client, const QString &user, const QString &businessId,
                                   bool on)
{
    platform::TableQuery query = client.from(u"business_favorites"_s);
    if (on)
        query.upsert({{{u"business_id"_s, businessId}, {u"user_id"_s, user}}});
    else
        query.remove().eq(u"business_id"_s, businessId).eq(u"user_id"_s, user);
    return query;
}

} // namespace

// Keeps a reference, not a copy, so the client must outlive the repository.
LeadRepository::LeadRepository(platform::BackendClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

// Asks the client on every call instead of storing the id, so a sign-in or sign-out shows at the
// next call.
std::optional<QString> LeadRepository::currentUserId() const
{
    return m_client.auth().userId();
}

// Throws instead of returning an empty id, so no query is ever filtered by a blank user. The
// methods here that call it are coroutines, so the error is kept in their task and reaches the
// caller on co_await, not at the call itself.
QString LeadRepository::requireUser() const
{
    const auto user = currentUserId();
    if (!user)
        throw platform::AppError(prospecting::tr(u"Δεν υπάρχει συνδεδεμένος χρήστης"_s));
    return *user;
}

QCoro::Task<QList<MapPin>> LeadRepository::pins(Bbox box, FilterParams filters)
{
    return pinsOf(m_client.rpcText(u"business_pins"_s, boxParams(box, {{u"p_limit"_s, mapLimit}}, filters)));
}

// The finite test comes before the clamp, so infinity and NaN both become 0 and do not reach the
// integer conversion. Otherwise the value is clamped and its fraction cut: 12.7 is sent as 12,
// -3.5 as -3 and 1000 as 64.
QCoro::Task<QList<MapCluster>> LeadRepository::clusters(Bbox box, FilterParams filters)
{
    // A map's zoom is a small number; anything else must not overflow the integer.
    const double zoom = std::isfinite(box.zoom) ? std::trunc(std::clamp(box.zoom, -64.0, 64.0)) : 0;
    return answers::records<MapCluster>(
        m_client.rpc(u"business_clusters"_s, boxParams(box, {{u"p_zoom"_s, int(zoom)}}, filters)));
}

QCoro::Task<QList<Business>> LeadRepository::inBbox(Bbox box, FilterParams filters)
{
    return answers::records<Business>(
        m_client.rpc(u"businesses_in_bbox"_s, boxParams(box, {{u"p_limit"_s, mapLimit}}, filters)));
}

// The answer is one object with a status as key and its count as value. A status the server leaves
// out has no entry in the map, not an entry of zero.
QCoro::Task<QMap<QString, qint64>> LeadRepository::statusCounts(FilterParams filters)
{
    const QJsonObject answer = rows::object(co_await m_client.rpc(u"status_counts"_s, filters));
    QMap<QString, qint64> counts;
    for (auto it = answer.begin(); it != answer.end(); ++it)
        counts.insert(it.key(), rows::integer(it.value()));
    co_return counts;
}

QCoro::Task<std::optional<Business>> LeadRepository::businessById(QString businessId)
{
    return firstBusiness(m_client.rpc(u"business_by_id"_s, {{u"p_id"_s, businessId}}));
}

QCoro::Task<QJsonArray> LeadRepository::searchBusinesses(QString query)
{
    return answers::list(m_client.rpc(u"search_businesses"_s, {{u"p_query"_s, query}, {u"p_limit"_s, searchLimit}}));
}

// Reads page after page until a short page, a misbehaving server or the cap ends it. With pages of
// 5000 and 12000 rows, the offsets are 0, 5000 and 10000; the last page has 2000 rows and ends the
// read uncut. `pageSize` must be above zero: with 0 an empty page would not count as short and the
// loop would not end.
QCoro::Task<CappedRows> LeadRepository::pagedRpc(QString function, OrderedMembers params, QString orderColumn,
                                                 int pageSize, int cap, std::function<void(int)> progress)
{
    CappedRows gathered;
    QJsonArray previous;
    while (gathered.rows.size() < cap) {
        // The rows gathered so far serve as the offset, which holds because the loop goes on only
        // after an exactly full page.
        const int offset = int(gathered.rows.size());
        // The last page shrinks to what the cap still allows: with a cap of 12 and pages of 5, the
        // limits are 5, 5 and 2.
        const int limit = std::min(pageSize, cap - offset);
        QJsonArray page
            = rows::list(co_await m_client.rpc(function, params, platform::RpcPage{offset, limit, orderColumn}));
        // A server that ignores the offset or the limit would be read for ever
        // or past the cap: its repeated or over-full page ends the read.
        if (!page.isEmpty() && page == previous) {
            // The check runs before the append, so the repeated rows are not gathered twice. An
            // empty page is let through, as it is the normal end when the row count is a multiple
            // of the page size.
            gathered.cut = true;
            co_return gathered;
        }
        for (qsizetype i = 0; i < std::min<qsizetype>(page.size(), limit); ++i)
            gathered.rows.append(rows::object(page[i]));
        // Called after the append, so it reports the new total. An empty function is allowed and
        // means no progress reports.
        if (progress)
            progress(int(gathered.rows.size()));
        // By now the surplus rows have been dropped by the loop above, so the result stays within
        // the cap, but it has to be marked as cut.
        if (page.size() > limit) {
            gathered.cut = true;
            co_return gathered;
        }
        // Fewer rows than asked for means the server has no more, so `cut` stays false.
        if (page.size() < limit)
            co_return gathered;
        // Moved only here, at the end of the round, because the size checks above still need the
        // page.
        previous = std::move(page);
    }
    // Full up to the cap: one more row tells whether the cap cut the answer.
    const QJsonArray beyond
        = rows::list(co_await m_client.rpc(function, params, platform::RpcPage{cap, 1, orderColumn}));
    // With exactly `cap` rows on the server the extra read is empty and the result counts as
    // complete; one row more sets the flag. That row itself is not added.
    gathered.cut = !beyond.isEmpty();
    co_return gathered;
}

QCoro::Task<CappedRows> LeadRepository::exportRows(FilterParams filters, std::function<void(int)> progress)
{
    co_return co_await pagedRpc(u"export_businesses"_s, filters, u"id"_s, exportPage, exportCap, std::move(progress));
}

QCoro::Task<QList<Business>> LeadRepository::favorites()
{
    co_return rows::records<Business>(co_await m_client.rpc(u"my_favorite_businesses"_s));
}

// Fetches just the id column, so a caller can mark favorites in a list without loading the
// businesses.
QCoro::Task<QSet<QString>> LeadRepository::favoriteIds()
{
    const QJsonArray found
        = rows::list(co_await m_client.from(u"business_favorites"_s).select(u"business_id"_s).run());
    QSet<QString> ids;
    for (const QJsonValue &row : found)
        ids.insert(rows::requiredText(rows::object(row), "business_id"_L1));
    co_return ids;
}

QCoro::Task<QJsonObject> LeadRepository::myDay()
{
    co_return rows::object(co_await m_client.rpc(u"my_day"_s));
}

QCoro::Task<QList<AgendaItem>> LeadRepository::todayAgenda()
{
    co_return rows::records<AgendaItem>(co_await m_client.rpc(u"today_agenda"_s));
}

// The pair of business and team is the conflict key: a second save for the same pair changes the
// existing row instead of adding one.
QCoro::Task<> LeadRepository::saveStatus(QString teamId, QString businessId, OrderedMembers fields)
{
    const OrderedMembers row = OrderedMembers{{u"business_id"_s, businessId}, {u"team_id"_s, teamId}} + fields;
    return answers::ignored(m_client.from(u"business_status"_s).upsert({row}, u"business_id,team_id"_s).run());
}

// Sends the expected and the earlier values together in one procedure call, so this side does not
// read first and write later. The two lists travel as nested JSON objects, hence objectOf.
QCoro::Task<bool> LeadRepository::undoChange(QString businessId, QString teamId, OrderedMembers expected,
                                             OrderedMembers before)
{
    return answers::isTrue(m_client.rpc(u"undo_business_change"_s, {{u"p_id"_s, businessId},
                                                                     {u"p_team"_s, teamId},
                                                                     {u"p_expected"_s, objectOf(expected)},
                                                                     {u"p_before"_s, objectOf(before)}}));
}

QCoro::Task<QList<HistoryEntry>> LeadRepository::history(QString businessId)
{
    return answers::records<HistoryEntry>(m_client.rpc(u"business_history"_s, {{u"p_business_id"_s, businessId}}));
}

// Logs the call as "dialed" at once and returns the row's id. The caller keeps that id and passes
// it to setCallOutcome, which updates the same row when the call is over.
QCoro::Task<QString> LeadRepository::logCall(QString teamId, QString businessId)
{
    return insertedId(m_client.from(u"call_log"_s)
                          .insert({{{u"business_id"_s, businessId}, {u"team_id"_s, teamId}, {u"outcome"_s, u"dialed"_s}}})
                          .select(u"id"_s)
                          .run());
}

// The note is written on every update, so calling this without one replaces an earlier note with
// null.
QCoro::Task<> LeadRepository::setCallOutcome(QString callId, QString outcome, std::optional<QString> note)
{
    return answers::ignored(m_client.from(u"call_log"_s)
                                .update({{u"outcome"_s, outcome}, {u"note"_s, rows::textOrNull(note)}})
                                .eq(u"id"_s, callId)
                                .run());
}

// Awaits here instead of returning the task, so a missing user fails the task like any other
// error. The temporary query also lives until the await is done.
QCoro::Task<> LeadRepository::setFavorite(QString businessId, bool on)
{
    co_await favoriteWrite(m_client, requireUser(), businessId, on).run();
}

QCoro::Task<QList<TeamTag>> LeadRepository::tags()
{
    co_return rows::records<TeamTag>(co_await m_client.from(u"team_tags"_s).select().order(u"name"_s).run());
}

// Only the name is trimmed; the color goes out as given. The select() makes the server return the
// new row, without which insertedTag would fail.
QCoro::Task<TeamTag> LeadRepository::createTag(QString teamId, QString name, QString color)
{
    return insertedTag(m_client.from(u"team_tags"_s)
                           .insert({{{u"team_id"_s, teamId}, {u"name"_s, name.trimmed()}, {u"color"_s, color}}})
                           .select()
                           .run());
}

// Id and team must both match. The answer is not looked at, so a tag that is already gone is no
// error here.
QCoro::Task<> LeadRepository::deleteTag(QString teamId, QString tagId)
{
    return answers::ignored(m_client.from(u"team_tags"_s).remove().eq(u"id"_s, tagId).eq(u"team_id"_s, teamId).run());
}

// Switching on sends the full triple as a row; switching off filters on the same three columns, so
// the business keeps its other tags.
QCoro::Task<> LeadRepository::setBusinessTag(QString teamId, QString businessId, QString tagId, bool on)
{
    platform::TableQuery query = m_client.from(u"business_tags"_s);
    if (on)
        query.upsert({{{u"team_id"_s, teamId}, {u"business_id"_s, businessId}, {u"tag_id"_s, tagId}}});
    else
        query.remove().eq(u"business_id"_s, businessId).eq(u"tag_id"_s, tagId).eq(u"team_id"_s, teamId);
    return answers::ignored(query.run());
}

QCoro::Task<QList<CallScript>> LeadRepository::scripts()
{
    const QJsonArray found = rows::list(co_await m_client.from(u"call_scripts"_s).select().run());
    QList<CallScript> read;
    for (const QJsonValue &value : found) {
        const QJsonObject row = rows::object(value);
        // The id is read only for the check and its value dropped: a row without one makes the
        // whole read fail.
        rows::requiredText(row, "id"_L1);
        read.append({rows::optionalText(row, "category_id"_L1), rows::requiredText(row, "body"_L1)});
    }
    co_return read;
}

// Expects a query that has its table and filters but no action yet; remove() is added here. Delete
// and insert are separate requests, so the deleted rows are kept in memory to undo the first if
// the second fails. If the delete itself fails, the error leaves at once and nothing is inserted.
QCoro::Task<> LeadRepository::replaceRows(platform::TableQuery deletion, QList<OrderedMembers> inserted)
{
    // The select() makes the delete return the rows it removed. They are the only copy the restore
    // below can work from.
    const QJsonArray deleted = rows::list(co_await deletion.remove().select().run());
    if (inserted.isEmpty())
        co_return;
    // The request's path is the table name after one leading character, so dropping it gives the
    // name that from() takes.
    const QString table = deletion.request().path.mid(1);
    // C++ does not allow co_await inside a catch block. The exception is therefore stored, and the
    // restore runs after the block has ended.
    std::exception_ptr failure;
    try {
        co_await m_client.from(table).insert(inserted).run();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!deleted.isEmpty()) {
        QList<OrderedMembers> restored;
        for (const QJsonValue &row : deleted)
            restored.append(membersOf(row.toObject()));
        try {
            co_await m_client.from(table).insert(restored).run();
        } catch (const platform::AppError &) {
            // The insert's failure is the one to report.
        }
    }
    // Thrown even when the restore worked, because the caller's new rows were not saved.
    std::rethrow_exception(failure);
}

// A body of only spaces trims to an empty text, so `inserted` stays empty and replaceRows stops
// after the delete. Otherwise the old script makes way for one new row.
QCoro::Task<> LeadRepository::saveScript(QString teamId, std::optional<QString> categoryId, QString body)
{
    platform::TableQuery deletion = m_client.from(u"call_scripts"_s);
    deletion.eq(u"team_id"_s, teamId);
    // The general script has a null category, and in SQL nothing equals null, so it needs the
    // isNull filter. Without either filter the delete would hit the team's scripts of every
    // category.
    if (categoryId)
        deletion.eq(u"category_id"_s, *categoryId);
    else
        deletion.isNull(u"category_id"_s);
    const QString trimmed = body.trimmed();
    QList<OrderedMembers> inserted;
    if (!trimmed.isEmpty())
        inserted.append({{u"team_id"_s, teamId}, {u"category_id"_s, rows::textOrNull(categoryId)}, {u"body"_s, trimmed}});
    return replaceRows(std::move(deletion), std::move(inserted));
}

QCoro::Task<> LeadRepository::reportBusiness(QString teamId, QString businessId, QString kind,
                                             std::optional<QString> note)
{
    return answers::ignored(m_client.from(u"business_reports"_s)
                                .insert({{{u"team_id"_s, teamId},
                                          {u"business_id"_s, businessId},
                                          {u"kind"_s, kind},
                                          {u"note"_s, rows::textOrNull(note)}}})
                                .run());
}

QCoro::Task<> LeadRepository::markDoNotCall(QString businessId, QString reason)
{
    return answers::ignored(
        m_client.rpc(u"mark_do_not_call"_s, {{u"p_business_id"_s, businessId}, {u"p_reason"_s, reason}}));
}

QCoro::Task<> LeadRepository::eraseBusiness(QString businessId, QString reason)
{
    return answers::ignored(
        m_client.rpc(u"erase_business"_s, {{u"p_business_id"_s, businessId}, {u"p_reason"_s, reason}}));
}

QCoro::Task<> LeadRepository::saveGooglePlaceId(QString businessId, QString placeId)
{
    return answers::ignored(
        m_client.rpc(u"set_google_place_id"_s, {{u"p_business_id"_s, businessId}, {u"p_place_id"_s, placeId}}));
}

QCoro::Task<qint64> LeadRepository::registerGoogleLookup(QString businessId)
{
    return answers::integer(m_client.rpc(u"register_google_lookup"_s, {{u"p_business_id"_s, businessId}}));
}

// The signal carries no data, so a receiver has to read the notifications again. The channel's
// name and its filter both hold the user id. With `this` as context, the connection ends when the
// repository is destroyed.
platform::RealtimeChannel *LeadRepository::watchNotifications(const QString &userId)
{
    platform::RealtimeChannel *channel = m_client.realtime().subscribe(
        u"notifications:"_s + userId, platform::ChangeFilter::equals(u"notifications"_s, u"user_id"_s, userId));
    connect(channel, &platform::RealtimeChannel::changed, this, [this] { Q_EMIT notificationsChanged(); });
    return channel;
}

platform::RealtimeChannel *LeadRepository::watchTeamStatus(const QString &teamId)
{
    platform::RealtimeChannel *channel = m_client.realtime().subscribe(
        u"business_status:"_s + teamId, platform::ChangeFilter::equals(u"business_status"_s, u"team_id"_s, teamId));
    // A change that carries no record is dropped, so receivers of the signal can count on a row
    // that is not empty.
    connect(channel, &platform::RealtimeChannel::changed, this, [this](const platform::TableChange &change) {
        if (!change.record.isEmpty())
            Q_EMIT teamStatusChanged(change.record);
    });
    return channel;
}

// The repository keeps no list of its channels, so the caller must hold on to the pointer that a
// watch method returned and pass it here.
QCoro::Task<> LeadRepository::unwatch(platform::RealtimeChannel *channel)
{
    co_await m_client.realtime().remove(channel);
}

} // namespace prospecting
