#include "parse_count.hpp"

#include <algorithm>
#include <limits>

namespace installer {

std::int32_t parse_count(std::string_view word) {
    // The magnitude of the most negative value; going further changes nothing.
    constexpr std::int64_t limit = -std::int64_t{std::numeric_limits<std::int32_t>::min()};

    // Words come from word extraction, so there is no leading white space to skip.
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    std::int64_t magnitude = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        magnitude = std::min(magnitude * 10 + (word[i] - '0'), limit);
    }
    if (negative) {
        return static_cast<std::int32_t>(-magnitude);
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace installer
