#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace order_intake {

// The system's file and folder choosers; tests put stand-ins in their place.
// Each gives the chosen path, or "" when the user cancelled.
struct SystemDialogs
{
    // (parent, title, filter such as "Excel (*.xlsx)")
    std::function<QString(QWidget *, const QString &, const QString &)> openFile;
    // (parent, title, starting folder)
    std::function<QString(QWidget *, const QString &, const QString &)> folder;
};

// The choosers in use; the system's own until a test replaces them.
SystemDialogs &systemDialogs();

} // namespace order_intake
