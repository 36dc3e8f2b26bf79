#pragma once

namespace order_intake {

class ScreenRegistry;

// Registers every screen of the order-intake application that is opened
// through the registry; a new screen adds its registration here.
void registerOrderScreens(ScreenRegistry &registry);

} // namespace order_intake
