#pragma once

#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QString>

namespace platform {

// The connection to a mail server failed, broke, timed out or could not be
// secured; the connection is closed and cannot be used again.
class MailConnectionError : public AppError
{
public:
    using AppError::AppError;
};

// An IMAP server's answer could not be read; the client closes the connection.
class ImapSyntaxError : public AppError
{
public:
    using AppError::AppError;
    // With the usual message: the answer is not recognised.
    ImapSyntaxError()
        : AppError(QStringLiteral("Ο διακομιστής email έστειλε απάντηση που δεν αναγνωρίζεται."))
    {
    }
    // An answer beyond the client's limits.
    static ImapSyntaxError tooLarge()
    {
        return ImapSyntaxError(QStringLiteral("Ο διακομιστής email έστειλε υπερβολικά μεγάλη απάντηση."));
    }
};

// An IMAP server answered a command with NO or BAD; the connection stays usable.
class ImapCommandError : public AppError
{
public:
    ImapCommandError(QString message, QByteArray status, QByteArray code, QByteArray serverText)
        : AppError(std::move(message))
        , m_status(std::move(status))
        , m_code(std::move(code))
        , m_serverText(std::move(serverText))
    {
    }

    // "NO" or "BAD".
    const QByteArray &status() const noexcept { return m_status; }
    // The response code without its brackets ("AUTHENTICATIONFAILED"), empty when none.
    const QByteArray &code() const noexcept { return m_code; }
    const QByteArray &serverText() const noexcept { return m_serverText; }

private:
    QByteArray m_status;
    QByteArray m_code;
    QByteArray m_serverText;
};

// An SMTP server answered with an unexpected reply code.
class SmtpReplyError : public AppError
{
public:
    SmtpReplyError(QString message, int code)
        : AppError(std::move(message))
        , m_code(code)
    {
    }

    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// A message that cannot be sent as asked (an address that is not one).
class MailAddressError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace platform
