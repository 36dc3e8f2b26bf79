#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The rules of the order workbook's layout chooser: which layout a chip
// chooses, how the columns of the own layout are picked, and what the hint and
// the sample line show. The chooser keeps nothing; every change gives a new choice.
namespace order_intake::excel_layout {

// The stored pair: the settings `excelFormat` and `excelColumns`.
struct Choice
{
    QString format;
    QStringList columns;

    bool operator==(const Choice &) const = default;
};

// The layout chips as (key, label): "general", the ERP layouts, "custom".
QList<std::pair<QString, QString>> layouts();
// customerCode, itemCode, pieces, date, orderNo.
const QStringList &defaultColumns();

// The choice after the layout chip of the key is pressed: the own layout
// without columns starts with the default ones; the columns are kept otherwise.
Choice chooseLayout(const Choice &current, const QString &key);
// The choice after the column chip of the key becomes selected (appended at
// the end) or unselected (every occurrence removed, the rest keeps its order).
Choice toggleColumn(const Choice &current, const QString &key, bool selected);
// A column chip's label: "N. " and the header at 1-based position N in the
// columns, or the bare header when the key is not among them.
QString columnLabel(const QStringList &columns, const QString &key, const QString &header);
// The hint under the chips for the format.
QString hint(const QString &format);
// The sample value of a column key in the preview line; "" for none.
QString sample(const QString &key);

} // namespace order_intake::excel_layout
