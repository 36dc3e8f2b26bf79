/*
 * Coordinates the browse parts: it starts them, decides which loads a change calls for, applies
 * changes to a business and announces the outcome. init() shows cached reference data if it can,
 * fetches the current data, joins the live channels and then starts the loads. Edits and live rows
 * end in replace(), remove() or a recoloured pin, which note the changed fields until notify()
 * sends them out. Waits are followed by checks that the controller still exists and, in init(),
 * that m_startGeneration has not moved on.
 */
#include "prospecting/browse/browse_controller.h"

#include "platform/concurrency/lifetime_guard.h"
#include "prospecting/core/connection_errors.h"
#include "prospecting/data/lead_repository.h"

#include <utility>

using namespace Qt::StringLiterals;

// Start-up, the loads, the selection, live rows and the announcement of changes.
namespace prospecting {
namespace {

// The keys of the business's status row, tags and place id that differ.
QStringList changedFields(const Business &before, const Business &after)
{
    // The two rows are compared by position, so statusRow() has to give the same keys in the same
    // order for both businesses. A business whose notes and tags differ yields "notes", "tag_ids".
    QStringList fields;
    const platform::OrderedMembers was = before.statusRow();
    const platform::OrderedMembers now = after.statusRow();
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (was.at(i).second != now.at(i).second)
            fields.append(was.at(i).first);
    }
    if (before.tagIds != after.tagIds)
        fields.append(u"tag_ids"_s);
    if (before.googlePlaceId != after.googlePlaceId)
        fields.append(u"google_place_id"_s);
    return fields;
}

} // namespace

BrowseController::BrowseController(LeadRepository &repository, BrowseTimings timings, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_reference(repository)
    , m_query(repository, m_reference, timings.boxSettle, timings.viewSave)
    , m_selection(repository, m_query)
    , m_day(repository)
    , m_connection(repository, timings.connectionCheck, timings.pingTimeout)
{
    for (BrowsePart *part : ownedParts())
        connect(part, &BrowsePart::announceRequested, this, &BrowseController::notify);
    connect(&m_repository, &LeadRepository::teamStatusChanged, this, &BrowseController::onRealtimeRow);
    connect(&m_repository, &LeadRepository::notificationsChanged, this, [this] {
        if (!m_disposed)
            m_day.refreshNotifications();
    });
}

std::array<BrowsePart *, 7> BrowseController::ownedParts()
{
    return {&m_reference, &m_query, &m_selection, &m_writes, &m_callSession, &m_day, &m_connection};
}

void BrowseController::notify()
{
    if (m_disposed)
        return;
    // The parts publish first, so a slot on businessChanged() or changed() runs after the parts
    // have had their turn.
    for (BrowsePart *part : ownedParts())
        part->publish();
    // The list is taken out before the first signal. A slot that changes another business then
    // notes it in a fresh list instead of altering the one being walked.
    for (const auto &[id, fields] : std::exchange(m_businessChanges, {}))
        Q_EMIT businessChanged(id, fields);
    Q_EMIT changed();
}

bool BrowseController::startCurrent(quint64 start) const
{
    // If init() runs twice, the first holds 1 while m_startGeneration is 2, so the first stops
    // when it next asks here.
    return !m_disposed && start == m_startGeneration;
}

QCoro::Task<> BrowseController::init(Filters filters)
{
    if (m_disposed)
        co_return;
    // A newer start or the end of the controller stops this one at its next wait.
    const quint64 start = ++m_startGeneration;
    const platform::LifetimeGuard alive(this);
    m_query.start(std::move(filters));
    m_connection.startChecks();
    m_reference.loadFavorites();
    try {
        m_query.restoreView();
        // With usable cached data the screens can fill before the fetch returns; the loads are
        // then started again after it, against the fetched reference data.
        if (!m_reference.ready() && m_reference.useCache()) {
            notify();
            startLoads();
        }

        // One wait for all eight; it may find the start overtaken.
        auto fetched = co_await alive(m_reference.fetch());
        // Empty means the controller is gone, and that test must come first because startCurrent()
        // reads members.
        if (!fetched || !startCurrent(start))
            co_return;
        m_reference.use(std::move(*fetched));
        m_day.refreshDay();

        // The channels of an earlier start go first; only the newest start subscribes.
        const TeamMember &me = m_reference.team()->me;
        const auto joined
            = co_await alive(m_connection.watch(me.teamId, me.userId, [this, start] { return startCurrent(start); }));
        // A destroyed controller and an overtaken start both end here: the first gives an empty
        // value, the second false.
        if (!joined.value_or(false))
            co_return;
        m_day.refreshNotifications();
        notify();
        startLoads();
    } catch (const std::exception &failure) {
        // An overtaken start keeps its failure to itself, so it cannot put an error over the state
        // of the newer one.
        if (!alive || !startCurrent(start))
            co_return;
        m_query.setError(connectionMessage(failure));
        notify();
    }
}

void BrowseController::dispose()
{
    m_query.stop();
    // From here on notify() returns early, live rows are ignored and a waiting init() ends at its
    // next check.
    m_disposed = true;
    m_connection.stop();
}

void BrowseController::startLoads()
{
    m_query.refreshCount();
    m_query.refreshBusinesses();
    m_selection.load(m_query.filters().selectedId);
}

void BrowseController::setFilters(const Filters &filters)
{
    const Filters &current = m_query.filters();
    // The comparisons come before the query takes the new filters, because `current` may refer to
    // the very object that call overwrites.
    const bool searchChanged = !filters.sameSearch(current);
    const bool viewChanged = filters.view != current.view;
    const bool selectionChanged = filters.selectedId != current.selectedId;
    m_query.setFilters(filters);
    // Before the reference data is ready the filters are just stored; startLoads() picks them up
    // later. Afterwards a changed view reloads the businesses but not the count, and a changed
    // selection alone loads just the selection.
    if (m_reference.ready()) {
        if (selectionChanged)
            m_selection.load(filters.selectedId);
        if (searchChanged)
            m_query.refreshCount();
        if (searchChanged || viewChanged)
            m_query.refreshBusinesses();
    }
}

QCoro::Task<> BrowseController::reload()
{
    // The three loads are started before the first wait, so they overlap rather than run one after
    // another.
    auto counting = m_query.refreshCount();
    auto loading = m_query.refreshBusinesses();
    auto selecting = m_selection.load(m_query.filters().selectedId);
    co_await std::move(counting);
    co_await std::move(loading);
    co_await std::move(selecting);
}

QCoro::Task<> BrowseController::retryConnection()
{
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_connection.checkConnection()))
        co_return;
    // Without a team, or with reference data marked dirty, a reload is not enough and the whole
    // start is repeated with the present filters. This happens whatever the check answered.
    if (!m_reference.team() || m_reference.dirty()) {
        const Filters current = m_query.filters();
        co_await init(current);
    } else {
        co_await reload();
    }
}

