#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// An order handed over from the prospecting application as a one-time
// transfer code becomes a transferred incoming item without lines.
namespace order_intake {

class AppState;

struct TransferOptions
{
    // The business whose order is expected; its presence selects the suite
    // path, which shows no dialog.
    std::optional<QString> expectedBusinessId;
    // Asked after every awaited step; false ends the import with nothing.
    std::function<bool()> stillAllowed;
};

// Claims the code (a claim already made for it is used again), settles the
// customer and stores the item: its id, or nothing when the user cancelled,
// the context closed or stillAllowed answered false. On the manual path a
// missing customers file is refused before the code is claimed. Failures
// carry the text shown. The state must outlive the task.
QCoro::Task<std::optional<QString>> importProspiraCode(QWidget *context, AppState &state, QString code,
                                                       TransferOptions options);

// Asks for a pasted code and imports it on the manual path.
QCoro::Task<std::optional<QString>> importProspira(QWidget *context, AppState &state);

// The reason the manual path cannot map a transfer: no customers file; empty when it can.
QString manualTransferProblem(const AppState &state);

} // namespace order_intake
