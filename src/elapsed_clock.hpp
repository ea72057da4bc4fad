#pragma once

#include <chrono>
#include <cstdint>

namespace installer {

// Whole milliseconds of monotonic time since `start`, so a pause follows the
// wall clock however busy the machine is. Saturates after about 24.9 days.
std::int32_t elapsed_milliseconds(std::chrono::steady_clock::time_point start);

}  // namespace installer
