/*
 * Wraps libpq so that results and connections free themselves and failures arrive as PgError.
 * Statements go through exec or run and then through checked, which takes ownership of the raw
 * result before it looks at the status. PgLink replaces a broken connection on its next use, and
 * PgTransaction ties begin and rollback to a scope.
 */
#include "backend/server/pg_connection.h"

#include <libpq-fe.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

QString field(const PGresult *result, int code)
{
    const char *text = PQresultErrorField(result, code);
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

PgError::PgError(QString sqlState, const QString &message, QString detail, QString hint)
    : std::runtime_error(message.toStdString())
    , m_sqlState(std::move(sqlState))
    , m_detail(std::move(detail))
    , m_hint(std::move(hint))
{
}

PgResult::PgResult(pg_result *result)
    : m_result(result)
{
}

// The source is left with null, so its destructor clears nothing and the result is freed once.
PgResult::PgResult(PgResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
{
}

PgResult::~PgResult()
{
    PQclear(m_result);
}

int PgResult::rows() const
{
    return PQntuples(m_result);
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

// SQL null comes back as an empty array here, so a caller that must tell it from an empty text
// asks isNull.
QByteArray PgResult::value(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

PgConnection::PgConnection(const QByteArray &conninfo)
    : m_connection(PQconnectdb(conninfo.constData()))
{
    // libpq returns a connection object even on failure. The destructor does not run when a
    // constructor throws, so the object is released here, after its message has been copied.
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        PQfinish(m_connection);
        throw PgError(u"08001"_s, message);
    }
}

PgConnection::~PgConnection()
{
    PQfinish(m_connection);
}

PgResult PgConnection::exec(const QString &sql, const QList<PgParam> &params)
{
    // These pointers borrow the bytes held by params, which outlive the call. A null pointer is
    // how libpq receives SQL null.
    std::vector<const char *> values;
    values.reserve(size_t(params.size()));
    for (const PgParam &param : params)
        values.push_back(param ? param->constData() : nullptr);
    return checked(PQexecParams(m_connection, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                                nullptr, nullptr, 0));
}

void PgConnection::run(const QString &script)
{
    // PQexec accepts several statements in one string, while PQexecParams takes just one. Values
    // cannot be passed separately this way.
    checked(PQexec(m_connection, script.toUtf8().constData()));
}

PgResult PgConnection::checked(pg_result *raw)
{
    PgResult owned(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        return owned;
    if (!raw)
        throw PgError(u"08006"_s, QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    // Errors raised by libpq itself, such as a lost connection, carry no SQLSTATE; they are
    // reported as a connection failure.
    QString state = field(raw, PG_DIAG_SQLSTATE);
    throw PgError(state.isEmpty() ? u"08006"_s : state, field(raw, PG_DIAG_MESSAGE_PRIMARY),
                  field(raw, PG_DIAG_MESSAGE_DETAIL), field(raw, PG_DIAG_MESSAGE_HINT));
}

int PgConnection::socket() const
{
    return PQsocket(m_connection);
}

QList<std::pair<QString, QByteArray>> PgConnection::notifications()
{
    QList<std::pair<QString, QByteArray>> found;
    // PQnotifies returns only what has already been read from the socket, so the input is consumed
    // first. Each notification is copied before it is freed.
    PQconsumeInput(m_connection);
    while (PGnotify *notify = PQnotifies(m_connection)) {
        found.append({QString::fromUtf8(notify->relname), QByteArray(notify->extra)});
        PQfreemem(notify);
    }
    return found;
}

bool PgConnection::isBroken() const
{
    return PQstatus(m_connection) != CONNECTION_OK;
}

// The reference is good until a later call finds the connection broken and replaces it, so callers
// fetch it anew for each piece of work.
PgConnection &PgLink::get()
{
    if (!m_connection || m_connection->isBroken())
        m_connection = std::make_unique<PgConnection>(m_conninfo);
    return *m_connection;
}

PgTransaction::PgTransaction(PgConnection &connection)
    : m_connection(connection)
{
    m_connection.exec(u"begin"_s);
}

PgTransaction::~PgTransaction()
{
    if (!m_open)
        return;
    try {
        m_connection.exec(u"rollback"_s);
    } catch (const PgError &) {
        // A broken connection has no transaction left.
    }
}

void PgTransaction::commit()
{
    // Cleared before the statement, so a commit that throws is not followed by a rollback in the
    // destructor.
    m_open = false;
    m_connection.exec(u"commit"_s);
}

} // namespace backend
