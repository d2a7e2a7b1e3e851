/*
 * Finds the size of an SVG document and turns it into textures. IntrinsicSize reads only the root
 * element's attributes and draws nothing. Rasterize asks the raster cache first, then SDL_image,
 * and stores what it made for the next request. Bucket is a pure function that callers use to
 * choose a size before rasterising.
 */
#include "gfx/SvgRaster.h"

#include "core/Log.h"
#include "gfx/ImageLibrary.h"
#include "gfx/RasterCache.h"
#include "gfx/Texture.h"

#include <SDL2/SDL.h>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <string>

namespace engine::SvgRaster {
namespace {
// "120", "120px", "120.5" -> number; "100%" and units other than px count as absent.
float Length(const char* text) {
    std::string_view s(text ? text : "");
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    float v = 0;
    // from_chars ignores the locale, so the decimal point is a dot everywhere. Zero and negative
    // lengths count as absent too.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || v <= 0) return 0;
    std::string_view unit(p, s.data() + s.size() - p);
    while (!unit.empty() && unit.back() == ' ') unit.remove_suffix(1);
    return unit.empty() || unit == "px" ? v : 0;
}
} // namespace

Vec2 IntrinsicSize(std::string_view svg) {
    pugi::xml_document doc;
    if (!doc.load_buffer(svg.data(), svg.size(), pugi::parse_default & ~pugi::parse_escapes)) return {};
    pugi::xml_node root = doc.child("svg");
    if (!root) return {};
    float w = Length(root.attribute("width").value()), h = Length(root.attribute("height").value());
    float vw = 0, vh = 0;
    if (const char* vb = root.attribute("viewBox").value(); vb && *vb) {
        std::string t(vb);
        for (char& c : t)
            if (c == ',') c = ' ';
        float v[4] = {0, 0, 0, 0};
        const char* p = t.c_str();
        const char* end = p + t.size();
        // A number that does not parse leaves its slot at 0 and p where it was, so a malformed
        // viewBox ends up without a usable size.
        for (float& x : v) {
            while (p < end && *p == ' ') ++p;
            auto r = std::from_chars(p, end, x);
            p = r.ptr;
        }
        vw = v[2], vh = v[3];
    }
    if (w > 0 && h > 0) return {w, h};
    if (vw > 0 && vh > 0) {
        // The missing side follows the viewBox aspect: width 50 with viewBox "0 0 200 100" gives
        // 50 x 25.
        if (w > 0) return {w, w * vh / vw};
        if (h > 0) return {h * vw / vh, h};
        return {vw, vh};
    }
    return {};
}

std::shared_ptr<Texture> Rasterize(std::string_view svg, int width, int height, std::string_view name) {
    width = std::max(1, width);
    height = std::max(1, height);
    RasterCache* cache = RasterCache::Current();
    // Looked up before the image library, so a stored raster is served even when that library did
    // not load.
    if (cache)
        if (auto stored = cache->Find(svg, width, height)) return stored;
    const ImageLibrary* image = ImageLibrary::Get();
    if (!image) {
        Log::Error("SVG '" + std::string(name) + "' did not rasterise: " + ImageLibrary::LoadError());
        return nullptr;
    }
    // SDL reads the caller's bytes in place, so `svg` must stay alive until the close below.
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
    SDL_Surface* s = rw ? image->loadSizedSvgRw(rw, width, height) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) {
        Log::Error("SVG '" + std::string(name) + "' did not rasterise: " + IMG_GetError());
        return nullptr;
    }
    auto raster = Texture::FromSurface(s);
    if (cache && raster) cache->Store(svg, *raster);
    return raster;
}

int Bucket(float pixels) {
    // Written as a negation so that NaN also ends up at 1.
    if (!(pixels > 1)) return 1;
    if (pixels <= 64) return int(std::ceil(pixels));
    // 2^(k/16) ladder.
    float k = std::ceil(std::log2(pixels) * 16.f - 1e-4f);
    // For 100 px, log2 * 16 is about 106.3, so k = 107 and the step is 104. The small subtraction
    // above keeps a size already on a step, such as 128, from moving up through rounding error.
    return int(std::ceil(std::exp2(k / 16.f)));
}

} // namespace engine::SvgRaster
