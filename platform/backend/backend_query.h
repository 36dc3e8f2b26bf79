#pragma once

#include "platform/json/ordered_json.h"
#include "platform/net/http_client.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace platform {

class BackendClient;

// A request of the REST interface as it goes on the wire.
struct RestRequest
{
    enum class Answer {
        Rows,      // the rows as a list (or nothing for a write without returned rows)
        Single,    // exactly one row as an object; anything else fails with "PGRST116"
        MaybeOne,  // the one row, or null when there is none
    };

    QByteArray method = "GET";
    QString path;      // below the REST root: "/businesses", "/rpc/my_day"
    QueryItems query;  // plain values: encoded when sent
    QList<QByteArray> prefer;
    QByteArray body;   // JSON
    Answer answer = Answer::Rows;
};

// One request on a table, built step by step and sent by run(). Every value is
// percent-encoded where it goes into the address and every member of an
// "in" list is quoted, so no value can change the query. Orderings always put
// nulls last.
class TableQuery
{
public:
    TableQuery(BackendClient &client, const QString &table);

    // Reads these columns (embeds written as "table(columns)"); with a write,
    // the written rows come back with them.
    TableQuery &select(const QString &columns = QStringLiteral("*"));
    TableQuery &insert(const QList<OrderedMembers> &rows);
    // Inserts, or merges into the row that has the same conflict columns (the
    // table's key when none are given).
    TableQuery &upsert(const QList<OrderedMembers> &rows, const QString &onConflict = {});
    TableQuery &update(const OrderedMembers &values);
    TableQuery &remove();

    TableQuery &eq(const QString &column, const QString &value);
    TableQuery &isNull(const QString &column);
    TableQuery &in(const QString &column, const QStringList &values);
    TableQuery &order(const QString &column, bool ascending = true);
    TableQuery &limit(int count);
    TableQuery &offset(int count);
    // The answer is exactly one row, as an object.
    TableQuery &single();
    // The answer is the one row, or null when there is none.
    TableQuery &maybeSingle();

    const RestRequest &request() const { return m_request; }
    // Sends the request. Throws RestError, BackendUnreachable, AuthError (an
    // expired session that could not be refreshed).
    QCoro::Task<QJsonValue> run() const;

private:
    BackendClient &m_client;
    RestRequest m_request;
    QStringList m_orders;
    bool m_write = false;
};

// The text of a value inside an "in.(…)" list: always quoted, with quotes
// and backslashes escaped.
QString quotedListMember(const QString &value);

} // namespace platform
