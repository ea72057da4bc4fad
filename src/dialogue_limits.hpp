#pragma once

#include <cstdint>
#include <ios>

namespace installer {

// The dialogue's limits. The tests take them from here, their scripts by reading
// this file as text, so each stays one `name = value;` line.

// The most viruses a count may ask for.
inline constexpr std::int32_t max_count = 10;
// Invalid answers forgiven over both questions; the next one ends the dialogue.
inline constexpr std::int32_t invalid_allowed = 10;
// Seconds every ending waits after its last line.
inline constexpr double closing_pause = 2.0;
// A word fits a 1024-character buffer with its terminating null; the rest of a
// longer word is left for the next read, so input without white space never
// grows memory.
inline constexpr std::streamsize word_limit = 1023;

}  // namespace installer
