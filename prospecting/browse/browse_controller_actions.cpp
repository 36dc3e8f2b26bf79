/*
 * Carries out the user's actions on businesses and keeps the screen in step with the server.
 * Status writes and logged calls are shown before the server answers, whereas favourites, tags and
 * removals are shown after it has accepted them. Status writes also pass through m_writes, which
 * orders them, supplies the values to show after a failure and holds the change that can be
 * undone. Waits on the repository that are followed by use of members go through a lifetime guard,
 * whose empty or false result means the controller is gone. The team has to be loaded for most
 * writes.
 */
#include "prospecting/browse/browse_controller.h"

#include "platform/concurrency/lifetime_guard.h"
#include "platform/errors/app_error.h"
#include "prospecting/core/connection_errors.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/lead_repository.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using platform::OrderedMembers;

// Work on one business: status writes with their one undo, calls, favourites,
// tags, reports, do-not-call, erasing, the Google lookup and the card's reads.
namespace prospecting {
namespace {

// The status keys an undo restores, in their order.
const QStringList trackedKeys{u"status"_s,        u"notes"_s,          u"callback_date"_s, u"corrected_phone"_s,
                              u"contact_name"_s,  u"contact_phone"_s,  u"contact_role"_s,  u"appointment_at"_s,
                              u"appointment_note"_s, u"deal_stage"_s, u"deal_value"_s};

bool writesKey(const OrderedMembers &changes, const QString &key)
{
    return std::any_of(changes.begin(), changes.end(), [&key](const auto &entry) { return entry.first == key; });
}

OrderedMembers field(const QString &key, const QJsonValue &value)
{
    OrderedMembers members;
    members.append({key, value});
    return members;
}

} // namespace

QCoro::Task<> BrowseController::updateStatus(QString id, OrderedMembers changes)
{
    // This copy is taken before the change is shown, because the undo record at the end is built
    // from the values it holds.
    const std::optional<Business> previous = byId(id);
    const std::optional<TeamContext> &team = m_reference.team();
    if (!team || !previous)
        co_return;
    // Copied because the reference data behind `team` may be replaced during the waits below.
    const QString teamId = team->me.teamId;

    // Writes to one business go out one after another, each after the one before has ended.
    const StatusWrites::Turn turn = m_writes.queue(*previous, changes);
    // The new values appear at once; the server is asked afterwards and a refusal is rolled back
    // further down.
    replace(id, [&changes](const Business &business) {
        return business.withStatusRow(statusRowWith(business, changes));
    });

    const platform::LifetimeGuard alive(this);
    std::exception_ptr failure;
    std::optional<QString> message;
    try {
        // An earlier write that has already ended needs no wait. Otherwise this one holds back, so
        // that the server receives writes to the same business in the order they were made.
        if (!turn.before.isFinished() && !co_await alive(turn.before))
            co_return;
        if (!co_await alive(m_repository.saveStatus(teamId, id, changes)))
            co_return;
    } catch (const std::exception &error) {
        // With the controller destroyed, neither the rollback nor the error text has anywhere to
        // go, so the failure passes straight to the caller.
        if (!alive)
            throw;
        failure = std::current_exception();
        message = connectionMessage(error);
    }

    if (failure) {
        // The failed keys show what the server holds, with the later writes on top.
        const QJsonObject held = m_writes.refuse(turn);
        replace(id, [&](const Business &business) {
            // The row starts from the business as it is now, not from `previous`, so fields
            // outside this write keep what was changed during the wait.
            QJsonObject row = statusRowWith(business, {});
            for (const auto &entry : changes)
                row.insert(entry.first, held.value(entry.first));
            return business.withStatusRow(row);
        });
        m_query.setError(message);
        notify();
        // The caller still receives the original failure, after the screen has been put right.
        std::rethrow_exception(failure);
    }
    m_writes.confirm(turn);

    OrderedMembers expected;
    // Keys outside trackedKeys are saved but cannot be undone. A write made up entirely of such
    // keys leaves the earlier undo record in place.
    for (const auto &entry : changes) {
        if (trackedKeys.contains(entry.first))
            expected.append(entry);
    }
    if (!expected.isEmpty()) {
        const QJsonObject old = statusRowWith(*previous, {});
        OrderedMembers was;
        // For a status going from A to B the record holds A in `was` and B in `expected`; the undo
        // sends both, so the server can compare before it restores.
        for (const auto &entry : expected)
            was.append({entry.first, old.value(entry.first)});
        m_writes.keep(UndoRecord{was, expected, id, teamId});
        notify();
    }
    // These refreshes follow the confirmed save, as a load started earlier could still bring back
    // the old values.
    if (writesKey(changes, u"callback_date"_s) || writesKey(changes, u"appointment_at"_s))
        m_day.refreshDay();
    if (writesKey(changes, u"status"_s))
        m_query.refreshCount();
}

QCoro::Task<> BrowseController::setStatus(QString id, LeadStatus status)
{
    return updateStatus(std::move(id), field(u"status"_s, leadStatus::name(status)));
}

QCoro::Task<bool> BrowseController::undoLastChange()
{
    if (!m_writes.startUndo())
        co_return false;
    // Copied because the record is dropped from m_writes while its values are still needed.
    // Reading it relies on startUndo() returning true only when there is a last change.
    const UndoRecord change = *m_writes.lastChange();
    notify();
    const platform::LifetimeGuard alive(this);
    bool restored = false;
    try {
        auto answer = co_await alive(m_repository.undoChange(change.id, change.teamId, change.expected, change.before));
        if (!answer)
            co_return false;
        // The record goes whether or not the server restored the change, so an undo answered with
        // false is not offered again. If the request itself throws, this line is not reached and
        // the record stays.
        m_writes.dropLastChange();
        restored = *answer;
        if (restored) {
            auto fetched = co_await alive(m_repository.businessById(change.id));
            if (!fetched)
                co_return restored;
            // The server's own copy replaces the shown one whole; if it no longer returns the
            // business, the loads below are left to update the view.
            if (*fetched) {
                const Business fresh = **fetched;
                replace(change.id, [&fresh](const Business &) { return fresh; });
            }
            // The reload is started but not awaited, so the undo can return before the lists are
            // fresh.
            reload();
            m_day.refreshDay();
        }
    } catch (const std::exception &) {
        if (alive) {
            // The undo has to be closed on failure too, or m_writes would stay in the state that
            // startUndo() put it in.
            m_writes.endUndo();
            notify();
        }
        throw;
    }
    m_writes.endUndo();
    notify();
    co_return restored;
}

QCoro::Task<std::optional<QString>> BrowseController::logCall(QString id)
{
    const std::optional<TeamContext> &team = m_reference.team();
    if (!team)
        co_return std::nullopt;
    const QString teamId = team->me.teamId;
    OrderedMembers called = field(u"last_called_by"_s, m_repository.currentUserId().value_or(QString()));
    called += field(u"last_called_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // The caller and the time show immediately, taken from this machine's clock in UTC. They do
    // not pass through updateStatus(), so a logged call never becomes the change to undo.
    replace(id, [&called](const Business &business) {
        return business.withStatusRow(statusRowWith(business, called));
    });
    const platform::LifetimeGuard alive(this);
    auto callId = co_await alive(m_repository.logCall(teamId, id));
    if (!callId)
        co_return std::nullopt;
    m_day.refreshDay();
    co_return *callId;
}

QCoro::Task<> BrowseController::setCallOutcome(QString callId, CallOutcome outcome, QString note)
{
    return m_repository.setCallOutcome(std::move(callId), callOutcomeWire(outcome), std::move(note));
}

QCoro::Task<> BrowseController::toggleFavorite(QString id)
{
    // The direction is fixed before the wait, so the value stored locally is the one the server
    // was sent, even if the favourites change meanwhile.
    const bool on = !m_reference.favoriteIds().contains(id);
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.setFavorite(id, on)))
        co_return;
    m_reference.setFavorite(id, on);
    notify();
}

