// Drives the dialogue with arbitrary bytes as standard input and checks every
// line it writes against the answers those bytes hold: only the dialogue's own
// lines, in an order it allows, with the refusal exactly at the first invalid
// answer past the budget over both questions, and pauses that chain.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.hpp"
#include "dialogue_limits.hpp"

namespace {

using installer::closing_pause;
using installer::max_count;

constexpr auto word_limit = static_cast<std::size_t>(installer::word_limit);
constexpr int refused_at = installer::invalid_allowed + 1;  // the invalid answer that ends the dialogue
// The most questions a dialogue asks: one per invalid answer up to the refusal, and a valid count's.
constexpr int most_questions = refused_at + 1;

void require(bool ok, const char* what) {
    if (!ok) {
        std::cerr << "broken: " << what << std::endl;
        std::abort();
    }
}

// The answers as word extraction sees them, split independently of the
// program: white space of the C locale separates, long words come in pieces.
std::vector<std::string> answer_words(std::string_view input) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    };
    for (char c : input) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            flush();
            continue;
        }
        word += c;
        if (word.size() == word_limit) {
            flush();
        }
    }
    flush();
    return words;
}

// What atoi gives, kept in range: a different route to the count than the program's.
long long count_of(const std::string& word) {
    long long const value = std::strtoll(word.c_str(), nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value;
}

struct transcript {
    std::vector<std::string> lines;
    std::size_t next = 0;

    const std::string& take() {
        require(next < lines.size(), "the dialogue stopped early");
        return lines[next++];
    }
    void expect(const std::string& line, const char* what) { require(take() == line, what); }
    void expect_end() const { require(next == lines.size(), "lines after the last one"); }
};

}  // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): the oracle walks the dialogue in order
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands the input over as bytes
    std::string const input(reinterpret_cast<const char*>(data), size);
    int const drawn = static_cast<int>(size * 7919 % 32768);

    std::istringstream in(input);
    std::ostringstream out;
    std::vector<double> asked;
    std::vector<double> returned;
    int draws = 0;
    installer::run_dialogue(
        in, out,
        [&](double seconds) {
            asked.push_back(seconds);
            returned.push_back(0.5 + static_cast<double>(asked.size()));
            return returned.back();
        },
        [&] {
            ++draws;
            return drawn;
        });

    std::string const text = out.str();
    require(text.empty() || text.back() == '\n', "a line without its end");
    transcript t;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            t.lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }

    // A failed read leaves the last word, and nothing before the first one.
    std::vector<std::string> const words = answer_words(input);
    std::size_t answered = 0;
    auto answer = [&]() -> std::string {
        std::size_t const i = answered++;
        if (i < words.size()) {
            return words[i];
        }
        return words.empty() ? std::string() : words.back();
    };

    int invalid = 0;
    int questions = 0;
    std::string const refusal = "only " + std::to_string(installer::invalid_allowed) + " invalid inputs are allowed";
    auto refused = [&] {
        t.expect(refusal, "the refusal after the invalid answer past the budget");
        t.expect_end();
        require(questions <= most_questions, "more questions than the budget allows");
    };

    long long count = 0;
    for (;;) {
        t.expect("how many viruses do you want? (answer using digits)", "the count question");
        ++questions;
        long long const value = count_of(answer());
        if (value > max_count) {
            t.expect("But I don't have that many viruses :-(", "the too-many line");
        }
        if (value >= 1 && value <= max_count) {
            count = value;
            break;
        }
        if (++invalid == refused_at) {
            refused();
            require(draws == 0 && asked == std::vector<double>{closing_pause},
                    "a refused count draws nothing and closes");
            return 0;
        }
    }

    std::string const n = std::to_string(count);
    t.expect("preparing to install " + n + " virus(es)...", "the preparing line");
    require(draws == 1, "one draw for a valid count");
    // Whole seconds, as the dialogue computes them.
    long long const preparation = (drawn % count + count) / 2;
    require(!asked.empty() && asked[0] == static_cast<double>(preparation), "the preparation pause");

    std::string word;
    for (;;) {
        t.expect("Are you sure you want to install " + n + " virus(es)? (yes or no)", "the confirmation question");
        ++questions;
        word = answer();
        if (!word.empty() && (word[0] == 'y' || word[0] == 'n')) {
            break;
        }
        if (++invalid == refused_at) {
            refused();
            require(asked.size() == 2 && asked[1] == closing_pause, "a refused confirmation closes");
            return 0;
        }
    }
    require(questions <= most_questions, "more questions than the budget allows");

    if (word[0] == 'n') {
        t.expect("Have a nice day!", "the goodbye line");
        t.expect_end();
        require(asked.size() == 2 && asked[1] == closing_pause, "goodbye closes");
        return 0;
    }
    t.expect("installing first virus...", "the installing line");
    require(asked.size() == static_cast<std::size_t>(count) + 2 && asked.back() == closing_pause,
            "a pause per virus between the preparation and the closing pause");
    for (long long step = 1; step <= count; ++step) {
        t.expect("installation complete", "a step line per virus");
        require(asked[static_cast<std::size_t>(step)] == returned[static_cast<std::size_t>(step) - 1],
                "each installation pause lasts what the one before returned");
    }
    t.expect("Success!", "the success line");
    t.expect_end();
    return 0;
}
