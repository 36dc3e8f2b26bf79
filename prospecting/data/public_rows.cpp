#include "prospecting/data/public_rows.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace prospecting::rows {

QString decimalText(const QJsonValue &value)
{
    if (!value.isDouble())
        return textForm(value);
    const double number = value.toDouble();
    if (number == std::trunc(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

QStringList texts(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    QStringList read;
    if (absent(value))
        return read;
    if (!value.isArray())
        fieldError(key, "λίστα");
    for (const QJsonValue &element : value.toArray())
        read.append(decimalText(element));
    return read;
}

std::optional<bool> optionalFlag(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<qint64> optionalInteger(const QJsonObject &row, QLatin1StringView key)
{
    if (absent(row.value(key)))
        return std::nullopt;
    return integer(row, key);
}

std::optional<double> amount(const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue value = row.value(key);
    if (absent(value))
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double number = textForm(value).trimmed().toDouble(&ok);
    if (!ok)
        fieldError(key, "ποσό");
    return number;
}

QJsonObject map(const QJsonObject &row, QLatin1StringView key)
{
    return row.value(key).toObject();
}

QList<QJsonObject> objects(const QJsonObject &row, QLatin1StringView key)
{
    QList<QJsonObject> read;
    for (const QJsonValue &element : row.value(key).toArray()) {
        if (element.isObject())
            read.append(element.toObject());
    }
    return read;
}

QStringList codesWithDescriptions(const QStringList &codes, const QStringList &descriptions)
{
    QStringList joined;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString &code = codes.at(i);
        const QString description = descriptions.value(i);
        joined.append(i < descriptions.size() && description != code ? code + u' ' + description : code);
    }
    return joined;
}

QString joinPresent(const QList<std::optional<QString>> &parts, const QString &separator)
{
    QStringList present;
    for (const std::optional<QString> &part : parts) {
        if (part && !part->trimmed().isEmpty())
            present.append(*part);
    }
    return present.join(separator);
}

} // namespace prospecting::rows