QCoro::Task<> BrowseController::toggleTag(QString id, QString tagId)
{
    const std::optional<Business> business = byId(id);
    const std::optional<TeamContext> &team = m_reference.team();
    if (!team || !business)
        co_return;
    const bool adding = !business->tagIds.contains(tagId);
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.setBusinessTag(team->me.teamId, id, tagId, adding)))
        co_return;
    replace(id, [&](const Business &current) {
        // The tags are read again after the wait and just this one is added or removed, so other
        // tags changed in the meantime survive.
        QSet<QString> tags = current.tagIds;
        if (adding)
            tags.insert(tagId);
        else
            tags.remove(tagId);
        QJsonObject row = statusRowWith(current, {});
        row.insert(u"tag_ids"_s, QJsonArray::fromStringList(QStringList(tags.begin(), tags.end())));
        return current.withStatusRow(row);
    });
}

QCoro::Task<std::optional<TeamTag>> BrowseController::createTag(QString name, QString color)
{
    const QString trimmed = name.trimmed();
    const std::optional<TeamContext> &team = m_reference.team();
    // A name of nothing but spaces counts as empty and creates no tag.
    if (!team || trimmed.isEmpty())
        co_return std::nullopt;
    const platform::LifetimeGuard alive(this);
    auto created = co_await alive(m_repository.createTag(team->me.teamId, trimmed, color));
    if (!created)
        co_return std::nullopt;
    m_reference.addTag(*created);
    notify();
    co_return *created;
}

QCoro::Task<> BrowseController::report(QString id, ReportKind kind, QString note)
{
    const std::optional<TeamContext> &team = m_reference.team();
    if (!team)
        co_return;
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.reportBusiness(team->me.teamId, id, reportKind::wire(kind), note)))
        co_return;
    // Other kinds of report leave the business in view.
    if (kind == ReportKind::closed || kind == ReportKind::duplicate)
        remove(id);
}

QCoro::Task<> BrowseController::doNotCall(QString id, QString reason)
{
    const platform::LifetimeGuard alive(this);
    // The business disappears after the server has accepted the mark; a failure reaches the caller
    // with the view unchanged.
    if (co_await alive(m_repository.markDoNotCall(id, reason)))
        remove(id);
}

