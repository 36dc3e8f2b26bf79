#pragma once

// Returns the user to the application after work in the browser.
namespace order_intake {

// Restores this program's main window when it is minimised and brings it to
// the front with the keyboard focus. Does nothing without a window; never fails.
void bringAppToFront();

} // namespace order_intake
