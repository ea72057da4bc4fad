#include "delay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace installer {
namespace {

constexpr std::int64_t clock_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t clock_max = std::numeric_limits<std::int32_t>::max();

// Truncates toward zero; lengths beyond the 32-bit millisecond range are
// clamped to it instead of overflowing, and NaN waits not at all.
std::int32_t to_milliseconds(double seconds) {
    double const ms = seconds * 1000.0;
    if (std::isnan(ms)) {
        return 0;
    }
    double const clamped = std::clamp(ms, static_cast<double>(clock_min), static_cast<double>(clock_max));
    return static_cast<std::int32_t>(clamped);
}

std::int32_t deadline_after(std::int32_t now, std::int32_t ms) {
    return static_cast<std::int32_t>(std::clamp(std::int64_t{now} + ms, clock_min, clock_max));
}

}  // namespace

double wait(double seconds, const clock_reader& clock) {
    std::int32_t const deadline = deadline_after(clock(), to_milliseconds(seconds));
    double value = 9.0;
    while (clock() < deadline) {
        if (value < 3.0) {
            value += 2.3;
        } else {
            value -= 2.45;
        }
    }
    return value;
}

}  // namespace installer
