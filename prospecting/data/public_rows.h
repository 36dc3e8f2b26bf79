#pragma once

#include "prospecting/data/row_reader.h"

#include <QStringList>

// More kinds of values in the answers about companies (registry, insights,
// checks, public money).
namespace prospecting::rows {

// A value's text form, numbers in their shortest decimal form (47.11, 5630).
QString decimalText(const QJsonValue &value);
// An array's elements in their text form; missing or null give the empty list.
QStringList texts(const QJsonObject &row, QLatin1StringView key);
// A JSON boolean, or none for anything else.
std::optional<bool> optionalFlag(const QJsonObject &row, QLatin1StringView key);
// A JSON number truncated to an integer; missing or null give none.
std::optional<qint64> optionalInteger(const QJsonObject &row, QLatin1StringView key);
// A JSON number, or the text form of any other value read as a number;
// missing or null give none and a text that is no number fails.
std::optional<double> amount(const QJsonObject &row, QLatin1StringView key);
// The JSON object; missing or anything else give the empty object.
QJsonObject map(const QJsonObject &row, QLatin1StringView key);
// The elements of the array that are objects; the others are skipped.
QList<QJsonObject> objects(const QJsonObject &row, QLatin1StringView key);
// The records of the objects of the array.
template<typename Record>
QList<Record> nested(const QJsonObject &row, QLatin1StringView key)
{
    QList<Record> read;
    for (const QJsonObject &object : objects(row, key))
        read.append(Record::fromRow(object));
    return read;
}
// Code i followed by a blank and description i; the code alone when there is
// no such description or it is the code itself.
QStringList codesWithDescriptions(const QStringList &codes, const QStringList &descriptions);
// The texts present and not blank, joined by the separator.
QString joinPresent(const QList<std::optional<QString>> &parts, const QString &separator);

} // namespace prospecting::rows

namespace prospecting::answers {

// The record of an object answer; none for any other answer.
template<typename Record>
QCoro::Task<std::optional<Record>> recordIfObject(QCoro::Task<QJsonValue> answer)
{
    const QJsonValue value = co_await std::move(answer);
    if (!value.isObject())
        co_return std::nullopt;
    co_return Record::fromRow(value.toObject());
}

} // namespace prospecting::answers
