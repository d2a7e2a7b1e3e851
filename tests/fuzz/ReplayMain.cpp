// Runs a fuzz harness without libFuzzer: every file of the given folders (the seed corpus), then
// random mutations of those seeds for a few seconds. The normal test run uses it, so every
// harness builds and runs with the usual compiler.
//
//   fuzz_NAME [--seconds S] FOLDER...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> Mutate(std::vector<uint8_t> input, std::mt19937& random) {
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < steps; ++i) {
        const size_t at = input.empty() ? 0 : random() % input.size();
        switch (random() % 5) {
            case 0: // flip a byte
                if (!input.empty()) input[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1: // insert a byte, often a structural one
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<uint8_t>("{}[]<>\",:\\/%0"[random() % 14]));
                break;
            case 2: // drop a stretch
                if (!input.empty())
                    input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                                input.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(input.size(), at + 1 + random() % 8)));
                break;
            case 3: { // repeat a stretch (nesting, long texts)
                const size_t length = std::min<size_t>(input.size() - std::min(at, input.size()), 1 + random() % 16);
                std::vector<uint8_t> piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                                           input.begin() + static_cast<std::ptrdiff_t>(at + length));
                for (int r = static_cast<int>(random() % 64); r > 0 && input.size() < (1u << 20); --r) {
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
                }
                break;
            }
            default: // a random byte anywhere
                if (!input.empty()) input[at] = static_cast<uint8_t>(random());
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 2;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    if (seeds.empty()) seeds.emplace_back();
    for (const auto& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    std::mt19937 random(12345);
    long runs = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<uint8_t> input = Mutate(seeds[random() % seeds.size()], random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("%zu seeds and %ld mutations ran\n", seeds.size(), runs);
    return 0;
}
