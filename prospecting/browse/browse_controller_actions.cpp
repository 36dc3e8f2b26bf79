#include "prospecting/browse/browse_controller.h"

#include "platform/concurrency/lifetime_guard.h"
#include "platform/errors/app_error.h"
#include "prospecting/core/connection_errors.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/lead_repository.h"

#include <QCoro/QCoroFuture>

#include <QPromise>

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

bool writes(const OrderedMembers &changes, const QString &key)
{
    return std::any_of(changes.begin(), changes.end(), [&key](const auto &entry) { return entry.first == key; });
}

OrderedMembers field(const QString &key, const QJsonValue &value)
{
    OrderedMembers members;
    members.append({key, value});
    return members;
}

// Ends the write's turn however the write ends.
struct TurnEnd
{
    std::shared_ptr<QPromise<void>> turn;
    ~TurnEnd() { turn->finish(); }
};

} // namespace

QJsonObject BrowseController::rowWith(const Business &business, const OrderedMembers &changes)
{
    QJsonObject row;
    for (const auto &[key, value] : business.statusRow())
        row.insert(key, value);
    for (const auto &[key, value] : changes)
        row.insert(key, value);
    return row;
}

void BrowseController::rollBack(const QString &id, const OrderedMembers &failed)
{
    QJsonObject shown = m_writes.value(id).confirmed;
    for (const PendingWrite &later : m_writes.value(id).pending) {
        for (const auto &[key, value] : later.changes)
            shown.insert(key, value);
    }
    replace(id, [&](const Business &business) {
        QJsonObject row = rowWith(business, {});
        for (const auto &entry : failed)
            row.insert(entry.first, shown.value(entry.first));
        return business.withStatusRow(row);
    });
}

QCoro::Task<> BrowseController::updateStatus(QString id, OrderedMembers changes)
{
    const std::optional<Business> previous = byId(id);
    if (!m_team || !previous)
        co_return;
    const QString teamId = m_team->me.teamId;

    // Writes to one business go out one after another, each after the one before has ended.
    BusinessWrites &queue = m_writes[id];
    if (queue.pending.isEmpty())
        queue.confirmed = rowWith(*previous, {});
    const quint64 number = ++m_writeNumber;
    queue.pending.append(PendingWrite{number, changes});
    const QFuture<void> before = queue.last;
    const TurnEnd turnEnd{std::make_shared<QPromise<void>>()};
    turnEnd.turn->start();
    queue.last = turnEnd.turn->future();

    replace(id, [&changes](const Business &business) { return business.withStatusRow(rowWith(business, changes)); });

    const platform::LifetimeGuard alive(this);
    std::exception_ptr failure;
    std::optional<QString> message;
    try {
        if (!before.isFinished() && !co_await alive(before))
            co_return;
        if (!co_await alive(m_repository.saveStatus(teamId, id, changes)))
            co_return;
    } catch (const std::exception &error) {
        if (!alive)
            throw;
        failure = std::current_exception();
        message = connectionMessage(error);
    }

    BusinessWrites &settled = m_writes[id];
    settled.pending.removeIf([number](const PendingWrite &write) { return write.number == number; });
    if (failure) {
        rollBack(id, changes);
    } else {
        for (const auto &[key, value] : changes)
            settled.confirmed.insert(key, value);
    }
    if (m_writes.value(id).pending.isEmpty())
        m_writes.remove(id);
    if (failure) {
        m_error = message;
        notify();
        std::rethrow_exception(failure);
    }

    OrderedMembers expected;
    for (const auto &entry : changes) {
        if (trackedKeys.contains(entry.first))
            expected.append(entry);
    }
    if (!expected.isEmpty()) {
        const QJsonObject old = rowWith(*previous, {});
        OrderedMembers was;
        for (const auto &entry : expected)
            was.append({entry.first, old.value(entry.first)});
        m_lastChange = UndoRecord{was, expected, id, teamId};
        notify();
    }
    if (writes(changes, u"callback_date"_s) || writes(changes, u"appointment_at"_s))
        refreshDay();
    if (writes(changes, u"status"_s))
        refreshCount();
}

