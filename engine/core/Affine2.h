#pragma once
// A 2D affine map: p -> origin + ex * p.x + ey * p.y. The node tree resolves world transforms
// with it and the renderer maps local units to target pixels with it.
#include "core/Math.h"

#include <cmath>

namespace engine {

struct Affine2 {
    Vec2 origin{0, 0};
    Vec2 ex{1, 0};
    Vec2 ey{0, 1};

    Vec2 Apply(Vec2 p) const { return origin + ex * p.x + ey * p.y; }
    /// This map after `inner`: (*this * inner).Apply(p) == Apply(inner.Apply(p)).
    Affine2 operator*(const Affine2& inner) const {
        return {Apply(inner.origin), ex * inner.ex.x + ey * inner.ex.y, ex * inner.ey.x + ey * inner.ey.y};
    }
    /// The inverse map; identity when this one is singular.
    Affine2 Inverse() const {
        float det = ex.x * ey.y - ex.y * ey.x;
        if (std::fabs(det) < 1e-12f) return {};
        Vec2 ix{ey.y / det, -ex.y / det}, iy{-ey.x / det, ex.x / det};
        return {Vec2{0, 0} - (ix * origin.x + iy * origin.y), ix, iy};
    }
    static Affine2 Scale(float sx, float sy) { return {{0, 0}, {sx, 0}, {0, sy}}; }
    /// Translation, rotation (degrees, counter-clockwise) and scale, applied scale first.
    static Affine2 Trs(Vec2 t, float degrees, Vec2 s) {
        if (degrees == 0) return {t, {s.x, 0}, {0, s.y}}; // the common case: no trigonometry
        float r = degrees * 3.14159265358979f / 180.f;
        float cs = std::cos(r), sn = std::sin(r);
        return {t, {cs * s.x, sn * s.x}, {-sn * s.y, cs * s.y}};
    }

    /// No rotation or shear: x maps to x and y to y (either may be mirrored).
    bool IsAxisAligned() const { return std::fabs(ex.y) < 1e-4f && std::fabs(ey.x) < 1e-4f; }
    /// Target pixels per local unit along x and y.
    float ScaleX() const { return ex.Length(); }
    float ScaleY() const { return ey.Length(); }
};

} // namespace engine
