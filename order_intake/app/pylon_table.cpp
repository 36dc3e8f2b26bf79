#include "order_intake/app/pylon_table.h"

#include "platform/json/json_text.h"
#include "platform/json/ordered_json.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr qsizetype rowsForFieldNames = 50;

QString cellText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == std::floor(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
    }
    return platform::jsonTextForm(value).trimmed();
}

} // namespace

const PylonAliases &pylonItemAliases()
{
    static const PylonAliases aliases{
        {u"Κωδικός"_s, {u"HECODE"_s, u"HEITEMSCODE"_s, u"HEITEMCODE"_s, u"ITEMCODE"_s, u"CODE"_s}},
        {u"Περιγραφή"_s, {u"HENAME"_s, u"HEITEMSNAME"_s, u"HEITEMNAME"_s, u"ITEMNAME"_s, u"NAME"_s, u"DESCRIPTION"_s}},
        {u"Βοηθητικός Κωδικός"_s, {u"HEAUXILIARYCODE"_s, u"HEITEMAUXILIARYCODE"_s}},
        {u"Κωδικός Εργοστασίου"_s, {u"HEFACTORYCODE"_s, u"HEITEMFACTORYCODE"_s}},
        {u"Barcode"_s, {u"HEBARCODE"_s, u"HEITEMBARCODE"_s, u"BARCODE"_s}},
        {u"Όνομα - Προμηθευτής"_s, {u"HEITEMSPLRNAME"_s, u"HESPLRNAME"_s, u"SUPPLIERNAME"_s}},
        {u"Ενεργό"_s, {u"HEACTIVE"_s, u"HEISACTIVE"_s, u"ACTIVE"_s}},
        {u"1η Μ.Μ."_s, {u"HEAMUABBREVIATION"_s, u"HEAMUNAME"_s, u"HEAMUCODE"_s}},
        {u"2η Μ.Μ."_s, {u"HEBMUABBREVIATION"_s, u"HEBMUNAME"_s, u"HEBMUCODE"_s}},
        {u"Σχέση"_s, {u"HEITEMMSNTRELATION"_s, u"HEMSNTRELATION"_s}},
    };
    return aliases;
}

const PylonAliases &pylonCustomerAliases()
{
    static const PylonAliases aliases{
        {u"Κωδικός"_s, {u"HECODE"_s, u"HECSTMCODE"_s, u"CUSTOMERCODE"_s, u"CODE"_s}},
        {u"Επωνυμία"_s, {u"HENAME"_s, u"HECSTMNAME"_s, u"CUSTOMERNAME"_s, u"NAME"_s}},
        {u"ΑΦΜ"_s, {u"HETIN"_s, u"HEAFM"_s, u"HETAXREGNUMBER"_s, u"TIN"_s, u"AFM"_s, u"VAT"_s}},
        {u"Email"_s, {u"HEEMAIL"_s, u"HEMAIL"_s, u"EMAIL"_s}},
    };
    return aliases;
}

std::optional<QList<QJsonObject>> pylonRows(const QJsonValue &reply)
{
    if (reply.isString()) {
        const QString text = reply.toString().trimmed();
        if (!text.startsWith(u'[') && !text.startsWith(u'{'))
            return std::nullopt;
        const std::optional<QJsonValue> inner = platform::parseJsonValue(text.toUtf8());
        return inner ? pylonRows(*inner) : std::nullopt;
    }
    if (reply.isArray()) {
        const QJsonArray array = reply.toArray();
        const bool allObjects = std::all_of(array.begin(), array.end(), [](const QJsonValue &element) {
            return element.isObject();
        });
        if (allObjects) {
            QList<QJsonObject> rows;
            rows.reserve(array.size());
            for (const QJsonValue &element : array)
                rows.append(element.toObject());
            return rows;
        }
        for (const QJsonValue &element : array) {
            if (std::optional<QList<QJsonObject>> found = pylonRows(element))
                return found;
        }
        return std::nullopt;
    }
    if (reply.isObject()) {
        const QJsonObject object = reply.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (std::optional<QList<QJsonObject>> found = pylonRows(it.value()))
                return found;
        }
    }
    return std::nullopt;
}

QString pylonFieldKey(const QString &name)
{
    QString key;
    for (const QChar c : name.toUpper()) {
        const char16_t code = c.unicode();
        if ((code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9') || (code >= 0x0391 && code <= 0x03A9))
            key.append(c);
    }
    return key;
}

PylonTable::PylonTable(PylonAliases aliases)
    : m_aliases(std::move(aliases))
{
}

void PylonTable::pickColumns(const QList<QJsonObject> &rows)
{
    QStringList names;
    for (const QJsonObject &row : rows.mid(0, rowsForFieldNames)) {
        for (const QString &name : row.keys()) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    QStringList keys;
    for (const QString &name : std::as_const(names))
        keys.append(pylonFieldKey(name));
    for (const auto &[column, aliases] : std::as_const(m_aliases)) {
        const QStringList candidates = QStringList{column} + aliases;
        for (const QString &candidate : candidates) {
            const qsizetype at = keys.indexOf(pylonFieldKey(candidate));
            if (at >= 0) {
                m_header.append(column);
                m_fields.append(names.at(at));
                break;
            }
        }
    }
    if (!rows.isEmpty())
        m_firstFields = rows.first().keys();
    m_picked = true;
}

void PylonTable::add(const QList<QJsonObject> &rows)
{
    if (!m_picked && !rows.isEmpty())
        pickColumns(rows);
    m_cells.reserve(m_cells.size() + rows.size());
    for (const QJsonObject &row : rows) {
        QStringList line;
        line.reserve(m_fields.size());
        for (const QString &field : std::as_const(m_fields))
            line.append(cellText(row.value(field)));
        m_cells.append(line);
    }
}

} // namespace order_intake
