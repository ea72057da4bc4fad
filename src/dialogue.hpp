#pragma once

#include <functional>
#include <istream>
#include <ostream>

namespace installer {

// Pauses for the given seconds and returns the value the next pause is given.
using pause_fn = std::function<double(double seconds)>;
// Draws one pseudo-random value (non-negative, as rand() gives).
using draw_fn = std::function<int()>;

// Asks for a count and a confirmation on `in` and `out`, stages the
// installation with chained pauses, and ends every path with a closing pause.
void run_dialogue(std::istream& in, std::ostream& out, const pause_fn& pause, const draw_fn& draw);

}  // namespace installer
