#include "platform/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace platform {

QByteArray jsonText(const QJsonValue &value)
{
    // Qt's document takes only arrays and objects: the value is written inside one.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QByteArray orderedObject(const EncodedMembers &members)
{
    QByteArray text = "{";
    for (const auto &[name, value] : members) {
        if (text.size() > 1)
            text += ',';
        text += jsonText(name) + ':' + value;
    }
    return text + '}';
}

QByteArray orderedJson(const OrderedMembers &members)
{
    EncodedMembers encoded;
    encoded.reserve(members.size());
    for (const auto &[name, value] : members)
        encoded.append({name, jsonText(value)});
    return orderedObject(encoded);
}

QByteArray jsonArrayOf(const QList<QByteArray> &encodedValues)
{
    return '[' + encodedValues.join(',') + ']';
}

std::optional<QJsonValue> parseJsonValue(const QByteArray &text, QString *error)
{
    // QJsonDocument takes only arrays and objects: the text is read as the one element of an array.
    QJsonParseError parseError;
    const QJsonArray values = QJsonDocument::fromJson("[" + text + "]", &parseError).array();
    if (parseError.error == QJsonParseError::NoError && values.size() == 1)
        return values.first();
    if (error)
        *error = parseError.error == QJsonParseError::NoError ? u"unexpected data"_s : parseError.errorString();
    return std::nullopt;
}

} // namespace platform
