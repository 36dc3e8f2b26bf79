#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// The workbook of exported businesses: a sheet of businesses, one row each
// under 27 headed columns, and a summary sheet of the export.
namespace prospecting {

struct ExportColumn
{
    QString header;         // translated
    QLatin1StringView key;  // of the export row
    QString (*format)(const QJsonValue &value); // a missing key counts as null
};

// The 27 columns in their order, their headers in the current language.
QList<ExportColumn> exportColumns();

// The .xlsx bytes of the export rows and the line describing their filters.
// Every cell is a text cell. Throws platform::AppError when the workbook
// cannot be written.
QByteArray buildWorkbook(const QList<QJsonObject> &rows, const QString &filtersText);

} // namespace prospecting
