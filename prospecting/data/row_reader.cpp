#include "prospecting/data/row_reader.h"

#include "platform/json/ordered_json.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace prospecting::rows {

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

void fieldError(QLatin1StringView key, const char *wanted)
{
    throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: το πεδίο «"_s + key + u"» δεν είναι "_s
                   + QString::fromUtf8(wanted));
}

QString requiredText(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    if (!value.isString())
        fieldError(key, "κείμενο");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        fieldError(key, "κείμενο");
    return value.toString();
}

double real(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    if (!value.isDouble())
        fieldError(key, "αριθμός");
    return value.toDouble();
}

qint64 integer(const QJsonValue &value)
{
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::abs(number) >= 9.2e18)
        throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: αναμενόταν αριθμός"_s);
    return static_cast<qint64>(std::trunc(number));
}

qint64 integer(const QJsonObject &row, QLatin1StringView key)
{
    real(row, key);
    return integer(row.value(key));
}

std::optional<double> optionalReal(const QJsonObject &row, QLatin1StringView key)
{
    if (absent(row.value(key)))
        return std::nullopt;
    return real(row, key);
}

bool flag(const QJsonObject &row, QLatin1StringView key, bool fallback)
{
    const QJsonValue value = row.value(key);
    return absent(value) ? fallback : value == QJsonValue(true);
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Null:
        return u"null"_s;
    default:
        return QString::fromUtf8(platform::jsonText(value));
    }
}

QSet<QString> textSet(const QJsonValue &value)
{
    QSet<QString> set;
    if (absent(value))
        return set;
    if (!value.isArray())
        throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: αναμενόταν λίστα"_s);
    for (const QJsonValue &element : value.toArray())
        set.insert(textForm(element));
    return set;
}

QSet<QString> textSet(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    if (!absent(value) && !value.isArray())
        fieldError(key, "λίστα");
    return textSet(value);
}

std::optional<QDateTime> parseDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        parsed = day.startOfDay();
    }
    if (parsed.timeSpec() == Qt::OffsetFromUTC)
        parsed = parsed.toUTC();
    return parsed;
}

std::optional<QDateTime> lenientDate(const QJsonObject &row, QLatin1StringView key)
{
    return parseDate(row.value(key));
}

QDateTime strictDate(const QJsonObject &row, QLatin1StringView key)
{
    const auto parsed = parseDate(row.value(key));
    if (!parsed)
        fieldError(key, "ημερομηνία");
    return *parsed;
}

QString text(const QJsonValue &value)
{
    if (!value.isString())
        throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: αναμενόταν κείμενο"_s);
    return value.toString();
}

QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonArray list(const QJsonValue &value)
{
    if (!value.isArray())
        throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: αναμενόταν λίστα"_s);
    return value.toArray();
}

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        throw RowError(u"Μη αναμενόμενη απάντηση του διακομιστή: αναμενόταν αντικείμενο"_s);
    return value.toObject();
}

} // namespace prospecting::rows

namespace prospecting::answers {

QCoro::Task<> nothing()
{
    co_return;
}

QCoro::Task<> ignored(QCoro::Task<QJsonValue> answer)
{
    co_await std::move(answer);
}

QCoro::Task<qint64> integer(QCoro::Task<QJsonValue> answer)
{
    co_return rows::integer(co_await std::move(answer));
}

QCoro::Task<QJsonArray> list(QCoro::Task<QJsonValue> answer)
{
    co_return rows::list(co_await std::move(answer));
}

QCoro::Task<QJsonObject> object(QCoro::Task<QJsonValue> answer)
{
    co_return rows::object(co_await std::move(answer));
}

QCoro::Task<QString> text(QCoro::Task<QJsonValue> answer)
{
    co_return rows::text(co_await std::move(answer));
}

QCoro::Task<bool> isTrue(QCoro::Task<QJsonValue> answer)
{
    co_return co_await std::move(answer) == QJsonValue(true);
}

} // namespace prospecting::answers
