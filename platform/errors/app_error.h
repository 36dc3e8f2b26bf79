#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <exception>
#include <utility>

namespace platform {

// Base of every error the application shows to the user: its message is a
// ready sentence, shown unchanged. what() gives the same text in UTF-8.
class AppError : public std::exception
{
public:
    explicit AppError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure's text as the user sees it: without a leading error type name
// ("Exception: ", "FormatException: ", "Bad state: ") that other layers put before it.
inline QString withoutErrorType(const QString &text)
{
    for (const QLatin1StringView type :
         {QLatin1StringView("Exception: "), QLatin1StringView("FormatException: "), QLatin1StringView("Bad state: ")}) {
        if (text.startsWith(type))
            return text.mid(type.size());
    }
    return text;
}

} // namespace platform
