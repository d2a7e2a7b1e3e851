/*
 * Answers which texture rectangle to draw for a picture at a given target size. Resolve hands
 * bitmaps back as a fixed region; for vectors it picks a raster size and gets the texture from
 * RasterAt. RasterAt keeps rasters_ and rasterUse_ holding the same keys between calls, which
 * eviction relies on. Both maps change inside const methods without a lock, so calls on one sprite
 * must not overlap.
 */
#include "gfx/Sprite.h"

#include "gfx/SvgRaster.h"
#include "gfx/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr std::size_t MAX_RASTERS = 12;
// Counted in pixels, not bytes: 4194304, which four 1024 x 1024 rasters fill exactly.
constexpr long MAX_RASTER_PIXELS = 4L << 20;
constexpr int MAX_RASTER_SIDE = 4096;
}

Sprite::~Sprite() = default;

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot, float pixelsPerUnit,
                                       SpriteBorder border) {
    if (!texture) return nullptr;
    std::shared_ptr<Sprite> s(new Sprite());
    s->texture_ = std::move(texture);
    s->rect_ = rect;
    s->pivot = pivot;
    // Zero or negative would break the division in NaturalSize.
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.f;
    s->border = border;
    return s;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture) {
    if (!texture) return nullptr;
    Rect r{0, 0, float(texture->Width()), float(texture->Height())};
    return Create(std::move(texture), r);
}

std::shared_ptr<Sprite> Sprite::FromSvg(std::string svg, std::string name) {
    Vec2 size = SvgRaster::IntrinsicSize(svg);
    if (size.x <= 0 || size.y <= 0) return nullptr;
    std::shared_ptr<Sprite> s(new Sprite());
    s->svg_ = std::move(svg);
    s->svgSize_ = size;
    s->name = std::move(name);
    return s;
}

Vec2 Sprite::PixelSize() const { return IsVector() ? svgSize_ : Vec2{rect_.w, rect_.h}; }

Vec2 Sprite::NaturalSize() const { return PixelSize() * (100.f / pixelsPerUnit); }

std::shared_ptr<Texture> Sprite::RasterAt(int width, int height) const {
    if (!IsVector()) return texture_;
    auto key = std::make_pair(width, height);
    // Stamped before the lookup so that a hit counts as a use too. A failed raster takes its stamp
    // back below, or eviction could pick a key that has no raster.
    rasterUse_[key] = ++useClock_;
    if (auto it = rasters_.find(key); it != rasters_.end()) return it->second;
    auto tex = SvgRaster::Rasterize(svg_, width, height, name);
    if (!tex) {
        rasterUse_.erase(key);
        return nullptr;
    }
    rasters_[key] = tex;
    // Evict the least recently used rasters beyond the count or pixel budget.
    auto pixels = [&] {
        long n = 0;
        for (auto& [k, t] : rasters_) n += long(t->Width()) * t->Height();
        return n;
    };
    // The raster just made carries the highest stamp, so it is never the one evicted. A single
    // raster over the pixel budget stays.
    while (rasters_.size() > 1 && (rasters_.size() > MAX_RASTERS || pixels() > MAX_RASTER_PIXELS)) {
        auto oldest = std::min_element(rasterUse_.begin(), rasterUse_.end(),
                                       [](auto& x, auto& y) { return x.second < y.second; });
        rasters_.erase(oldest->first);
        rasterUse_.erase(oldest);
    }
    return tex;
}

SpriteRegion Sprite::Resolve(float pixelWidth, float pixelHeight, bool exact) const {
    SpriteRegion r;
    if (!IsVector()) {
        if (!texture_) return r;
        r.texture = texture_.get();
        r.x = rect_.x;
        // Flips the lower-left origin to top-left: in a texture 100 high, a rect with y 10 and h
        // 20 starts at row 70.
        r.y = float(texture_->Height()) - rect_.y - rect_.h;
        r.w = rect_.w;
        r.h = rect_.h;
        return r;
    }
    // Rasterise at the bucketed on-screen size, keeping the picture's aspect when the target's
    // aspect matches it (within a pixel) so one raster serves both axes.
    auto size = [exact](float px) {
        return exact ? std::max(1, int(std::lround(std::fabs(px)))) : SvgRaster::Bucket(std::fabs(px));
    };
    int bw = size(pixelWidth);
    int bh = size(pixelHeight);
    float aspect = svgSize_.x / svgSize_.y;
    if (std::fabs(std::fabs(pixelWidth) - std::fabs(pixelHeight) * aspect) <= 1.5f)
        bh = std::max(1, int(std::lround(bw / aspect)));
    // Beyond the raster limit the largest raster is drawn scaled up.
    if (bw > MAX_RASTER_SIDE || bh > MAX_RASTER_SIDE) {
        // One factor for both sides keeps the aspect: 8192 x 2048 gives k = 0.5 and a 4096 x 1024
        // raster.
        float k = float(MAX_RASTER_SIDE) / float(std::max(bw, bh));
        bw = std::max(1, int(bw * k));
        bh = std::max(1, int(bh * k));
    }
    auto tex = RasterAt(bw, bh);
    if (!tex) return r;
    // The region does not own the texture. The sprite's cache keeps it alive, and a later call at
    // another size may evict it.
    r.texture = tex.get();
    r.w = float(tex->Width());
    r.h = float(tex->Height());
    r.density = r.w / svgSize_.x;
    return r;
}

} // namespace engine