QCoro::Task<> BrowseController::erase(QString id, QString reason)
{
    const platform::LifetimeGuard alive(this);
    if (co_await alive(m_repository.eraseBusiness(id, reason)))
        remove(id);
}

QCoro::Task<GoogleLookup> BrowseController::googleDetails(PlaceLookup &places, QString id)
{
    const std::optional<Business> business = byId(id);
    // This is tested before the lookup is registered, so a business that is not loaded does not
    // count against the day's lookups.
    if (!business)
        throw platform::AppError(prospecting::tr(u"Η επιχείρηση δεν είναι φορτωμένη"_s));
    const platform::LifetimeGuard alive(this);
    GoogleLookup lookup;
    const auto remaining = co_await alive(m_repository.registerGoogleLookup(id));
    if (!remaining)
        co_return lookup;
    lookup.remaining = *remaining;
    std::optional<QString> placeId = business->googlePlaceId;
    // The id is searched for once and then saved with the business, so later lookups skip this
    // step.
    if (!placeId) {
        placeId = co_await places.findPlaceId(business->name, business->address, business->lat, business->lng);
        // The wait on `places` is not wrapped by the guard, so the controller's existence is
        // checked by hand before members are used. A place that was not found returns the
        // remaining count without details.
        if (!alive || !placeId)
            co_return lookup;
        if (!co_await alive(m_repository.saveGooglePlaceId(id, *placeId)))
            co_return lookup;
        const OrderedMembers stored = field(u"google_place_id"_s, *placeId);
        replace(id, [&stored](const Business &current) {
            return current.withStatusRow(statusRowWith(current, stored));
        });
    }
    // Nothing of the controller is used after this wait. `places` is held by reference, so the
    // caller must keep it alive until the task ends.
    lookup.details = co_await places.details(*placeId);
    co_return lookup;
}

QCoro::Task<QList<HistoryEntry>> BrowseController::history(QString id)
{
    return m_repository.history(std::move(id));
}

QCoro::Task<QList<Business>> BrowseController::favorites()
{
    return m_repository.favorites();
}

std::optional<QString> BrowseController::draftScopeId() const
{
    const std::optional<QString> user = m_repository.currentUserId();
    const std::optional<TeamContext> &team = m_reference.team();
    // For user "u1" in team "t1" the scope is "u1:t1"; without either there is none.
    if (!user || !team)
        return std::nullopt;
    return *user + u':' + team->me.teamId;
}

QCoro::Task<QJsonArray> BrowseController::exportRows(std::function<void(int)> progress)
{
    co_return (co_await m_repository.exportRows(m_query.filterParams(), std::move(progress))).rows;
}

QString BrowseController::describeFilters() const
{
    const Filters &filters = m_query.filters();
    const auto joined = [](const QStringList &names) { return names.join(u", "_s); };
    QStringList parts;
    if (!filters.categoryIds.isEmpty()) {
        QStringList names;
        for (const QString &id : filters.categoryIds) {
            // Ids that the reference data does not know are left out of the line. Category names
            // are translated, area names below are used as stored.
            if (const auto found = m_reference.category(id))
                names.append(prospecting::tr(found->name));
        }
        parts.append(prospecting::trf(u"Κατηγορίες: {0}"_s, {joined(names)}));
    }
    if (!filters.areaIds.isEmpty()) {
        QStringList names;
        for (const QString &id : filters.areaIds) {
            if (const auto found = m_reference.area(id))
                names.append(found->name);
        }
        parts.append(prospecting::trf(u"Περιοχές: {0}"_s, {joined(names)}));
    }
    if (filters.mine)
        parts.append(prospecting::tr(u"Μόνο οι περιοχές μου"_s));
    // One helper serves the three lists of enum values, with the label function of each type
    // passed in.
    const auto labels = [](const auto &members, auto label) {
        QStringList texts;
        for (const auto &member : members)
            texts.append(label(member));
        return texts.join(u", "_s);
    };
    if (!filters.statuses.isEmpty())
        parts.append(prospecting::trf(u"Κατάσταση: {0}"_s, {labels(filters.statuses, leadStatus::label)}));
    if (!filters.callbacks.isEmpty())
        parts.append(
            prospecting::trf(u"Επανακλήσεις/ραντεβού: {0}"_s, {labels(filters.callbacks, callbackFilter::label)}));
    if (!filters.web.isEmpty())
        parts.append(prospecting::trf(u"Ίντερνετ: {0}"_s, {labels(filters.web, webStatus::label)}));
    // This part is added in both cases, so the description is never empty. With just `mine` set
    // and no team interests it reads "Μόνο οι περιοχές μου · Χωρίς αλυσίδες", before translation.
    parts.append(prospecting::tr(filters.includeChains ? u"Με αλυσίδες"_s : u"Χωρίς αλυσίδες"_s));
    const QSet<QString> &interests = m_reference.interests();
    if (!interests.isEmpty())
        parts.append(prospecting::trf(u"Κατηγορίες ομάδας: {0}"_s, {QString::number(interests.size())}));
    return parts.join(u" · "_s);
}

} // namespace prospecting
