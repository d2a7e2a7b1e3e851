#include "core/Random.h"

#include <cstdio>
#include <mutex>
#include <optional>

namespace engine {
namespace {

struct Seeder {
    std::mutex mutex;
    std::optional<std::mt19937_64> deterministic;
    std::function<std::string()> uuidGenerator;
};

Seeder& GetSeeder() {
    static Seeder s;
    return s;
}

std::uint64_t NextSeed() {
    Seeder& s = GetSeeder();
    std::lock_guard lock(s.mutex);
    if (s.deterministic) return (*s.deterministic)();
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

} // namespace

Rng::Rng() { Seed(NextSeed()); }

int Rng::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    std::uniform_int_distribution<int> d(min, maxExclusive - 1);
    return d(engine_);
}

float Rng::Range(float min, float max) {
    if (!(max > min)) return min;
    float t = Value01();
    float v = min + (max - min) * t;
    return v > max ? max : v;
}

float Rng::Value01() {
    // 24 random bits over [0, 1] inclusive.
    return static_cast<float>(engine_() >> 8) / static_cast<float>((1u << 24) - 1);
}

void Rng::SeedDefaults(std::uint64_t seed) {
    Seeder& s = GetSeeder();
    std::lock_guard lock(s.mutex);
    s.deterministic.emplace(seed);
}

void Rng::ResetDefaults() {
    Seeder& s = GetSeeder();
    std::lock_guard lock(s.mutex);
    s.deterministic.reset();
}

namespace Uuid {

std::string FromBytes(std::array<std::uint8_t, 16> b) {
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

std::string NewText() {
    std::function<std::string()> gen;
    {
        Seeder& s = GetSeeder();
        std::lock_guard lock(s.mutex);
        gen = s.uuidGenerator;
    }
    if (gen) return gen();
    std::mt19937_64 bits(NextSeed());
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t v = bits();
        for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return FromBytes(bytes);
}

void SetGenerator(std::function<std::string()> generator) {
    Seeder& s = GetSeeder();
    std::lock_guard lock(s.mutex);
    s.uuidGenerator = std::move(generator);
}

} // namespace Uuid
} // namespace engine
