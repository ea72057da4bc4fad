/*
 * Checks whole conversations: input text goes in through a string stream, and the written lines,
 * the pause lengths and the number of draws come back for comparison. The run helpers replace the
 * real pause with a recording callback, so no test waits. The first table covers the paths through
 * both questions, and the second varies the count and the draw to pin the preparation pause. The
 * last test draws from the real rand() and relies on it being unseeded.
 */
#include "dialogue.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lines = std::vector<std::string>;

// These repeat the dialogue's wording by hand, so a change to a message there has to be made here
// too.
const std::string ask = "how many viruses do you want? (answer using digits)";
const std::string too_many = "But I don't have that many viruses :-(";
const std::string goodbye = "Have a nice day!";
const std::string installing = "installing first virus...";
const std::string step_done = "installation complete";
const std::string success = "Success!";
const std::string refusal = "only 10 invalid inputs are allowed";

std::string preparing(int count) {
    return "preparing to install " + std::to_string(count) + " virus(es)...";
}
std::string confirm(int count) {
    return "Are you sure you want to install " + std::to_string(count) + " virus(es)? (yes or no)";
}
lines times(int n, const lines& block) {
    lines out;
    for (int i = 0; i < n; ++i) {
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}
// Extends its own copy of the left side, so named lists stay unchanged. A bare braced list cannot
// be an operand, which is why the table spells out lines{...}.
lines operator+(lines a, const lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::string text(const lines& ls) {
    std::string out;
    for (const auto& l : ls) {
        out += l + "\n";
    }
    return out;
}
std::string words(int n, const std::string& word) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += word + "\n";
    }
    return out;
}

// The pause lengths the dialogue asked for; each pause returns 100 plus its
// number, so a chained pause shows which one fed it.
struct run_result {
    std::string output;
    std::vector<double> pauses;
    int draws = 0;
};

run_result run(const std::string& input, const installer::draw_fn& draw) {
    std::istringstream in(input);
    std::ostringstream out;
    run_result result;
    installer::run_dialogue(
        in, out,
        [&result](double seconds) {
            // Stored before the return value is computed, so the first pause returns 101, the
            // second 102 and so on.
            result.pauses.push_back(seconds);
            return 100.0 + static_cast<double>(result.pauses.size());
        },
        [&result, &draw] {
            ++result.draws;
            return draw();
        });
    result.output = out.str();
    return result;
}

// With the default draw of 0 the preparation pause is half the count rounded down: 5 gives (0 + 5)
// / 2 = 2.
run_result run(const std::string& input, int drawn = 0) {
    return run(input, [drawn] { return drawn; });
}

struct dialogue_case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    std::string input;
    lines expected;
    std::vector<double> pauses;  // the preparation pause follows from a draw of 0
};

class Dialogue : public testing::TestWithParam<dialogue_case> {};

TEST_P(Dialogue, WritesTheLinesAndPausesOfItsPath) {
    const auto& c = GetParam();
    run_result const r = run(c.input);
    EXPECT_EQ(r.output, text(c.expected));
    // Exact comparison of doubles works because every expected length is a small whole number.
    EXPECT_EQ(r.pauses, c.pauses);
    // One draw exactly when a valid count was given.
    EXPECT_EQ(r.draws, r.pauses.size() > 1 ? 1 : 0);
}

// Built at start-up from ask and refusal, which must stay defined above it.
const auto refused_count = times(11, {ask}) + lines{refusal};

