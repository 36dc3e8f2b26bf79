#include "platform/backend/backend_query.h"

#include "platform/backend/backend_client.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

TableQuery::TableQuery(BackendClient &client, const QString &table)
    : m_client(client)
{
    m_request.path = u'/' + QString::fromLatin1(QUrl::toPercentEncoding(table));
}

TableQuery &TableQuery::select(const QString &columns)
{
    // White space outside quoted names is dropped, as the REST interface reads it.
    QString compact;
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == u'"')
            quoted = !quoted;
        if (quoted || !c.isSpace())
            compact += c;
    }
    m_request.query.append({u"select"_s, compact});
    return *this;
}

TableQuery &TableQuery::insert(const QList<OrderedMembers> &rows)
{
    QList<QByteArray> encoded;
    encoded.reserve(rows.size());
    for (const OrderedMembers &row : rows)
        encoded.append(orderedJson(row));
    m_request.method = "POST";
    m_request.body = jsonArrayOf(encoded);
    m_write = true;
    return *this;
}

TableQuery &TableQuery::upsert(const QList<OrderedMembers> &rows, const QString &onConflict)
{
    insert(rows);
    m_request.prefer.append("resolution=merge-duplicates");
    if (!onConflict.isEmpty())
        m_request.query.append({u"on_conflict"_s, onConflict});
    return *this;
}

TableQuery &TableQuery::update(const OrderedMembers &values)
{
    m_request.method = "PATCH";
    m_request.body = orderedJson(values);
    m_write = true;
    return *this;
}

TableQuery &TableQuery::remove()
{
    m_request.method = "DELETE";
    m_write = true;
    return *this;
}

TableQuery &TableQuery::eq(const QString &column, const QString &value)
{
    m_request.query.append({column, u"eq."_s + value});
    return *this;
}

TableQuery &TableQuery::isNull(const QString &column)
{
    m_request.query.append({column, u"is.null"_s});
    return *this;
}

TableQuery &TableQuery::in(const QString &column, const QStringList &values)
{
    QStringList members;
    members.reserve(values.size());
    for (const QString &value : values)
        members.append(quotedListMember(value));
    m_request.query.append({column, u"in.("_s + members.join(u',') + u')'});
    return *this;
}

TableQuery &TableQuery::order(const QString &column, bool ascending)
{
    m_orders.append(column + (ascending ? u".asc.nullslast"_s : u".desc.nullslast"_s));
    return *this;
}

TableQuery &TableQuery::limit(int count)
{
    m_request.query.append({u"limit"_s, QString::number(count)});
    return *this;
}

TableQuery &TableQuery::offset(int count)
{
    m_request.query.append({u"offset"_s, QString::number(count)});
    return *this;
}

TableQuery &TableQuery::single()
{
    m_request.answer = RestRequest::Answer::Single;
    return *this;
}

TableQuery &TableQuery::maybeSingle()
{
    m_request.answer = RestRequest::Answer::MaybeOne;
    return *this;
}

QCoro::Task<QJsonValue> TableQuery::run() const
{
    RestRequest request = m_request;
    if (!m_orders.isEmpty())
        request.query.append({u"order"_s, m_orders.join(u',')});
    if (m_write) {
        const bool returnsRows = std::any_of(request.query.cbegin(), request.query.cend(),
                                             [](const auto &item) { return item.first == u"select"; });
        request.prefer.append(returnsRows ? "return=representation" : "return=minimal");
    }
    return m_client.send(std::move(request));
}

QString quotedListMember(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'"', u"\\\""_s);
    return u'"' + quoted + u'"';
}

} // namespace platform
