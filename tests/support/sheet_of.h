#pragma once

#include "platform/xlsx/xlsx_reader.h"

#include <QList>
#include <QStringList>

namespace test_support {

// A sheet as the workbook reader gives it, from a header and rows of cells in
// column order (missing cells are empty).
inline platform::Sheet sheetOf(const QStringList &columns, const QList<QStringList> &rows)
{
    platform::Sheet sheet{columns, {}};
    for (const QStringList &cells : rows) {
        QMap<QString, QString> row;
        for (qsizetype i = 0; i < columns.size(); ++i)
            row.insert(columns[i], cells.value(i));
        sheet.rows.append(row);
    }
    return sheet;
}

} // namespace test_support