QList<MapPin> BrowseController::mapPins() const
{
    const QList<MapPin> &pins = m_query.pins();
    const std::optional<Business> &selected = m_selection.selected();
    if (!selected)
        return pins;
    // For pins A and B with B selected the list is returned as it is; with C selected the result
    // is A, B, C.
    for (const MapPin &pin : pins) {
        if (pin.id == selected->id)
            return pins;
    }
    QList<MapPin> all = pins;
    all.append(MapPin::of(*selected));
    return all;
}

std::optional<Business> BrowseController::byId(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    // The selection takes precedence over a list row of the same id, and it may be a business that
    // the list does not hold.
    const std::optional<Business> &selected = m_selection.selected();
    if (selected && selected->id == *id)
        return selected;
    return m_query.row(*id);
}

QCoro::Task<QJsonArray> BrowseController::search(QString text)
{
    return m_repository.searchBusinesses(std::move(text));
}

void BrowseController::replace(const QString &id, const std::function<Business(const Business &)> &transform)
{
    // The old state has to be copied before the rows and the selection change, or there would be
    // nothing to compare. The later read of byId() relies on the transform keeping the business
    // under the same id.
    const std::optional<Business> before = byId(id);
    m_query.replaceRows(id, transform);
    if (m_selection.replace(id, transform))
        m_query.recolour(id, m_selection.selected()->status);
    if (before)
        noteBusinessChange(id, changedFields(*before, *byId(id)));
    notify();
}

void BrowseController::remove(const QString &id)
{
    m_query.remove(id);
    m_selection.remove(id);
    // "hidden" stands in for a field list here, since there is no later state to compare with.
    noteBusinessChange(id, {u"hidden"_s});
    notify();
    m_query.refreshCount();
}

void BrowseController::noteBusinessChange(const QString &id, const QStringList &fields)
{
    if (fields.isEmpty())
        return;
    // Changes to one business between two announcements merge into one entry: "status" followed by
    // "notes", "status" gives "status", "notes", and so one signal.
    for (auto &[noted, known] : m_businessChanges) {
        if (noted == id) {
            for (const QString &field : fields) {
                if (!known.contains(field))
                    known.append(field);
            }
            return;
        }
    }
    m_businessChanges.append({id, fields});
}

void BrowseController::onRealtimeRow(const QJsonObject &row)
{
    if (m_disposed)
        return;
    const QJsonValue idValue = row.value("business_id"_L1);
    const std::optional<QString> id = idValue.isString() ? std::optional<QString>(idValue.toString()) : std::nullopt;
    // A missing "hidden" or one that is not a JSON boolean does not match, so just a literal true
    // removes the business.
    if (id && row.value("hidden"_L1) == QJsonValue(true)) {
        remove(*id);
        return;
    }
    const bool loaded = byId(id).has_value();
    if (id && !loaded) {
        const QJsonValue status = row.value("status"_L1);
        const LeadStatus now = leadStatus::parse(status.isString() ? std::optional<QString>(status.toString())
                                                                   : std::nullopt);
        // A business that is not loaded may still have a pin. Recolouring it is then enough, and
        // "status" is the one field noted because no earlier record exists to compare the others
        // with.
        if (m_query.recolour(*id, now)) {
            noteBusinessChange(*id, {u"status"_s});
            notify();
            m_query.refreshCount();
            return;
        }
    }
    // Rows without a usable id also end here, as byId() gives nothing for them; this is why the id
    // can be dereferenced further down. Clusters have no pin to recolour, so the query is handed
    // its own box again.
    if (!loaded) {
        m_query.refreshCount();
        if (!m_query.clusters().isEmpty() && m_query.bbox())
            m_query.setBbox(*m_query.bbox());
        return;
    }
    replace(*id, [&row](const Business &business) { return business.withStatusRow(row); });
    m_query.refreshCount();
}

} // namespace prospecting
