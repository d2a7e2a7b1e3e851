/*
 * Caches a subclass's mesh and refills it only when it is dirty, before drawing or reading.
 */
#include "ui/MeshGraphic.h"

#include "core/Log.h"
#include "core/Node.h"
#include "gfx/RenderContext.h"

namespace engine {

void MeshGraphic::Rebuild() {
    if (!dirty_) return;
    // Cleared before the callback, so SetVerticesDirty called inside OnPopulateMesh still requests
    // another rebuild.
    dirty_ = false;
    mesh_.Clear();
    if (!Guard("OnPopulateMesh", [&] { OnPopulateMesh(mesh_); })) mesh_.Clear();
}

const MeshBuilder& MeshGraphic::Mesh() {
    Rebuild();
    return mesh_;
}

void MeshGraphic::Draw(RenderContext& ctx) {
    Node* n = GetNode();
    if (!n) return;
    Rebuild();
    Color t = tint * Color{1, 1, 1, ctx.Alpha()};
    ctx.DrawMesh(ctx.LocalToViewport(*n), mesh_.vertices, mesh_.indices, texture.get(), t);
}

} // namespace engine
