#pragma once
// The running engine's colliders and the per-frame trigger-enter detection (Collisions stage).
// Main thread only.
#include "core/Math.h"

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace engine {

class Collider2D;
class Engine;

class CollisionWorld {
public:
    explicit CollisionWorld(Engine& engine);

    /// The running engine's world (made on first use); nullptr without an engine.
    static std::shared_ptr<CollisionWorld> Shared();

    void Register(Collider2D* collider);
    void Unregister(Collider2D* collider);

    /// Finds overlap starts and delivers OnTriggerEnter (the Collisions stage calls it).
    void Step();
    /// The topmost-registered active collider containing the world point, or nullptr.
    Collider2D* OverlapPoint(Vec2 world) const;

private:
    bool IsRegistered(const Collider2D* c, std::uint64_t serial) const;
    std::vector<Collider2D*> colliders_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> touching_;
};

} // namespace engine