QCoro::Task<> BrowseController::setStatus(QString id, LeadStatus status)
{
    return updateStatus(std::move(id), field(u"status"_s, leadStatus::name(status)));
}

QCoro::Task<bool> BrowseController::undoLastChange()
{
    if (!m_lastChange || m_undoing)
        co_return false;
    const UndoRecord change = *m_lastChange;
    m_undoing = true;
    notify();
    const platform::LifetimeGuard alive(this);
    bool restored = false;
    try {
        auto answer = co_await alive(m_repository.undoChange(change.id, change.teamId, change.expected, change.before));
        if (!answer)
            co_return false;
        m_lastChange.reset();
        restored = *answer;
        if (restored) {
            auto fetched = co_await alive(m_repository.businessById(change.id));
            if (!fetched)
                co_return restored;
            if (*fetched) {
                const Business fresh = **fetched;
                replace(change.id, [&fresh](const Business &) { return fresh; });
            }
            reload();
            refreshDay();
        }
    } catch (const std::exception &) {
        if (alive) {
            m_undoing = false;
            notify();
        }
        throw;
    }
    m_undoing = false;
    notify();
    co_return restored;
}

QCoro::Task<std::optional<QString>> BrowseController::logCall(QString id)
{
    if (!m_team)
        co_return std::nullopt;
    const QString teamId = m_team->me.teamId;
    OrderedMembers called = field(u"last_called_by"_s, m_repository.currentUserId().value_or(QString()));
    called += field(u"last_called_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    replace(id, [&called](const Business &business) { return business.withStatusRow(rowWith(business, called)); });
    const platform::LifetimeGuard alive(this);
    auto callId = co_await alive(m_repository.logCall(teamId, id));
    if (!callId)
        co_return std::nullopt;
    refreshDay();
    co_return *callId;
}

QCoro::Task<> BrowseController::setCallOutcome(QString callId, CallOutcome outcome, QString note)
{
    return m_repository.setCallOutcome(std::move(callId), callOutcomeWire(outcome), std::move(note));
}

QCoro::Task<> BrowseController::toggleFavorite(QString id)
{
    const bool on = !m_favoriteIds.contains(id);
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.setFavorite(id, on)))
        co_return;
    QSet<QString> ids = m_favoriteIds;
    if (on)
        ids.insert(id);
    else
        ids.remove(id);
    m_favoriteIds = ids;
    notify();
}

QCoro::Task<> BrowseController::toggleTag(QString id, QString tagId)
{
    const std::optional<Business> business = byId(id);
    if (!m_team || !business)
        co_return;
    const bool adding = !business->tagIds.contains(tagId);
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.setBusinessTag(m_team->me.teamId, id, tagId, adding)))
        co_return;
    replace(id, [&](const Business &current) {
        QSet<QString> tags = current.tagIds;
        if (adding)
            tags.insert(tagId);
        else
            tags.remove(tagId);
        QJsonObject row = rowWith(current, {});
        row.insert(u"tag_ids"_s, QJsonArray::fromStringList(QStringList(tags.begin(), tags.end())));
        return current.withStatusRow(row);
    });
}

QCoro::Task<std::optional<TeamTag>> BrowseController::createTag(QString name, QString color)
{
    const QString trimmed = name.trimmed();
    if (!m_team || trimmed.isEmpty())
        co_return std::nullopt;
    const platform::LifetimeGuard alive(this);
    auto created = co_await alive(m_repository.createTag(m_team->me.teamId, trimmed, color));
    if (!created)
        co_return std::nullopt;
    m_tags.append(*created);
    std::sort(m_tags.begin(), m_tags.end(), [](const TeamTag &a, const TeamTag &b) { return a.name < b.name; });
    notify();
    co_return *created;
}

QCoro::Task<> BrowseController::report(QString id, ReportKind kind, QString note)
{
    if (!m_team)
        co_return;
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_repository.reportBusiness(m_team->me.teamId, id, reportKind::wire(kind), note)))
        co_return;
    if (kind == ReportKind::closed || kind == ReportKind::duplicate)
        remove(id);
}

