#include "prospecting/browse/filters.h"

#include "prospecting/core/i18n.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

constexpr std::array<std::pair<const char16_t *, const char16_t *>, 3> callbackWords{{
    {u"today", u"Σήμερα"},
    {u"overdue", u"Ληγμένες"},
    {u"appointments", u"Ραντεβού"},
}};

// Matches no area: the member with nothing assigned sees nothing.
const QString noArea = u"00000000-0000-0000-0000-000000000000"_s;

// Parent area id -> its direct sub-areas; replaced whenever areas load.
QHash<QString, QStringList> &areaChildren()
{
    static QHash<QString, QStringList> children;
    return children;
}

template<typename T>
bool sameSet(const QList<T> &a, const QList<T> &b)
{
    return a.size() == b.size() && std::all_of(b.begin(), b.end(), [&a](const T &x) { return a.contains(x); });
}

// The pieces of a comma list, trimmed, without empty ones or repeats.
QStringList idList(const QMap<QString, QString> &query, const QString &key)
{
    QStringList ids;
    for (const QString &piece : query.value(key).split(u',')) {
        const QString id = piece.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// The members, in declaration order, whose stored form the list names.
template<typename Enum, std::size_t N, typename Wire>
QList<Enum> memberList(const QMap<QString, QString> &query, const QString &key, Wire wire)
{
    const QStringList named = idList(query, key);
    QList<Enum> members;
    for (std::size_t i = 0; i < N; ++i) {
        const auto member = static_cast<Enum>(i);
        if (named.contains(wire(member)))
            members.append(member);
    }
    return members;
}

template<typename T, typename Wire>
QStringList wireList(const QList<T> &members, Wire wire)
{
    QStringList texts;
    for (const T &member : members)
        texts.append(wire(member));
    return texts;
}

QString sortedJoined(QStringList texts)
{
    std::sort(texts.begin(), texts.end());
    return texts.join(u',');
}

// application/x-www-form-urlencoded: unreserved marks stay, a space is "+".
QString formComponent(const QString &text)
{
    static const QByteArray hex = "0123456789ABCDEF";
    QString encoded;
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += QLatin1Char(c);
        } else if (byte == ' ') {
            encoded += u'+';
        } else {
            encoded += u'%';
            encoded += QLatin1Char(hex[byte >> 4]);
            encoded += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return encoded;
}

QString formDecoded(QString component)
{
    component.replace(u'+', u' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component.toUtf8()));
}

QJsonArray jsonList(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

QString flag(bool on)
{
    return on ? u"1"_s : QString();
}

} // namespace

QString callbackFilter::wire(CallbackFilter filter)
{
    return QString::fromUtf16(callbackWords[static_cast<std::size_t>(filter)].first);
}

QString callbackFilter::label(CallbackFilter filter)
{
    return prospecting::tr(QString::fromUtf16(callbackWords[static_cast<std::size_t>(filter)].second));
}

Filters Filters::cleared() const
{
    Filters empty;
    empty.view = view;
    empty.selectedId = selectedId;
    return empty;
}

Filters Filters::withoutSelection() const
{
    Filters copy = *this;
    copy.selectedId.reset();
    return copy;
}

bool Filters::sameSearch(const Filters &other) const
{
    return sameSet(categoryIds, other.categoryIds) && sameSet(areaIds, other.areaIds)
        && sameSet(statuses, other.statuses) && sameSet(callbacks, other.callbacks) && sameSet(web, other.web)
        && sameSet(tagIds, other.tagIds) && sameSet(stages, other.stages) && includeChains == other.includeChains
        && mine == other.mine && onlyNew == other.onlyNew;
}

int Filters::activeCount() const
{
    const std::array<bool, 10> active{!categoryIds.isEmpty(), !areaIds.isEmpty(), includeChains,
                                      !statuses.isEmpty(),    !callbacks.isEmpty(), !web.isEmpty(),
                                      mine,                   onlyNew,              !tagIds.isEmpty(),
                                      !stages.isEmpty()};
    return int(std::count(active.begin(), active.end(), true));
}

QMap<QString, QString> Filters::toQuery() const
{
    const std::array<std::pair<QString, QString>, 12> entries{{
        {u"cat"_s, sortedJoined(categoryIds)},
        {u"area"_s, sortedJoined(areaIds)},
        {u"chains"_s, flag(includeChains)},
        {u"status"_s, sortedJoined(wireList(statuses, leadStatus::name))},
        {u"cb"_s, sortedJoined(wireList(callbacks, callbackFilter::wire))},
        {u"web"_s, sortedJoined(wireList(web, webStatus::wire))},
        {u"mine"_s, flag(mine)},
        {u"new"_s, flag(onlyNew)},
        {u"tag"_s, sortedJoined(tagIds)},
        {u"stage"_s, sortedJoined(stages)},
        {u"view"_s, view == ViewMode::list ? u"list"_s : QString()},
        {u"b"_s, selectedId.value_or(QString())},
    }};
    QMap<QString, QString> query;
    for (const auto &[key, value] : entries) {
        if (!value.isEmpty())
            query.insert(key, value);
    }
    return query;
}

QString Filters::toLocation() const
{
    // The keys in the order toQuery adds them, not the map's sorted order.
    static const QStringList order{u"cat"_s, u"area"_s, u"chains"_s, u"status"_s, u"cb"_s,   u"web"_s,
                                   u"mine"_s, u"new"_s,  u"tag"_s,    u"stage"_s,  u"view"_s, u"b"_s};
    const QMap<QString, QString> query = toQuery();
    QStringList pairs;
    for (const QString &key : order) {
        if (query.contains(key))
            pairs.append(formComponent(key) + u'=' + formComponent(query.value(key)));
    }
    return pairs.isEmpty() ? u"/"_s : u"/?"_s + pairs.join(u'&');
}

Filters Filters::fromQuery(const QMap<QString, QString> &query)
{
    Filters read;
    read.categoryIds = idList(query, u"cat"_s);
    read.areaIds = idList(query, u"area"_s);
    read.includeChains = query.value(u"chains"_s) == u"1"_s;
    read.statuses = memberList<LeadStatus, 3>(query, u"status"_s, leadStatus::name);
    read.callbacks = memberList<CallbackFilter, 3>(query, u"cb"_s, callbackFilter::wire);
    read.web = memberList<WebStatus, 4>(query, u"web"_s, webStatus::wire);
    read.mine = query.value(u"mine"_s) == u"1"_s;
    read.onlyNew = query.value(u"new"_s) == u"1"_s;
    read.tagIds = idList(query, u"tag"_s);
    read.stages = idList(query, u"stage"_s);
    read.view = query.value(u"view"_s) == u"list"_s ? ViewMode::list : ViewMode::map;
    const QString selected = query.value(u"b"_s);
    if (!selected.isEmpty())
        read.selectedId = selected;
    return read;
}

Filters Filters::fromLocation(const QString &location)
{
    const qsizetype mark = location.indexOf(u'?');
    QMap<QString, QString> query;
    if (mark >= 0) {
        for (const QString &pair : location.mid(mark + 1).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(u'=');
            if (equals < 0)
                query.insert(formDecoded(pair), QString());
            else
                query.insert(formDecoded(pair.left(equals)), formDecoded(pair.mid(equals + 1)));
        }
    }
    return fromQuery(query);
}

platform::OrderedMembers Filters::toRpcParams(const QSet<QString> &assigned) const
{
    return {
        {u"p_category_ids"_s, jsonList(categoryIds)},
        {u"p_area_ids"_s, jsonList(effectiveAreaIds(assigned))},
        {u"p_include_chains"_s, includeChains},
        {u"p_statuses"_s, jsonList(wireList(statuses, leadStatus::name))},
        {u"p_callbacks"_s, jsonList(wireList(callbacks, callbackFilter::wire))},
        {u"p_web"_s, jsonList(wireList(web, webStatus::wire))},
        {u"p_only_new"_s, onlyNew},
        {u"p_tag_ids"_s, jsonList(tagIds)},
        {u"p_stages"_s, jsonList(stages)},
    };
}

QStringList Filters::effectiveAreaIds(const QSet<QString> &assigned) const
{
    const QStringList chosen = withAreaChildren(areaIds);
    if (!mine)
        return chosen;
    if (assigned.isEmpty())
        return {noArea};
    QStringList own(assigned.begin(), assigned.end());
    std::sort(own.begin(), own.end());
    own = withAreaChildren(own);
    if (chosen.isEmpty())
        return own;
    QStringList both;
    for (const QString &id : chosen) {
        if (own.contains(id))
            both.append(id);
    }
    return both.isEmpty() ? QStringList{noArea} : both;
}

QStringList Filters::withAreaChildren(const QStringList &areaIds)
{
    const QHash<QString, QStringList> &children = areaChildren();
    if (children.isEmpty() || areaIds.isEmpty())
        return areaIds;
    QStringList expanded = areaIds;
    for (const QString &id : areaIds) {
        for (const QString &child : children.value(id)) {
            if (!expanded.contains(child))
                expanded.append(child);
        }
    }
    return expanded;
}

QList<Area> Filters::useAreaTree(QList<Area> areas)
{
    QHash<QString, QStringList> children;
    for (const Area &area : areas) {
        if (area.parentId)
            children[*area.parentId].append(area.id);
    }
    areaChildren() = std::move(children);
    return areas;
}

} // namespace prospecting
