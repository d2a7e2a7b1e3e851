#pragma once
// A picture to draw: a rectangle of a texture with a pivot and a pixel density, or a vector
// (SVG) picture rasterised at the size it is shown at.
#include "core/Math.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

class Texture;

/// 9-slice borders in sprite pixels.
struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;
    bool IsZero() const { return left <= 0 && bottom <= 0 && right <= 0 && top <= 0; }
    bool operator==(const SpriteBorder&) const = default;
};

/// What to draw for a sprite at a given on-screen size.
struct SpriteRegion {
    const Texture* texture = nullptr;
    /// Source rectangle in texture pixels, top-left origin (SDL convention).
    float x = 0, y = 0, w = 0, h = 0;
    /// Texture pixels per sprite pixel (1 for bitmaps; the raster scale for vector pictures).
    float density = 1;
};

class Sprite {
public:
    /// `rect` in texture pixels with its origin at the texture's lower-left corner; `pivot`
    /// relative to the rect (0..1); `pixelsPerUnit` 100 maps one texture pixel to one canvas unit.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.f, SpriteBorder border = {});
    /// The whole texture, pivot at the centre, 100 pixels per unit. nullptr for a null texture.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture);
    /// A vector picture; nullptr when the document has no usable size.
    static std::shared_ptr<Sprite> FromSvg(std::string svg, std::string name);

    ~Sprite();

    std::string name;
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.f;
    SpriteBorder border;

    /// Size in sprite pixels (the rect, or the SVG's intrinsic size).
    Vec2 PixelSize() const;
    /// Size in canvas units (PixelSize scaled by 100 / pixelsPerUnit).
    Vec2 NaturalSize() const;
    /// The texture rect (bitmap sprites); {0,0,0,0} for vector pictures.
    Rect TextureRect() const { return rect_; }
    const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
    bool IsVector() const { return !svg_.empty(); }

    /// The texture region to draw when the sprite covers `pixelWidth` x `pixelHeight` target
    /// pixels. Vector pictures are rasterised on demand: at exactly that size (rounded) when
    /// `exact`, else at the size bucket above it (for sizes that change every frame). A few
    /// rasters are cached per sprite.
    SpriteRegion Resolve(float pixelWidth, float pixelHeight, bool exact = false) const;
    /// The raster of a vector picture at exactly w x h pixels (cached like Resolve).
    std::shared_ptr<Texture> RasterAt(int width, int height) const;

private:
    Sprite() = default;
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    std::string svg_;
    Vec2 svgSize_;
    mutable std::map<std::pair<int, int>, std::shared_ptr<Texture>> rasters_;
    mutable std::map<std::pair<int, int>, unsigned> rasterUse_;
    mutable unsigned useClock_ = 0;
};

} // namespace engine
