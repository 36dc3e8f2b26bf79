#pragma once

#include "platform/errors/app_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Reading backend rows (JSON objects with snake-case keys) into records. A
// value of the wrong kind fails the whole read with a RowError.
namespace prospecting {

class RowError : public platform::AppError
{
public:
    using AppError::AppError;
};

namespace rows {

// Missing or null.
bool absent(const QJsonValue &value);
// Fails the read: the key does not hold what is wanted (a Greek noun).
[[noreturn]] void fieldError(QLatin1StringView key, const char *wanted);
// A text; anything else (also a missing key) fails.
QString requiredText(const QJsonObject &row, QLatin1StringView key);
// Missing or null give none; a value that is not text fails.
std::optional<QString> optionalText(const QJsonObject &row, QLatin1StringView key);
// A JSON number; anything else fails.
double real(const QJsonObject &row, QLatin1StringView key);
// A JSON number truncated toward zero.
qint64 integer(const QJsonObject &row, QLatin1StringView key);
qint64 integer(const QJsonValue &value);
// Missing or null give none; a value that is not a number fails.
std::optional<double> optionalReal(const QJsonObject &row, QLatin1StringView key);
// Missing or null give `fallback`; only the value true is true.
bool flag(const QJsonObject &row, QLatin1StringView key, bool fallback = false);
// Missing or null give the empty set; elements that are not text in their text form.
QSet<QString> textSet(const QJsonObject &row, QLatin1StringView key);
QSet<QString> textSet(const QJsonValue &value);
// A value's text form: texts as they are, 7 as "7", true as "true".
QString textForm(const QJsonValue &value);
// The date-time of an ISO-8601 text, or none; "Z" or an offset make a UTC value.
std::optional<QDateTime> parseDate(const QJsonValue &value);
std::optional<QDateTime> lenientDate(const QJsonObject &row, QLatin1StringView key);
QDateTime strictDate(const QJsonObject &row, QLatin1StringView key);

// An answer that must be a text.
QString text(const QJsonValue &value);
// The text, or JSON null.
QJsonValue textOrNull(const std::optional<QString> &text);

// The list (or object) an answer must be; anything else fails.
QJsonArray list(const QJsonValue &value);
QJsonObject object(const QJsonValue &value);

// The records of every element of a list answer; the first bad one fails all.
template<typename Record>
QList<Record> records(const QJsonValue &answer)
{
    const QJsonArray items = list(answer);
    QList<Record> read;
    read.reserve(items.size());
    for (const QJsonValue &item : items)
        read.append(Record::fromRow(object(item)));
    return read;
}

} // namespace rows

// An answer still to come, read as the operation's result.
namespace answers {

// A task that is done at once.
QCoro::Task<> nothing();
QCoro::Task<> ignored(QCoro::Task<QJsonValue> answer);
QCoro::Task<qint64> integer(QCoro::Task<QJsonValue> answer);
QCoro::Task<QJsonArray> list(QCoro::Task<QJsonValue> answer);
QCoro::Task<QJsonObject> object(QCoro::Task<QJsonValue> answer);
QCoro::Task<QString> text(QCoro::Task<QJsonValue> answer);
// Only the JSON value true is true.
QCoro::Task<bool> isTrue(QCoro::Task<QJsonValue> answer);

template<typename Record>
QCoro::Task<QList<Record>> records(QCoro::Task<QJsonValue> answer)
{
    co_return rows::records<Record>(co_await std::move(answer));
}

} // namespace answers
} // namespace prospecting
