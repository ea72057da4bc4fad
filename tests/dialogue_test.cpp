/*
 * Runs the dialogue on string streams with a pause that only records its length and a draw the
 * test supplies, so no test waits in real time. A case gives the typed input; run() feeds it
 * through run_dialogue and returns the output text, the pause lengths in order and the number of
 * draws, which are then compared with expected lists. Small helpers build those lists from blocks
 * of lines and pauses, taking the limits from dialogue_limits.hpp. A second table and a final test
 * cover how the draw sets the preparation pause.
 */
#include "dialogue.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue_limits.hpp"

namespace {

using installer::closing_pause;
using installer::invalid_allowed;
using installer::max_count;
using installer::word_limit;
using lines = std::vector<std::string>;
using pauses = std::vector<double>;

// The wording is written out again here, apart from the dialogue's own strings, so a changed line
// in the program fails until it is changed here too.
const std::string ask = "how many viruses do you want? (answer using digits)";
const std::string too_many = "But I don't have that many viruses :-(";
const std::string goodbye = "Have a nice day!";
const std::string installing = "installing first virus...";
const std::string step_done = "installation complete";
const std::string success = "Success!";
const std::string refusal = "only " + std::to_string(invalid_allowed) + " invalid inputs are allowed";
// One more invalid answer than the budget forgives.
const int refused_at = invalid_allowed + 1;

std::string preparing(int count) {
    return "preparing to install " + std::to_string(count) + " virus(es)...";
}
std::string confirm(int count) {
    return "Are you sure you want to install " + std::to_string(count) + " virus(es)? (yes or no)";
}
// Repeats the whole block in order: two times {a, b} gives a, b, a, b, and zero times gives an
// empty list.
lines times(int n, const lines& block) {
    lines out;
    for (int i = 0; i < n; ++i) {
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}
// Takes the left side by value, so appending leaves shared constants such as refused_count as they
// were. The left operand has to be spelled lines{...}, because a bare braced list cannot stand
// beside a plus sign.
lines operator+(lines a, const lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Ends the last line with a newline as well, since the dialogue finishes each line with std::endl.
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
// The pauses of an installation of `count`, each the value the one before returned
// (see run()), then the closing pause.
pauses installed(int count) {
    // For a count of 3 this gives 101, 102, 103 and then 2. The preparation pause is number one
    // and returns 101, which feeds the first step; what the last step returns is not asked for
    // again.
    pauses out;
    for (int i = 1; i <= count; ++i) {
        out.push_back(100.0 + i);
    }
    out.push_back(closing_pause);
    return out;
}
pauses operator+(pauses a, const pauses& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The pause lengths the dialogue asked for; each pause returns 100 plus its
// number, so a chained pause shows which one fed it.
struct run_result {
    std::string output;
    // In call order: the preparation pause if a count was accepted, one pause per installed virus,
    // then the closing pause.
    pauses asked;
    int draws = 0;
};

run_result run(const std::string& input, const installer::draw_fn& draw) {
    std::istringstream in(input);
    std::ostringstream out;
    run_result result;
    installer::run_dialogue(
        in, out,
        [&result](double seconds) {
            // Recorded before the return value is worked out, so the first pause returns 101 and
            // not 100.
            result.asked.push_back(seconds);
            return 100.0 + static_cast<double>(result.asked.size());
        },
        [&result, &draw] {
            ++result.draws;
            return draw();
        });
    result.output = out.str();
    return result;
}

// The lambda cannot convert to int, so this call goes to the overload above and not back to
// itself.
run_result run(const std::string& input, int drawn = 0) {
    return run(input, [drawn] { return drawn; });
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits.
struct dialogue_case {
    const char* name;
    std::string input;
    lines expected;
    pauses asked;  // the preparation pause follows from a draw of 0
};

// A failing case shows its name and input, long input cut short; the failed
// check above it shows the lines and pauses.
void PrintTo(const dialogue_case& c, std::ostream* os) {
    // The longest input in the table is 12 * 1023 = 12276 bytes, which would bury the failure
    // message.
    constexpr std::size_t shown = 60;
    *os << c.name << ", input " << testing::PrintToString(c.input.substr(0, shown));
    if (c.input.size() > shown) {
        *os << " and " << c.input.size() - shown << " bytes more";
    }
}

class Dialogue : public testing::TestWithParam<dialogue_case> {};

TEST_P(Dialogue, WritesTheLinesAndPausesOfItsPath) {
    const auto& c = GetParam();
    run_result const r = run(c.input);
    EXPECT_EQ(r.output, text(c.expected));
    // Exact comparison of doubles works because the lengths are small whole numbers. A refused
    // count leaves the closing pause alone in the list, so more than one entry means a count was
    // accepted.
    EXPECT_EQ(r.asked, c.asked);
    // One draw exactly when a valid count was given.
    EXPECT_EQ(r.draws, r.asked.size() > 1 ? 1 : 0);
}

// Eleven questions, not ten: the tenth invalid answer is still forgiven and the eleventh brings
// the refusal.
const auto refused_count = times(refused_at, {ask}) + lines{refusal};
const pauses closing = {closing_pause};
const std::string too_many_word = std::to_string(max_count + 1);
// The preparation pause of the largest count for a draw of 0: whole seconds, half the count.
constexpr int largest_preparation = max_count / 2;

// With a draw of 0 the preparation pause is half the count rounded down, so 5 gives 2. Ten "0"
// answers and then 2 leave no budget, so "maybe" is the eleventh invalid answer and the "y" after
// it is not read. When input ends, the last word answers again: a lone 11 is refused as too many
// each time, while a confirmation never read stays empty and counts as invalid. The cut word
// yields 1023 ones, which saturate to too many, and the remaining 2 is the next answer.
INSTANTIATE_TEST_SUITE_P(
    Paths, Dialogue,
    testing::Values(
        dialogue_case{"AcceptInstallsWithChainedPauses", "3\ny\n",
                      lines{ask, preparing(3), confirm(3), installing} + times(3, {step_done}) + lines{success},
                      pauses{1} + installed(3)},
        dialogue_case{"DeclineSaysGoodbye", "1\nn\n", {ask, preparing(1), confirm(1), goodbye}, pauses{0} + closing},
        dialogue_case{"TooManyThenInvalidConfirmation",
                      too_many_word + "\n4\nmaybe\nno\n",
                      {ask, too_many, ask, preparing(4), confirm(4), confirm(4), goodbye},
                      pauses{2} + closing},
        dialogue_case{"NonPositiveCountsAskAgain",
                      "0\n-4\nabc\n2\nnope\n",
                      {ask, ask, ask, ask, preparing(2), confirm(2), goodbye},
                      pauses{1} + closing},
        dialogue_case{
            "OnlyTheFirstLetterCounts", "2\nY\nYes\nmaybe\nyonder\n",
            lines{ask, preparing(2)} + times(4, {confirm(2)}) + lines{installing, step_done, step_done, success},
            pauses{1} + installed(2)},
        dialogue_case{"TheLargestCountInstalls", std::to_string(max_count) + "\ny\n",
                      lines{ask, preparing(max_count), confirm(max_count), installing} + times(max_count, {step_done}) +
                          lines{success},
                      pauses{largest_preparation} + installed(max_count)},
        dialogue_case{"InvalidCountsPastTheBudgetRefuse", words(refused_at, "abc"), refused_count, closing},
        dialogue_case{"NoInputRefusesAtTheCountQuestion", "", refused_count, closing},
        dialogue_case{"FailedReadsRepeatTheLastWord", too_many_word,
                      times(refused_at, {ask, too_many}) + lines{refusal}, closing},
        dialogue_case{"CountThenEndOfInputRefusesAtTheConfirmation", "5",
                      lines{ask, preparing(5)} + times(refused_at, {confirm(5)}) + lines{refusal}, pauses{2} + closing},
        dialogue_case{"BudgetIsSharedAfterAllOfItSpentOnCounts", words(invalid_allowed, "0") + "2\nmaybe\ny\n",
                      times(refused_at, {ask}) + lines{preparing(2), confirm(2), refusal}, pauses{1} + closing},
        dialogue_case{
            "LastTryOfTheSharedBudgetCanAccept", words(invalid_allowed, "0") + "2\ny\n",
            times(refused_at, {ask}) + lines{preparing(2), confirm(2), installing, step_done, step_done, success},
            pauses{1} + installed(2)},
        dialogue_case{"InvalidConfirmationsAfterInvalidCountsRefuseAtTheBudget",
                      words(3, "x") + "5\n" + words(refused_at - 3, "x"),
                      times(4, {ask}) + lines{preparing(5)} + times(refused_at - 3, {confirm(5)}) + lines{refusal},
                      pauses{2} + closing},
        dialogue_case{"InvalidConfirmationsAfterInvalidCountsThenAcceptWithinTheBudget",
                      words(3, "x") + "5\n" + words(invalid_allowed - 3, "x") + "y\n",
                      times(4, {ask}) + lines{preparing(5)} + times(refused_at - 3, {confirm(5)}) + lines{installing} +
                          times(5, {step_done}) + lines{success},
                      pauses{2} + installed(5)},
        dialogue_case{"WordsAreTakenOneAtATime", "  \t 3abc yes",
                      lines{ask, preparing(3), confirm(3), installing} + times(3, {step_done}) + lines{success},
                      pauses{1} + installed(3)},
        dialogue_case{
            "NumbersShowTheValueNotTheWord", "+07\nn", {ask, preparing(7), confirm(7), goodbye}, pauses{3} + closing},
        dialogue_case{"CountsBeyondThirtyTwoBitsSaturate",
                      "4294967297\n-99999999999\n3\nn\n",
                      {ask, too_many, ask, ask, preparing(3), confirm(3), goodbye},
                      pauses{1} + closing},
        dialogue_case{"LongWordsAreCutAndTheRestReadNext",
                      std::string(static_cast<std::size_t>(word_limit), '1') + "2\nn\n",
                      {ask, too_many, ask, preparing(2), confirm(2), goodbye},
                      pauses{1} + closing},
        dialogue_case{"EndlessWordOfDigitsRefuses",
                      std::string(static_cast<std::size_t>((refused_at + 1) * word_limit), '7'),
                      times(refused_at, {ask, too_many}) + lines{refusal}, closing}),
    [](const testing::TestParamInfo<dialogue_case>& param) { return std::string(param.param.name); });

struct preparation_case {
    int count;
    int drawn;
    double seconds;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// preparation_case.
void PrintTo(const preparation_case& c, std::ostream* os) {
    *os << "count " << c.count << ", drawn " << c.drawn << ": " << c.seconds << " s";
}

// The instantiation's prefix makes these tests a suite of their own, so the plain TEST at the end
// can use the same suite name without a clash of fixtures.
class PreparationPause : public testing::TestWithParam<preparation_case> {};

// The pause lasts (draw mod count + count) / 2 whole seconds: from half the count to one less.
TEST_P(PreparationPause, FollowsTheDraw) {
    const auto& c = GetParam();
    // Declining ends the dialogue right after the preparation, leaving exactly that pause and the
    // closing one. The count must lie from 1 to max_count, or it would be asked again.
    run_result const r = run(std::to_string(c.count) + " n", c.drawn);
    // Stops the test here on a wrong size, before the list is indexed.
    ASSERT_EQ(r.asked.size(), 2U);
    EXPECT_EQ(r.asked[0], c.seconds);
}

// For count 10 and draw 41, 41 mod 10 is 1 and (1 + 10) / 2 rounds down to 5; a draw of 9 gives 19
// / 2, so 9, the longest for that count.
INSTANTIATE_TEST_SUITE_P(CountDrawSeconds, PreparationPause,
                         testing::Values(preparation_case{1, 12345, 0}, preparation_case{2, 7, 1},
                                         preparation_case{10, 0, 5}, preparation_case{10, 9, 9},
                                         preparation_case{10, 41, 5}, preparation_case{10, 1804289383, 6},
                                         preparation_case{3, 0, 1}, preparation_case{3, 41, 2},
                                         preparation_case{3, 1804289383, 2}));

// The build gives the pause the platform's first value makes (tests/CMakeLists.txt).
TEST(PreparationPause, FollowsThePlatformsFirstUnseededValue) {
    // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp,concurrency-mt-unsafe): the value tested
    run_result const r = run("10 n", [] { return std::rand(); });
    // Holds only while this test makes the first std::rand call in the process; the other tests
    // pass fixed draws and leave the sequence untouched.
    EXPECT_EQ(r.asked, (pauses{PREPARATION_OF_TEN, closing_pause}));
}

}  // namespace
