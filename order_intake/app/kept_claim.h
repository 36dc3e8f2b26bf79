#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

// A transfer code can be claimed once: its claim is kept until the order it
// brings is stored, so that an import the user abandons after the claim (a
// cancelled dialog, a closed screen) can be made again with the same code.
namespace order_intake {

class AppState;

// The kept claim of the code, else AppState::claimTessaro, kept in the secure
// store before it is returned. A claim that cannot be kept still returns.
QCoro::Task<QJsonObject> claimKept(AppState &state, QString code);
// Drops the kept claim of the code once its order is stored. Never fails.
QCoro::Task<> forgetClaim(AppState &state, QString code);

} // namespace order_intake
