#pragma once

#include "backend/server/catalogue.h"
#include "backend/server/pg_connection.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

namespace backend {

// A request the REST interface refuses before it reaches the database, with
// the status and the error body's code.
class RestRefusal : public std::runtime_error
{
public:
    RestRefusal(int status, QString code, const QString &message, QString details = {});

    int status() const noexcept { return m_status; }
    const QString &code() const noexcept { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }
    const QString &details() const noexcept { return m_details; }

private:
    int m_status;
    QString m_code;
    QString m_details;
};

// What a REST request asks, as it came.
struct RestCall
{
    QByteArray method;
    QString target; // a table name, or a function name for a remote procedure
    bool procedure = false;
    QList<std::pair<QString, QString>> query;
    QList<QByteArray> prefer; // the Prefer header's items
    QByteArray body;
    bool single = false; // the answer is one object

    // The first value of a query parameter, or a null string.
    QString queryValueOr(const QString &name) const;
};

// One parameterised statement that answers a REST request with one JSON text
// (a list of rows, or a procedure's value) in its one row and column; null
// when nothing is returned.
struct RestStatement
{
    QString sql;
    QList<PgParam> params;
    int status = 200;         // of an answer the database accepted
    bool returnsBody = true;  // false: the answer has no body (Prefer: return=minimal)
    bool rowList = true;      // the JSON is a list of rows (single() takes its one row)
};

// Translates a request into SQL. Table, column and function names must be
// in the catalogue; every value goes as a parameter. Throws RestRefusal.
RestStatement restStatement(const Catalogue &catalogue, const RestCall &call);

} // namespace backend
