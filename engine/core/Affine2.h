#pragma once
// A 2D affine map: p -> origin + ex * p.x + ey * p.y.
#include "core/Math.h"

#include <cmath>

namespace engine {

struct Affine2 {
    Vec2 origin{0, 0};
    Vec2 ex{1, 0};
    Vec2 ey{0, 1};

    Vec2 Apply(Vec2 p) const { return origin + ex * p.x + ey * p.y; }
    /// No rotation or shear: x maps to x and y to y (either may be mirrored).
    bool IsAxisAligned() const { return std::fabs(ex.y) < 1e-4f && std::fabs(ey.x) < 1e-4f; }
    /// Target pixels per local unit along x and y.
    float ScaleX() const { return ex.Length(); }
    float ScaleY() const { return ey.Length(); }
};

} // namespace engine
