#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

struct pg_conn;
struct pg_result;

namespace backend {

// A statement the database refused, with its SQLSTATE.
class PgError : public std::runtime_error
{
public:
    PgError(QString sqlState, const QString &message, QString detail = {}, QString hint = {});

    const QString &sqlState() const noexcept { return m_sqlState; }
    QString message() const { return QString::fromUtf8(what()); }
    const QString &detail() const noexcept { return m_detail; }
    const QString &hint() const noexcept { return m_hint; }

private:
    QString m_sqlState;
    QString m_detail;
    QString m_hint;
};

// A parameter of a statement: text, or SQL null.
using PgParam = std::optional<QByteArray>;

// The rows of a statement, every value as text.
class PgResult
{
public:
    explicit PgResult(pg_result *result);
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&) = delete;
    ~PgResult();

    int rows() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }

private:
    pg_result *m_result;
};

// One connection to the database, used by one request at a time. Every value
// of a statement goes as a parameter.
class PgConnection
{
public:
    // Throws PgError when the connection fails.
    explicit PgConnection(const QByteArray &conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Runs one statement; throws PgError when the database refuses it.
    PgResult exec(const QString &sql, const QList<PgParam> &params = {});
    // Runs a script of several statements without parameters.
    void run(const QString &script);
    // The socket, to watch for notifications; the pending notifications as
    // (channel, payload) once it is readable.
    int socket() const;
    QList<std::pair<QString, QByteArray>> notifications();
    bool isBroken() const;

private:
    PgResult checked(pg_result *result);

    pg_conn *m_connection;
};

// A connection opened on first use and opened again after it broke.
class PgLink
{
public:
    explicit PgLink(QByteArray conninfo)
        : m_conninfo(std::move(conninfo))
    {
    }

    // Throws PgError when the database cannot be reached.
    PgConnection &get();

private:
    QByteArray m_conninfo;
    std::unique_ptr<PgConnection> m_connection;
};

// A transaction that rolls back unless committed.
class PgTransaction
{
public:
    explicit PgTransaction(PgConnection &connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;

    void commit();

private:
    PgConnection &m_connection;
    bool m_open = true;
};

} // namespace backend
