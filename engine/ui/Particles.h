#pragma once
// A simple particle emitter drawn among the UI in tree order (a puff of smoke, sparkles).
// Particles live in the node's local space: they are spawned at the pivot (within `spawnRadius`),
// move with a random velocity from the ranges plus gravity, grow from startSize to endSize and
// fade from startColor to endColor (alpha included) over a random lifetime. Simulated in Update
// with the game clock; seeded, so runs repeat exactly.
//
// Scene file properties: "sprite" (asset path; none = soft round dots), "rate" (per second),
// "burst" (spawned at start), "duration" (seconds of emission; <= 0: forever), "loop",
// "lifetime" ([min, max]), "velocityMin"/"velocityMax" ([x, y] canvas units per second),
// "gravity" ([x, y]), "startSize"/"endSize", "startColor"/"endColor", "spawnRadius",
// "maxParticles", "seed", "playOnStart".
#include "ui/Graphic.h"

#include <memory>
#include <random>
#include <vector>

namespace engine {

class Sprite;

class Particles : public Graphic {
    ENGINE_COMPONENT(Particles)
public:
    Particles();

    std::shared_ptr<Sprite> sprite;
    float rate = 10;
    int burst = 0;
    float duration = 0;
    bool loop = true;
    Vec2 lifetime{1, 1};
    Vec2 velocityMin{-50, 50}, velocityMax{50, 150};
    Vec2 gravity{0, 0};
    float startSize = 40, endSize = 40;
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    float spawnRadius = 0;
    int maxParticles = 200;
    unsigned seed = 1;
    bool playOnStart = true;

    struct Particle {
        Vec2 position, velocity;
        float age = 0, lifetime = 1;
    };

    /// Starts emitting (again): clears live particles, spawns the burst.
    void Play();
    /// Stops emitting; live particles finish their lives.
    void Stop();
    bool IsEmitting() const { return emitting_; }
    /// Advances the simulation by `seconds` (Update does this with the frame delta).
    void Simulate(float seconds);
    const std::vector<Particle>& Live() const { return particles_; }

    void OnStart() override;
    void Update() override;
    void Draw(RenderContext& ctx) override;
    void Configure(const JsonValue& props) override;

private:
    void Spawn(int count);
    std::vector<Particle> particles_;
    std::mt19937 rng_;
    bool emitting_ = false;
    float emitTime_ = 0, carry_ = 0;
};

} // namespace engine
