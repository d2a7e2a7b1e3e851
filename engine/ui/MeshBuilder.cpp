/*
 * Appends vertices to a list and returns each one's index for use in triangles, converting float
 * colours to bytes on the way.
 */
#include "ui/MeshBuilder.h"

#include <cfenv>
#include <cmath>

namespace engine {

std::uint8_t MeshBuilder::ToByte(float channel) {
    // Limiting first keeps the cast within a byte; 0.5 becomes 127.5, then 128.
    float v = Clamp01(channel) * 255.f;
    // nearbyint rounds half to even in the default rounding mode.
    return std::uint8_t(std::nearbyint(v));
}

int MeshBuilder::AddVertex(Vec3 position, Color color, Vec2 uv) {
    MeshVertex v;
    v.position = position;
    v.r = ToByte(color.r);
    v.g = ToByte(color.g);
    v.b = ToByte(color.b);
    v.a = ToByte(color.a);
    v.uv = uv;
    return AddVertex(v);
}

int MeshBuilder::AddVertex(const MeshVertex& v) {
    vertices.push_back(v);
    return int(vertices.size()) - 1;
}

} // namespace engine
