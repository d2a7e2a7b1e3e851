/*
 * Turns a box given in a node's local units into an axis-aligned world rectangle.
 */
#include "physics/BoxCollider2D.h"

#include "core/JsonColor.h"

#include <cmath>

namespace engine {

Vec2 BoxCollider2D::EffectiveSize() const {
    Vec2 s = size;
    if (Node* n = GetNode()) {
        Vec2 rect = n->RectSize();
        if (s.x == 0) s.x = rect.x;
        if (s.y == 0) s.y = rect.y;
    }
    return s;
}

Rect BoxCollider2D::WorldBounds() const {
    Node* n = GetNode();
    if (!n) return {};
    Vec2 centre = n->LocalToWorld(offset);
    Vec3 scale = n->WorldScale();
    Vec2 s = EffectiveSize();
    // A mirrored node has a negative scale, and fabs keeps the extent positive: size 10 at scale
    // -2 gives width 20, so a centre at 50 puts the left edge at 40.
    float w = std::fabs(s.x * scale.x), h = std::fabs(s.y * scale.y);
    return {centre.x - w / 2, centre.y - h / 2, w, h};
}

void BoxCollider2D::Configure(const JsonValue& props) {
    Collider2D::Configure(props);
    offset = JsonVec2(props, "offset", offset);
    size = JsonVec2(props, "size", size);
}

ENGINE_REGISTER_COMPONENT(BoxCollider2D)

} // namespace engine
