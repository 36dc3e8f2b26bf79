#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace order_intake {

// What the order-intake application takes from the desktop it runs on. The
// defaults are what holds where the desktop offers nothing more.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // This computer's identifier, the same for every start of its installation,
    // or nothing off the desktop. By default, on Linux, a code derived from the
    // machine id (never the id itself); elsewhere nothing.
    virtual std::optional<QString> desktopMachineCode() const;

    // Starts the local model server; yes once it answers. Never fails. By
    // default there is no server program to start: no.
    virtual QCoro::Task<bool> startOllama();

    // The folder order workbooks go to unless the settings name one: the
    // user's documents folder and "Παραγγελίες Excel" in it.
    virtual QString defaultExportDir() const;
};

} // namespace order_intake
