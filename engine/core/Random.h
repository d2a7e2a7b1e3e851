#pragma once
// Seedable random numbers and random unique identifiers.
//
// Each user owns its Rng. A default-constructed Rng takes its seed from a process-wide seeder,
// which tests make deterministic with Rng::SeedDefaults. Uuid::NewText likewise has an injectable
// generator. Rng is not thread-safe; Uuid is.
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Rng {
public:
    /// Seeded from the process-wide seeder (random unless SeedDefaults was called).
    Rng();
    explicit Rng(std::uint64_t seed) : engine_(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))) {}

    void Seed(std::uint64_t seed) { engine_.seed(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))); }
    /// Integer in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    /// Float in [min, max]; min when max <= min.
    float Range(float min, float max);
    /// Float in [0, 1].
    float Value01();
    std::uint32_t NextU32() { return engine_(); }
    /// Fisher-Yates shuffle.
    template <class T> void Shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            std::size_t j = static_cast<std::size_t>(Range(0, static_cast<int>(i)));
            using std::swap;
            swap(items[i - 1], items[j]);
        }
    }

    /// Makes every later default-constructed Rng (and Uuid without a generator) deterministic.
    static void SeedDefaults(std::uint64_t seed);
    /// Back to seeds from the operating system.
    static void ResetDefaults();

private:
    std::mt19937 engine_;
};

namespace Uuid {
/// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case (random version 4).
std::string NewText();
/// Formats 16 random bytes as version-4 text (sets the version and variant bits).
std::string FromBytes(std::array<std::uint8_t, 16> bytes);
/// Replaces the generator (nullptr restores the default).
void SetGenerator(std::function<std::string()> generator);
} // namespace Uuid

} // namespace engine