// The budget cases trace the shared try counter: ten zeros bring it to 9, the 2 is accepted, and
// maybe raises it to 10, so the y after it is never read. Three bad counts leave it at 2, so eight
// bad confirmations refuse, while seven still leave room for a y. 4294967297 is 2^32 + 1 and would
// pass as 1 if it wrapped. A run of 1023 digits fills one read, leaving the 2 behind it as the
// next answer. The final 2.0 is the fixed closing pause, not a chained value.
INSTANTIATE_TEST_SUITE_P(
    Paths, Dialogue,
    testing::Values(
        dialogue_case{"AcceptInstallsWithChainedPauses",
                      "3\ny\n",
                      lines{ask, preparing(3), confirm(3), installing} + times(3, {step_done}) + lines{success},
                      {1, 101, 102, 103, 2.0}},
        dialogue_case{"DeclineSaysGoodbye", "1\nn\n", {ask, preparing(1), confirm(1), goodbye}, {0, 2.0}},
        dialogue_case{"TooManyThenInvalidConfirmation",
                      "11\n4\nmaybe\nno\n",
                      {ask, too_many, ask, preparing(4), confirm(4), confirm(4), goodbye},
                      {2, 2.0}},
        dialogue_case{"NonPositiveCountsAskAgain",
                      "0\n-4\nabc\n2\nnope\n",
                      {ask, ask, ask, ask, preparing(2), confirm(2), goodbye},
                      {1, 2.0}},
        dialogue_case{
            "OnlyTheFirstLetterCounts",
            "2\nY\nYes\nmaybe\nyonder\n",
            lines{ask, preparing(2)} + times(4, {confirm(2)}) + lines{installing, step_done, step_done, success},
            {1, 101, 102, 2.0}},
        dialogue_case{"TenIsTheLargestCount",
                      "10\ny\n",
                      lines{ask, preparing(10), confirm(10), installing} + times(10, {step_done}) + lines{success},
                      {5, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 2.0}},
        dialogue_case{"ElevenInvalidCountsRefuse", words(11, "abc"), refused_count, {2.0}},
        dialogue_case{"NoInputRefusesAfterElevenQuestions", "", refused_count, {2.0}},
        dialogue_case{"FailedReadsRepeatTheLastWord", "12", times(11, {ask, too_many}) + lines{refusal}, {2.0}},
        dialogue_case{"CountThenEndOfInputRefusesAtTheConfirmation",
                      "5",
                      lines{ask, preparing(5)} + times(11, {confirm(5)}) + lines{refusal},
                      {2, 2.0}},
        dialogue_case{"BudgetIsSharedAfterTenInvalidCounts",
                      words(10, "0") + "2\nmaybe\ny\n",
                      times(11, {ask}) + lines{preparing(2), confirm(2), refusal},
                      {1, 2.0}},
        dialogue_case{"LastTryOfTheSharedBudgetCanAccept",
                      words(10, "0") + "2\ny\n",
                      times(11, {ask}) + lines{preparing(2), confirm(2), installing, step_done, step_done, success},
                      {1, 101, 102, 2.0}},
        dialogue_case{"EightInvalidConfirmationsAfterThreeInvalidCounts",
                      words(3, "x") + "5\n" + words(8, "x"),
                      times(4, {ask}) + lines{preparing(5)} + times(8, {confirm(5)}) + lines{refusal},
                      {2, 2.0}},
        dialogue_case{"SevenInvalidConfirmationsThenAccept",
                      words(3, "x") + "5\n" + words(7, "x") + "y\n",
                      times(4, {ask}) + lines{preparing(5)} + times(8, {confirm(5)}) + lines{installing} +
                          times(5, {step_done}) + lines{success},
                      {2, 101, 102, 103, 104, 105, 2.0}},
        dialogue_case{"WordsAreTakenOneAtATime",
                      "  \t 3abc yes",
                      lines{ask, preparing(3), confirm(3), installing} + times(3, {step_done}) + lines{success},
                      {1, 101, 102, 103, 2.0}},
        dialogue_case{"NumbersShowTheValueNotTheWord", "+07\nn", {ask, preparing(7), confirm(7), goodbye}, {3, 2.0}},
        dialogue_case{"CountsBeyondThirtyTwoBitsSaturate",
                      "4294967297\n-99999999999\n3\nn\n",
                      {ask, too_many, ask, ask, preparing(3), confirm(3), goodbye},
                      {1, 2.0}},
        dialogue_case{"LongWordsAreCutAndTheRestReadNext",
                      std::string(1023, '1') + "2\nn\n",
                      {ask, too_many, ask, preparing(2), confirm(2), goodbye},
                      {1, 2.0}},
        dialogue_case{
            "EndlessWordOfDigitsRefuses", std::string(20000, '7'), times(11, {ask, too_many}) + lines{refusal}, {2.0}}),
    [](const testing::TestParamInfo<dialogue_case>& param) { return std::string(param.param.name); });

struct preparation_case {
    int count;
    int drawn;
    double seconds;
};

class PreparationPause : public testing::TestWithParam<preparation_case> {};

// The pause lasts (draw mod count + count) / 2 whole seconds: from half the count to one less.
TEST_P(PreparationPause, FollowsTheDraw) {
    const auto& c = GetParam();
    // Answering n skips the installation, so only the preparation and closing pauses remain.
    run_result const r = run(std::to_string(c.count) + " n", c.drawn);
    // Stops the test on a wrong length, so the index below stays within the vector.
    ASSERT_EQ(r.pauses.size(), 2U);
    EXPECT_EQ(r.pauses[0], c.seconds);
}

// The draw 1804289383 leaves 3 modulo 10, giving (3 + 10) / 2 = 6, and 1 modulo 3, giving (1 + 3)
// / 2 = 2. With a count of 1 the remainder is 0 for any draw, so the pause is 0 seconds.
INSTANTIATE_TEST_SUITE_P(CountDrawSeconds, PreparationPause,
                         testing::Values(preparation_case{1, 12345, 0}, preparation_case{2, 7, 1},
                                         preparation_case{10, 0, 5}, preparation_case{10, 9, 9},
                                         preparation_case{10, 41, 5}, preparation_case{10, 1804289383, 6},
                                         preparation_case{3, 0, 1}, preparation_case{3, 41, 2},
                                         preparation_case{3, 1804289383, 2}));

// Has to be the first user of rand() in the process: an earlier rand() or srand() call, or a
// second run of this test in the same process, can change the value drawn. The other tests here
// pass fixed draws and leave the sequence alone.
TEST(PreparationPause, FollowsThePlatformsFirstUnseededValue) {
    // Unseeded, the Windows C runtime first gives 41, wasi-libc 0 and glibc 1804289383.
#if defined(_WIN32) || defined(__wasi__)
    double const expected = 5;
#else
    double const expected = 6;
#endif
    // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp,concurrency-mt-unsafe): the value tested
    run_result const r = run("10 n", [] { return std::rand(); });
    EXPECT_EQ(r.pauses, (std::vector<double>{expected, 2.0}));
}

}  // namespace
