#pragma once
// A picture: a sprite tinted by the colour, or a plain (optionally rounded) rectangle when it
// has no sprite. Raycast target by default.
//
// Scene file properties: "sprite" (asset path), "color", "raycastTarget", "preserveAspect",
// "imageType" ("simple" | "sliced"), "border" ([left, bottom, right, top] in sprite pixels, for
// sliced), "cornerRadius" (canvas units; rounds a sprite-less rectangle, radius clamped to half
// the shorter side), "outlineWidth" and "outlineColor" (a ring drawn over the fill).
#include "ui/Graphic.h"
#include "gfx/Sprite.h"

#include <memory>

namespace engine {

/// An image's settings: its fields and what a clone copies.
struct ImageDef {
    enum class Type { Simple, Sliced };

    std::shared_ptr<Sprite> sprite;
    bool preserveAspect = false;
    Type type = Type::Simple;
    /// 9-slice borders in sprite pixels; zero uses the sprite's own.
    SpriteBorder border;
    float cornerRadius = 0;
    float outlineWidth = 0;
    Color outlineColor = Color::White();
    bool operator==(const ImageDef&) const = default;
};

class Image : public Graphic, public ImageDef {
    ENGINE_COMPONENT(Image)
public:
    void Draw(RenderContext& ctx) override;
    /// The sprite's natural size; {0,0} without a sprite.
    Vec2 NaturalSize() const override;
    void Configure(const JsonValue& props) override;
    std::unique_ptr<Component> Clone() const override;

protected:
    /// Copies this image's settings into `copy`: the clones of images of derived kinds start
    /// here, so a new setting reaches them too.
    void CopySettingsTo(Image& copy) const;

private:
    // Vector sprites are rasterised at the exact on-screen size once it has held still for a
    // few frames; while it changes (a scale animation) size buckets avoid a raster per frame.
    Vec2 lastPixels_;
    int steadyDraws_ = 0;
};

} // namespace engine
