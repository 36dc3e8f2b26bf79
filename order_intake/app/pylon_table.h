#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Rows of a Pylon script turned into the columns the catalogue and customer
// readers know. Field names differ from company to company: each column is
// found by its header or a list of known field names.
namespace order_intake {

// A column of the workbook and the Pylon field names tried after its header.
using PylonAliases = QList<std::pair<QString, QStringList>>;

const PylonAliases &pylonItemAliases();
const PylonAliases &pylonCustomerAliases();

// The first list of objects anywhere in a reply (texts holding JSON searched too).
std::optional<QList<QJsonObject>> pylonRows(const QJsonValue &reply);

// The name reduced to A-Z, digits and Greek capitals Α-Ω, upper-cased: HE_CODE,
// HeCode and hecode share the key HECODE.
QString pylonFieldKey(const QString &name);

// A table built page by page: the columns are picked from the field names of the
// first 50 rows, then every row becomes one text per picked column.
class PylonTable
{
public:
    explicit PylonTable(PylonAliases aliases);

    // Adds a page of rows, in order.
    void add(const QList<QJsonObject> &rows);

    bool isEmpty() const { return m_cells.isEmpty(); }
    const QStringList &header() const { return m_header; }
    const QList<QStringList> &cells() const { return m_cells; }
    // The field names of the first row, at most the count.
    QStringList firstFieldNames(qsizetype count) const { return m_firstFields.mid(0, count); }

private:
    void pickColumns(const QList<QJsonObject> &rows);

    PylonAliases m_aliases;
    bool m_picked = false;
    QStringList m_header;
    QStringList m_fields; // the Pylon field of each header column
    QStringList m_firstFields;
    QList<QStringList> m_cells;
};

} // namespace order_intake
