#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace order_intake {

// Starts the local model server; yes once it answers. Never fails.
using LocalServerStarter = std::function<QCoro::Task<bool>()>;

// The local AI code's one slot for the server starter, empty at start: while it
// is empty, the local AI fails at once when the server does not answer.
const LocalServerStarter &localServerStarter();
void setLocalServerStarter(LocalServerStarter starter);

} // namespace order_intake
