#pragma once

#include "platform/json/ordered_json.h"
#include "prospecting/data/records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The browse filter: which businesses the user looks at. One value with three
// forms kept in step: the query of the map screen's location "/", the nine
// "p_" parameters of the backend's procedures over businesses, and the value
// the filter screens edit.
namespace prospecting {

// Callback and appointment conditions; the backend applies them.
enum class CallbackFilter { today, overdue, appointments };

namespace callbackFilter {
QString wire(CallbackFilter filter);
QString label(CallbackFilter filter); // translated
} // namespace callbackFilter

enum class ViewMode { map, list };

// A copy of the list with the value removed when present, else appended.
template<typename T>
QList<T> toggled(QList<T> set, const T &value)
{
    if (!set.removeOne(value))
        set.append(value);
    return set;
}

// A plain value: change a copy's fields to make another filter. The lists are
// sets in the order their members were chosen.
struct Filters
{
    QStringList categoryIds;
    QStringList areaIds; // a chosen area covers its direct sub-areas too
    bool includeChains = false;
    QList<LeadStatus> statuses;
    QList<CallbackFilter> callbacks;
    QList<WebStatus> web;
    bool mine = false;    // only the member's assigned areas
    bool onlyNew = false; // only businesses that appeared in the last 30 days
    QStringList tagIds;
    QStringList stages; // stored forms of DealStage
    ViewMode view = ViewMode::map;
    std::optional<QString> selectedId;

    // Every group emptied; the view and the selection stay.
    Filters cleared() const;
    // The same copy without a selection.
    Filters withoutSelection() const;
    // Both select the same businesses (the view and the selection aside).
    bool sameSearch(const Filters &other) const;
    // The active groups, 0..10.
    int activeCount() const;

    // The location's query: keys in a fixed order, list values sorted.
    QMap<QString, QString> toQuery() const;
    // "/" or "/?" and the query form-encoded.
    QString toLocation() const;
    static Filters fromQuery(const QMap<QString, QString> &query);
    // The filter of a location's query ("/?cat=a%2Cb&mine=1").
    static Filters fromLocation(const QString &location);

    // The nine backend parameters; `assigned` are the member's own areas.
    platform::OrderedMembers toRpcParams(const QSet<QString> &assigned) const;
    // The areas sent to the backend: the chosen ones with their sub-areas,
    // narrowed to the member's own when `mine` is set (never to none at all).
    QStringList effectiveAreaIds(const QSet<QString> &assigned) const;

    // The areas followed by their direct sub-areas from the current area tree.
    static QStringList withAreaChildren(const QStringList &areaIds);
    // Makes the list the current area tree (parent -> direct sub-areas) and returns it.
    static QList<Area> useAreaTree(QList<Area> areas);
};

} // namespace prospecting
