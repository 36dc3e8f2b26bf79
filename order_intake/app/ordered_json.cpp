#include "order_intake/app/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace order_intake {

QByteArray orderedJson(const OrderedMembers &members)
{
    QByteArray text = "{";
    for (const auto &[name, value] : members) {
        if (text.size() > 1)
            text += ',';
        // A one-element array gives each part its JSON escaping; the brackets are cut off.
        const QByteArray pair = QJsonDocument(QJsonArray{name, value}).toJson(QJsonDocument::Compact);
        const QByteArray inner = pair.mid(1, pair.size() - 2);
        const qsizetype comma = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact).size() - 2;
        text += inner.left(comma) + ':' + inner.mid(comma + 1);
    }
    return text + '}';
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

} // namespace order_intake
