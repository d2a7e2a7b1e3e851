/*
 * Builds a white rounded square as SVG text, rasterises it and keeps the texture for later calls
 * with the same radius and outline.
 */
#include "gfx/ShapeCache.h"

#include "gfx/SvgRaster.h"
#include "gfx/Texture.h"

#include <algorithm>
#include <string>

namespace engine {

ShapeCache& ShapeCache::Shared() {
    static ShapeCache cache;
    return cache;
}

const Texture* ShapeCache::RoundedRect(int radius, int outline) {
    // Clamped before the key is made, so radius 0 shares the entry of radius 1.
    radius = std::clamp(radius, 1, 1024);
    outline = std::clamp(outline, 0, radius);
    auto key = std::make_pair(radius, outline);
    if (auto it = shapes_.find(key); it != shapes_.end()) return it->second.get();
    // Radius 8 gives 18: two corners and a 2-pixel middle that can stretch.
    int size = 2 * radius + 2;
    std::string s = std::to_string(size), r = std::to_string(radius);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s + "\">";
    if (outline == 0) {
        svg += "<rect x=\"0\" y=\"0\" width=\"" + s + "\" height=\"" + s + "\" rx=\"" + r + "\" ry=\"" + r +
               "\" fill=\"#ffffff\"/>";
    } else {
        // SVG centres a stroke on its path. For radius 8 and outline 2, an inset of 1 and path
        // radius 7 put the outer edge on the border.
        float half = outline / 2.f;
        std::string inset = std::to_string(half), inner = std::to_string(size - outline);
        std::string ir = std::to_string(std::max(0.f, radius - half));
        svg += "<rect x=\"" + inset + "\" y=\"" + inset + "\" width=\"" + inner + "\" height=\"" + inner + "\" rx=\"" +
               ir + "\" ry=\"" + ir + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + std::to_string(outline) +
               "\"/>";
    }
    svg += "</svg>";
    auto tex = SvgRaster::Rasterize(svg, size, size, "rounded rect");
    if (!tex) tex = Texture::Solid(size, size, {1, 1, 1, 1});
    // The fallback square is cached too, so a failed shape isn't rasterised again.
    shapes_[key] = tex;
    return tex.get();
}

} // namespace engine
