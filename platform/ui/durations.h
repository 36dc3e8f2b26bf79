#pragma once

#include <chrono>

namespace platform::ui {

// The one place screens take their waits and animation times from. The values
// written in the code are the real ones; tests shorten them all with setScale
// (0 switches every wait and animation off).
class Durations
{
public:
    static std::chrono::milliseconds of(std::chrono::milliseconds value);
    static void setScale(double scale);
    static double scale();
    // Animations run only while the scale is above 0.
    static bool animated();
};

} // namespace platform::ui
