#pragma once

#include <QDateTime>
#include <QString>

// Dates as the prospecting screens show them and as days go to the backend.
namespace prospecting {

// Day/month/year without leading zeros (7/3/2025).
QString formatDay(QDate day);
// formatDay of the value's local date: a UTC value is shown on the day it is here.
QString formatDate(const QDateTime &value);
// The local time of the value: formatDate, a blank, then hours and minutes on
// a 24-hour clock (7/3/2025 09:05).
QString formatDateTime(const QDateTime &value);
// The value's own year (at least four digits), month and day (2025-03-07).
QString toDbDate(const QDateTime &value);

} // namespace prospecting
