#include "delay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "elapsed_clock.hpp"

namespace {

constexpr std::int32_t clock_max = std::numeric_limits<std::int32_t>::max();

// Gives the readings in order and counts them; running out is a test failure.
struct scripted_clock {
    std::vector<std::int32_t> readings;
    std::size_t reads = 0;

    std::int32_t operator()() {
        if (reads == readings.size()) {
            ADD_FAILURE() << "the clock was read more often than scripted";
            return clock_max;
        }
        return readings[reads++];
    }
};

// One first reading, `passes` polls that find the deadline ahead, one that ends the pause.
std::vector<std::int32_t> still_then_done(int passes) {
    std::vector<std::int32_t> readings(static_cast<std::size_t>(passes) + 1, 0);
    readings.push_back(1000);
    return readings;
}

double wait_on(double seconds, scripted_clock& fake) {
    return installer::wait(seconds, [&fake] { return fake(); });
}

struct passes_case {
    int passes;
    double value;
};

class DelayPasses : public testing::TestWithParam<passes_case> {};

TEST_P(DelayPasses, ValueSwingsOncePerPollBeforeTheDeadline) {
    scripted_clock fake{still_then_done(GetParam().passes)};
    EXPECT_NEAR(wait_on(1.0, fake), GetParam().value, 1e-9);
    EXPECT_EQ(fake.reads, fake.readings.size());
}

// Falls by 2.45 from 3.0 or more, climbs by 2.3 from below; 3.05 still falls (16 -> 17),
// and a climb that ends below 3.0 is followed by a second one (18 -> 19).
INSTANTIATE_TEST_SUITE_P(Table, DelayPasses,
                         testing::Values(passes_case{0, 9.0}, passes_case{1, 6.55}, passes_case{2, 4.1},
                                         passes_case{3, 1.65}, passes_case{4, 3.95}, passes_case{5, 1.5},
                                         passes_case{9, 1.2}, passes_case{10, 3.5}, passes_case{15, 0.75},
                                         passes_case{16, 3.05}, passes_case{17, 0.6}, passes_case{18, 2.9},
                                         passes_case{19, 5.2}));

class DelayWithoutPasses : public testing::TestWithParam<double> {};

TEST_P(DelayWithoutPasses, ReturnsTheStartValueAfterOnePoll) {
    scripted_clock fake{{500, 500}};
    EXPECT_EQ(wait_on(GetParam(), fake), 9.0);
    EXPECT_EQ(fake.reads, 2U);
}

INSTANTIATE_TEST_SUITE_P(ShortLengths, DelayWithoutPasses, testing::Values(0.0, 0.0009, -1.0, -1e12, std::nan("")));

TEST(Delay, TruncatesTheLengthToWholeMilliseconds) {
    // 1.5 ms is 1 ms: the reading one past the start ends it, the start reading does not.
    scripted_clock fake{{100, 100, 100, 101}};
    EXPECT_NEAR(wait_on(0.0015, fake), 4.1, 1e-9);
    EXPECT_EQ(fake.reads, 4U);
}

TEST(Delay, ClampsADeadlineBeyondTheClockRange) {
    // Unclamped, the deadline would wrap below the start and the pause would end at once.
    scripted_clock fake{{clock_max - 10, clock_max - 10, clock_max}};
    EXPECT_NEAR(wait_on(1e12, fake), 6.55, 1e-9);
    EXPECT_EQ(fake.reads, 3U);
}

TEST(Delay, LastsAtLeastItsLengthOnTheRealClock) {
    auto const start = std::chrono::steady_clock::now();
    double const value = installer::wait(0.05, [start] { return installer::elapsed_milliseconds(start); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_GE(value, 0.59);  // rounding drifts the bounds a little over millions of passes
    EXPECT_LE(value, 5.31);
}

TEST(ElapsedClock, CountsWholeMillisecondsAndSaturates) {
    auto const now = std::chrono::steady_clock::now();
    std::int32_t const elapsed = installer::elapsed_milliseconds(now - std::chrono::milliseconds(1500));
    EXPECT_GE(elapsed, 1500);
    EXPECT_LT(elapsed, 1600);
    EXPECT_EQ(installer::elapsed_milliseconds(now - std::chrono::hours(24 * 30)), clock_max);
}

}  // namespace
