#pragma once

#include <cstdint>
#include <string_view>

namespace installer {

// Reads a count word as atoi does (an optional sign, then the leading decimal
// digits; 0 where there are none), but saturates at the 32-bit range instead
// of overflowing.
std::int32_t parse_count(std::string_view word);

}  // namespace installer