QCoro::Task<> BrowseController::doNotCall(QString id, QString reason)
{
    const platform::LifetimeGuard alive(this);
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
    if (!business)
        throw platform::AppError(prospecting::tr(u"Η επιχείρηση δεν είναι φορτωμένη"_s));
    const platform::LifetimeGuard alive(this);
    GoogleLookup lookup;
    const auto remaining = co_await alive(m_repository.registerGoogleLookup(id));
    if (!remaining)
        co_return lookup;
    lookup.remaining = *remaining;
    std::optional<QString> placeId = business->googlePlaceId;
    if (!placeId) {
        placeId = co_await places.findPlaceId(business->name, business->address, business->lat, business->lng);
        if (!alive || !placeId)
            co_return lookup;
        if (!co_await alive(m_repository.saveGooglePlaceId(id, *placeId)))
            co_return lookup;
        const OrderedMembers stored = field(u"google_place_id"_s, *placeId);
        replace(id, [&stored](const Business &current) { return current.withStatusRow(rowWith(current, stored)); });
    }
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

std::optional<QString> BrowseController::scriptFor(const std::optional<QString> &categoryId) const
{
    for (const CallScript &script : m_scripts) {
        if (script.categoryId == categoryId)
            return script.body;
    }
    for (const CallScript &script : m_scripts) {
        if (!script.categoryId)
            return script.body;
    }
    return std::nullopt;
}

std::optional<QString> BrowseController::draftScopeId() const
{
    const std::optional<QString> user = m_repository.currentUserId();
    if (!user || !m_team)
        return std::nullopt;
    return *user + u':' + m_team->me.teamId;
}

QCoro::Task<QJsonArray> BrowseController::exportRows(std::function<void(int)> progress)
{
    co_return (co_await m_repository.exportRows(filterParams(), std::move(progress))).rows;
}

QString BrowseController::describeFilters() const
{
    const auto joined = [](const QStringList &names) { return names.join(u", "_s); };
    QStringList parts;
    if (!m_filters.categoryIds.isEmpty()) {
        QStringList names;
        for (const QString &id : m_filters.categoryIds) {
            if (const auto found = category(id))
                names.append(prospecting::tr(found->name));
        }
        parts.append(prospecting::trf(u"Κατηγορίες: {0}"_s, {joined(names)}));
    }
    if (!m_filters.areaIds.isEmpty()) {
        QStringList names;
        for (const QString &id : m_filters.areaIds) {
            if (const auto found = area(id))
                names.append(found->name);
        }
        parts.append(prospecting::trf(u"Περιοχές: {0}"_s, {joined(names)}));
    }
    if (m_filters.mine)
        parts.append(prospecting::tr(u"Μόνο οι περιοχές μου"_s));
    const auto labels = [](const auto &members, auto label) {
        QStringList texts;
        for (const auto &member : members)
            texts.append(label(member));
        return texts.join(u", "_s);
    };
    if (!m_filters.statuses.isEmpty())
        parts.append(prospecting::trf(u"Κατάσταση: {0}"_s, {labels(m_filters.statuses, leadStatus::label)}));
    if (!m_filters.callbacks.isEmpty())
        parts.append(
            prospecting::trf(u"Επανακλήσεις/ραντεβού: {0}"_s, {labels(m_filters.callbacks, callbackFilter::label)}));
    if (!m_filters.web.isEmpty())
        parts.append(prospecting::trf(u"Ίντερνετ: {0}"_s, {labels(m_filters.web, webStatus::label)}));
    parts.append(prospecting::tr(m_filters.includeChains ? u"Με αλυσίδες"_s : u"Χωρίς αλυσίδες"_s));
    if (!m_interests.isEmpty())
        parts.append(prospecting::trf(u"Κατηγορίες ομάδας: {0}"_s, {QString::number(m_interests.size())}));
    return parts.join(u" · "_s);
}

} // namespace prospecting
