#include <chrono>
#include <cstdlib>
#ifndef __wasi__  // WASI has no signals: a write to a gone reader just fails
#include <csignal>
#endif
#include <iostream>

#include "delay.hpp"
#include "dialogue.hpp"
#include "elapsed_clock.hpp"

int main() {
#ifdef SIGPIPE
    // A reader that goes away makes a write fail, not end the run: it still exits 0.
    std::signal(SIGPIPE, SIG_IGN);  // NOLINT(cert-err33-c): if it fails, a gone reader just ends the run
#endif

    // The standard streams get buffers of their own instead of passing every piece
    // to C stdio, so each line leaves in one write when it is flushed. The Windows
    // C runtime leaves a console stream unbuffered and would write it piecemeal.
    std::ios::sync_with_stdio(false);

    // Pauses follow elapsed time from here, not processor time.
    auto const start = std::chrono::steady_clock::now();
    installer::clock_reader const clock = [start] { return installer::elapsed_milliseconds(start); };

    installer::run_dialogue(
        std::cin, std::cout, [&clock](double seconds) { return installer::wait(seconds, clock); },
        // Never seeded: every run draws the platform's first value. The program has one thread.
        [] { return std::rand(); });  // NOLINT(cert-msc30-c,cert-msc50-cpp,concurrency-mt-unsafe): unseeded on purpose
    return 0;
}
