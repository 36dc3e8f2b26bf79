#pragma once

#include "platform/xlsx/xlsx_writer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace test_support {

// A workbook of one sheet with the header row and rows of text cells.
inline QByteArray workbookOf(const QStringList &headers, const QList<QStringList> &rows)
{
    QList<QList<platform::CellValue>> cells;
    for (const QStringList &row : rows)
        cells.append(QList<platform::CellValue>(row.cbegin(), row.cend()));
    return platform::buildTableXlsx(QStringLiteral("Φύλλο1"), headers, cells);
}

} // namespace test_support
