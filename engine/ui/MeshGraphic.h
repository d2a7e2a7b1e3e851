#pragma once
// A graphic that builds its own triangle mesh (a radar chart). Subclasses fill the builder in
// OnPopulateMesh; it runs when the mesh is marked dirty (SetVerticesDirty), in the Layout stage
// or, at the latest, before the mesh is drawn or read. Vertex colours are drawn as given
// (opacity groups still fade them); `color` is for the subclass to use.
#include "ui/Graphic.h"
#include "ui/MeshBuilder.h"

#include <memory>

namespace engine {

class Texture;

class MeshGraphic : public Graphic {
public:
    /// Optional texture sampled with the vertices' uv (nullptr: plain colours).
    std::shared_ptr<Texture> texture;

    void SetVerticesDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    /// Rebuilds the mesh when dirty.
    void Rebuild();
    /// The current mesh (rebuilt first when dirty).
    const MeshBuilder& Mesh();

    void Draw(RenderContext& ctx) override;
    void OnEnable() override { SetVerticesDirty(); }

protected:
    /// Fill `mesh` (already cleared) in local coordinates.
    virtual void OnPopulateMesh(MeshBuilder& mesh) = 0;

private:
    MeshBuilder mesh_;
    bool dirty_ = true;
};

} // namespace engine
