#include "dialogue.hpp"

#include <cstdint>
#include <iomanip>
#include <string>

#include "dialogue_limits.hpp"
#include "parse_count.hpp"

namespace installer {
namespace {

// A failed read leaves the word as it was. The stream stays failed, so every
// later read fails too and the leftover word answers the remaining questions.
void read_word(std::istream& in, std::string& word) {
    std::string next;
    if (in >> std::setw(word_limit) >> next) {
        word = std::move(next);
    }
}

void refuse(std::ostream& out) {
    out << "only " << invalid_allowed << " invalid inputs are allowed" << std::endl;
}

// Everything up to the closing pause. Both questions count their invalid
// answers together, and one more than the budget ends the dialogue.
void converse(std::istream& in, std::ostream& out, const pause_fn& pause, const draw_fn& draw) {
    std::int32_t count = -1;
    std::int32_t invalid = 0;
    std::string count_word;
    std::string confirm_word;

    while (count <= 0 && invalid <= invalid_allowed) {
        out << "how many viruses do you want? (answer using digits)" << std::endl;
        read_word(in, count_word);
        count = parse_count(count_word);
        if (count > max_count) {
            out << "But I don't have that many viruses :-(" << std::endl;
            count = -1;
        }
        if (count <= 0) {
            ++invalid;
        }
    }
    if (invalid > invalid_allowed) {
        refuse(out);
        return;
    }

    out << "preparing to install " << count << " virus(es)..." << std::endl;
    // Whole seconds, from half the count (rounded down) to one less than it.
    std::int32_t const preparation = (draw() % count + count) / 2;
    double delay = pause(preparation);

    while (invalid <= invalid_allowed) {
        out << "Are you sure you want to install " << count << " virus(es)? (yes or no)" << std::endl;
        read_word(in, confirm_word);
        if (confirm_word.starts_with('y') || confirm_word.starts_with('n')) {
            break;
        }
        ++invalid;
    }

    if (confirm_word.starts_with('n')) {
        out << "Have a nice day!" << std::endl;
    } else if (confirm_word.starts_with('y')) {
        out << "installing first virus..." << std::endl;
        for (std::int32_t step = 1; step <= count; ++step) {
            // Each pause lasts what the one before it returned.
            delay = pause(delay);
            out << "installation complete" << std::endl;
        }
        out << "Success!" << std::endl;
    } else {
        refuse(out);
    }
}

}  // namespace

void run_dialogue(std::istream& in, std::ostream& out, const pause_fn& pause, const draw_fn& draw) {
    converse(in, out, pause, draw);
    pause(closing_pause);
}

}  // namespace installer
