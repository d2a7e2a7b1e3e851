#pragma once
// The vertex and triangle lists a MeshGraphic fills. Positions are in the node's local space
// (pivot-relative, y up, canvas units); colours are 8-bit RGBA.
#include "gfx/RenderContext.h"

#include <vector>

namespace engine {

class MeshBuilder {
public:
    void Clear() {
        vertices.clear();
        indices.clear();
    }
    /// Appends a vertex; returns its index.
    int AddVertex(Vec3 position, Color color, Vec2 uv = {0, 0});
    int AddVertex(const MeshVertex& v);
    void AddTriangle(int a, int b, int c) { indices.insert(indices.end(), {a, b, c}); }
    int VertexCount() const { return int(vertices.size()); }
    int TriangleCount() const { return int(indices.size() / 3); }

    /// Float colour to 8 bits: each channel limited to 0..1, times 255, rounded half to even.
    static std::uint8_t ToByte(float channel);

    std::vector<MeshVertex> vertices;
    std::vector<int> indices;
};

} // namespace engine
