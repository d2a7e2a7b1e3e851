#pragma once
// A box collider: `size` and `offset` (of the box centre from the node's pivot) in the node's
// local units; the world box follows the node and its parents (position and scale).
// A size of zero on an axis means "the node's rect size" on that axis.
// Scene props: "offset" [x, y], "size" [w, h], "isTrigger".
#include "physics/Collider2D.h"

namespace engine {

class BoxCollider2D : public Collider2D {
    ENGINE_COMPONENT(BoxCollider2D)
public:
    Vec2 offset{0, 0};
    Vec2 size{0, 0};

    /// The local size in use (rect size for zero axes).
    Vec2 EffectiveSize() const;
    Rect WorldBounds() const override;
    void Configure(const JsonValue& props) override;
};

} // namespace engine
