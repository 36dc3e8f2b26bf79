#pragma once

#include "platform/errors/app_error.h"

#include <QString>

#include <optional>
#include <utility>

// The failures of the hosted backend's client.
namespace platform {

class BackendError : public AppError
{
public:
    using AppError::AppError;
};

// No complete answer came: the request could not be sent (no connection,
// refused, name lookup, TLS), broke off, or ran out of time.
class BackendUnreachable : public BackendError
{
public:
    BackendUnreachable(bool timedOut, const QString &detail);

    bool timedOut() const noexcept { return m_timedOut; }

private:
    bool m_timedOut;
};

// The answer was larger than the request's cap.
class BackendAnswerTooLarge : public BackendError
{
public:
    BackendAnswerTooLarge();
};

// The REST interface refused a table request or a remote procedure; the
// code is the server's ("42501", "PGRST116"), else the HTTP status.
class RestError : public BackendError
{
public:
    RestError(int status, QString code, const QString &message, QString details = {}, QString hint = {});

    int status() const noexcept { return m_status; }
    const QString &code() const noexcept { return m_code; }
    const QString &details() const noexcept { return m_details; }
    const QString &hint() const noexcept { return m_hint; }

    // The answer of a single-row request that found no row or several.
    bool isNotSingleRow() const { return m_code == u"PGRST116"; }

private:
    int m_status;
    QString m_code;
    QString m_details;
    QString m_hint;
};

// The authentication service refused a request, with its HTTP status and its
// error code; a sign-in step that failed on this side has neither. The
// message is the server's own text.
class AuthError : public BackendError
{
public:
    explicit AuthError(const QString &message, std::optional<int> status = std::nullopt, QString code = {})
        : BackendError(message)
        , m_status(status)
        , m_code(std::move(code))
    {
    }

    std::optional<int> status() const noexcept { return m_status; }
    const QString &code() const noexcept { return m_code; }

private:
    std::optional<int> m_status;
    QString m_code;
};

} // namespace platform
