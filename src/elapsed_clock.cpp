/*
 * Turns the time since a start point into a millisecond count, clamping it as a 64-bit value
 * before narrowing so it cannot wrap.
 */
#include "elapsed_clock.hpp"

#include <algorithm>
#include <limits>

namespace installer {

std::int32_t elapsed_milliseconds(std::chrono::steady_clock::time_point start) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    auto const ms = duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace installer
