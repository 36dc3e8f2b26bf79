#include "platform/ui/durations.h"

#include <atomic>
#include <cmath>

namespace platform::ui {
namespace {

std::atomic<double> g_scale = 1.0;

} // namespace

std::chrono::milliseconds Durations::of(std::chrono::milliseconds value)
{
    return std::chrono::milliseconds(std::llround(double(value.count()) * g_scale.load()));
}

void Durations::setScale(double scale) { g_scale = scale < 0 ? 0.0 : scale; }

double Durations::scale() { return g_scale.load(); }

bool Durations::animated() { return g_scale.load() > 0; }

} // namespace platform::ui
