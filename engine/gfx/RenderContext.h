#pragma once
// What a Graphic draws with: the renderer, the alpha of its opacity groups, and helpers that
// map the node's local space (pivot-relative, y up, canvas units) to viewport pixels (y down).
// Valid only during a Draw call.
#include "core/Math.h"
#include "core/Affine2.h"
#include "gfx/TextLayout.h"
#include "gfx/Sprite.h"

#include <cstdint>
#include <vector>

namespace engine {

class Font;
class Node;
class Renderer;
class Texture;

/// A mesh vertex: local position (z ignored when drawing), 8-bit colour, texture coordinate
/// (0..1, v from the top).
struct MeshVertex {
    Vec3 position;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    Vec2 uv{0, 0};
};

class RenderContext {
public:
    RenderContext(Renderer& renderer, int viewportHeight);

    Renderer& GetRenderer() { return renderer_; }
    /// Alpha of the enclosing opacity groups for the graphic being drawn.
    float Alpha() const { return alpha_; }
    void SetAlpha(float alpha) { alpha_ = alpha; }

    /// The map from `node`'s local space to viewport pixels.
    Affine2 LocalToViewport(const Node& node) const;
    /// Maps world (screen) coordinates to viewport pixels.
    Vec2 WorldToViewport(Vec2 world) const { return {world.x, float(viewportHeight_) - world.y}; }

    /// A solid quad over `local`.
    void FillRect(const Affine2& m, Rect local, Color color);
    /// `src` (texture pixels, top-left origin) of `texture` stretched over `local`.
    void DrawTexture(const Affine2& m, Rect local, const Texture& texture, float sx, float sy, float sw, float sh,
                     Color color);
    /// A sprite region over `local`; with non-zero `border` (sprite pixels) as a 9-slice whose
    /// corners keep `cornerScale` local units per sprite pixel.
    void DrawRegion(const Affine2& m, Rect local, const SpriteRegion& region, Color color, SpriteBorder border = {},
                    float cornerScale = 1.f);
    /// A rounded rectangle over `local` (radius clamped to half the shorter side); with
    /// `outline` > 0 only a ring of that width. Anti-aliased corners; units are local.
    void DrawRoundedRect(const Affine2& m, Rect local, float radius, float outline, Color color);
    /// Triangles in local space; vertex colours are multiplied by `tint`.
    void DrawMesh(const Affine2& m, const std::vector<MeshVertex>& vertices, const std::vector<int>& indices,
                  const Texture* texture, Color tint);
    /// Laid-out text; glyphs without a colour tag use `color`.
    void DrawText(const Affine2& m, const TextLayoutResult& layout, Font& font, Color color);

private:
    Renderer& renderer_;
    int viewportHeight_;
    float alpha_ = 1.f;
};

} // namespace engine
