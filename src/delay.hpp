#pragma once

#include <cstdint>
#include <functional>

namespace installer {

// One reading of the pause clock: elapsed milliseconds as a signed 32-bit count.
using clock_reader = std::function<std::int32_t()>;

// Busy-waits `seconds` on `clock` and returns a running value that swings once
// for every poll that finds the deadline not yet reached.
double wait(double seconds, const clock_reader& clock);

}  // namespace installer
