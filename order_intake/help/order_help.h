#pragma once

#include "order_intake/help/help_engine.h"

namespace order_intake {

// The order-intake application's help: its topics and starter topics, made at
// the first call and kept for the process.
const HelpEngine &talliboHelp();

} // namespace order_intake
