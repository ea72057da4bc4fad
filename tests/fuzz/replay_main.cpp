// Runs the fuzz target once on each file given, or on each file of a folder
// given, so that its checks run with the tests where libFuzzer is missing.
// Usage: dialogue_replay FILE_OR_FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A folder's files in name order, so a failure comes at the same input every time.
std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& given) {
    if (!std::filesystem::is_directory(given)) {
        return {given};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(given)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::ranges::sort(files);
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    std::span<char*> const args(argv, static_cast<std::size_t>(argc));
    if (args.size() < 2) {
        std::cerr << "usage: dialogue_replay FILE_OR_FOLDER...\n";
        return 2;
    }
    std::size_t replayed = 0;
    for (const char* given : args.subspan(1)) {
        for (const auto& path : inputs_of(given)) {
            // Binary, so the Windows C runtime neither ends a file at a Ctrl-Z nor drops its CRs.
            std::ifstream file(path, std::ios::binary);
            if (!file) {
                std::cerr << "cannot open " << path.string() << '\n';
                return 1;
            }
            std::string const bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            // Named first: a broken check aborts the process with the input's name above it.
            std::cout << path.string() << std::endl;
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes, as libFuzzer hands them over
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    // An empty or misnamed folder must not pass as a clean run.
    if (replayed == 0) {
        std::cerr << "no inputs found\n";
        return 1;
    }
    std::cout << replayed << " inputs replayed\n";
    return 0;
}
