#include "parse_count.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "dialogue_limits.hpp"

namespace {

constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
// The longest word the dialogue reads.
constexpr auto longest = static_cast<std::size_t>(installer::word_limit);

struct count_case {
    std::string word;
    std::int32_t value;
};

class ParseCount : public testing::TestWithParam<count_case> {};

TEST_P(ParseCount, ReadsLikeAtoiButSaturates) {
    EXPECT_EQ(installer::parse_count(GetParam().word), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseCount,
                         testing::Values(
                             // An optional sign and the leading digits; anything after them is ignored.
                             count_case{"3", 3}, count_case{"03", 3}, count_case{"+7", 7}, count_case{"3abc", 3},
                             count_case{"10", 10}, count_case{"-4", -4}, count_case{"1-2", 1},
                             // No leading digits reads as 0.
                             count_case{"", 0}, count_case{"abc", 0}, count_case{"+", 0}, count_case{"-", 0},
                             count_case{"--1", 0}, count_case{"x5", 0}, count_case{std::string(3, '\0'), 0},
                             // Beyond the 32-bit range the value stays at its edge instead of wrapping.
                             count_case{"2147483647", max}, count_case{"2147483648", max},
                             count_case{"4294967297", max}, count_case{"99999999999999999999", max},
                             count_case{"-2147483648", min}, count_case{"-99999999999", min},
                             count_case{std::string(longest, '9'), max}));

}  // namespace
