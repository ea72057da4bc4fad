// Pace benchmark, run by hand: how often the pause reads its clock, how close
// pauses come to their length, and how soon the real executable shows its first
// line (and how much memory it takes) next to a trivial C++ program.
// Usage: pace_bench VIRUS_INSTALLER TRIVIAL_PROGRAM
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "delay.hpp"
#include "elapsed_clock.hpp"

namespace {

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point t) {
    return std::chrono::duration<double>(steady::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void clock_reads() {
    auto const start = steady::now();
    std::vector<double> per_ms;
    for (int i = 0; i < 3; ++i) {
        std::int64_t reads = 0;
        installer::wait(1.0, [&] {
            ++reads;
            return installer::elapsed_milliseconds(start);
        });
        per_ms.push_back(static_cast<double>(reads) / 1000.0);
    }
    std::printf("clock reads per millisecond in a pause: %.0f (median of 3 one-second pauses)\n", median(per_ms));
}

void pause_error() {
    auto const start = steady::now();
    installer::clock_reader const clock = [start] { return installer::elapsed_milliseconds(start); };
    struct length {
        double seconds;
        int runs;
    };
    std::printf("pause error against steady_clock (measured minus asked), in ms:\n");
    for (auto [seconds, runs] :
         {length{0.001, 200}, length{0.01, 50}, length{0.1, 20}, length{0.5, 6}, length{1.0, 4}, length{2.0, 3}}) {
        std::vector<double> errors;
        for (int i = 0; i < runs; ++i) {
            // Start at a different point of the clock's millisecond each time, as
            // the program's pauses do after their reads and writes.
            std::this_thread::sleep_for(std::chrono::microseconds(i * 373 % 1000));
            auto const before = steady::now();
            installer::wait(seconds, clock);
            errors.push_back((seconds_since(before) - seconds) * 1000.0);
        }
        auto const worst = *std::max_element(errors.begin(), errors.end(),
                                             [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        std::printf("  %6.3f s x %3d: median %+.3f, worst %+.3f\n", seconds, runs, median(errors), worst);
    }
}

struct launch {
    double first_byte_ms;
    long peak_kib;
};

// Starts `program` with `input` on standard input, times the first byte of its
// output, then lets it run to its end or kills it there.
launch run(const char* program, const char* input, bool to_the_end) {
    int out[2];
    int in[2];
    if (pipe(out) != 0 || pipe(in) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* const argv[] = {const_cast<char*>(program), nullptr};

    auto const started = steady::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
        std::perror(program);
        std::exit(1);
    }
    close(in[0]);
    close(out[1]);
    ssize_t const written = write(in[1], input, std::char_traits<char>::length(input));
    (void)written;
    close(in[1]);
    char byte = 0;
    ssize_t const got = read(out[0], &byte, 1);
    double const first_byte_ms = seconds_since(started) * 1000.0;
    if (got != 1) {
        std::fprintf(stderr, "%s wrote nothing\n", program);
        std::exit(1);
    }
    if (!to_the_end) {
        kill(pid, SIGKILL);
    }
    char sink[4096];
    while (read(out[0], sink, sizeof sink) > 0) {
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    return {first_byte_ms, usage.ru_maxrss};
}

void first_line(const char* installer_path, const char* trivial_path) {
    constexpr int runs = 200;
    std::vector<double> installer_ms;
    std::vector<double> trivial_ms;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine
        installer_ms.push_back(run(installer_path, "", false).first_byte_ms);
        trivial_ms.push_back(run(trivial_path, "", false).first_byte_ms);
    }
    std::printf("time to the first line, median of %d starts: virus-installer %.3f ms, trivial program %.3f ms\n", runs,
                median(installer_ms), median(trivial_ms));

    long const installer_kib = run(installer_path, "1 n\n", true).peak_kib;
    long const trivial_kib = run(trivial_path, "", true).peak_kib;
    std::printf("peak resident memory of a whole run: virus-installer %ld KiB, trivial program %ld KiB\n",
                installer_kib, trivial_kib);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VIRUS_INSTALLER TRIVIAL_PROGRAM\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    clock_reads();
    pause_error();
    first_line(argv[1], argv[2]);
    return 0;
}
