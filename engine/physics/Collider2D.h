#pragma once
// Base of 2D collision shapes on UI nodes, in world (screen) units. Every frame's Collisions stage
// finds the pairs of active, enabled colliders that overlap; for a pair that did not overlap in
// the previous frame it calls OnTriggerEnter(other) on every component of both nodes (once per
// overlap start; a collider switched off and on again can enter again). Colliders on the same
// node never pair.
#include "core/Component.h"

#include <cstdint>
#include <memory>

namespace engine {

class CollisionWorld;

class Collider2D : public Component {
public:
    /// Kept for scene files; every overlapping pair reports (there is no physical response).
    bool isTrigger = true;

    Collider2D();
    ~Collider2D() override;

    /// Axis-aligned world box of the shape.
    virtual Rect WorldBounds() const = 0;
    /// Whether the world point lies in the shape (edges included).
    virtual bool OverlapPoint(Vec2 world) const { return WorldBounds().Contains(world); }
    bool Overlaps(const Collider2D& other) const { return WorldBounds().Overlaps(other.WorldBounds()); }

    /// Never reused within a process.
    std::uint64_t Serial() const { return serial_; }

    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::uint64_t serial_;
    std::weak_ptr<CollisionWorld> world_;
};

} // namespace engine
