#pragma once
// A texture drawn as it is, through a UV rectangle (0..1, origin at the texture's lower-left
// corner): an emoji out of an atlas, a downloaded picture. Without a texture it draws nothing.
//
// Scene file properties: "texture" (asset path; SVG is rasterised at its natural size),
// "uvRect" ([x, y, w, h]), "color", "raycastTarget".
#include "ui/Graphic.h"

#include <memory>

namespace engine {

class Texture;

/// A raw image's settings: its fields and what a clone copies.
struct RawImageDef {
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
    bool operator==(const RawImageDef&) const = default;
};

class RawImage : public Graphic, public RawImageDef {
    ENGINE_COMPONENT(RawImage)
public:
    void Draw(RenderContext& ctx) override;
    /// The texture's size times the uv rect's; {0,0} without a texture.
    Vec2 NaturalSize() const override;
    void Configure(const JsonValue& props) override;
    std::unique_ptr<Component> Clone() const override;
};

} // namespace engine
