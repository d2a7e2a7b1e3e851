#pragma once
// Pixels of a picture, kept in memory as a 32-bit RGBA surface so that they outlive any
// renderer (a screenshot renderer, a window renderer) and can be encoded back to PNG.
// Renderers upload them on first use and again when Version changes.
#include "core/Math.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SDL_Surface;

namespace engine {

class Texture {
public:
    /// Takes ownership of `surface` (converted to ARGB8888). nullptr in, nullptr out.
    static std::shared_ptr<Texture> FromSurface(SDL_Surface* surface);
    /// Decodes PNG (or any format SDL_image reads) bytes; nullptr when they do not decode.
    static std::shared_ptr<Texture> FromPng(std::span<const unsigned char> bytes);
    /// A w x h texture filled with `color` (sizes below 1 become 1).
    static std::shared_ptr<Texture> Solid(int width, int height, Color color);
    /// The shared 1 x 1 opaque white texture.
    static const std::shared_ptr<Texture>& White();

    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// PNG encoding of the pixels; empty when encoding fails.
    std::vector<unsigned char> ToPng() const;

    int Width() const;
    int Height() const;
    Vec2 Size() const { return {float(Width()), float(Height())}; }
    /// Pixel at (x, y), y down from the top row; transparent black outside.
    Color GetPixel(int x, int y) const;
    /// Sets one pixel (y down from the top row); ignored outside.
    void SetPixel(int x, int y, Color color);
    /// Fills the whole texture.
    void Fill(Color color);
    /// The pixel store (ARGB8888). After writing to it directly, call MarkChanged.
    SDL_Surface* Surface() const { return surface_; }
    void MarkChanged() { ++version_; }
    std::uint64_t Version() const { return version_; }
    /// Process-unique id (renderers key their uploads by it).
    std::uint64_t Id() const { return id_; }
    /// Smooth (linear) or pixelated (nearest) scaling when drawn at another size.
    bool smooth = true;

private:
    explicit Texture(SDL_Surface* surface);
    SDL_Surface* surface_;
    std::uint64_t version_ = 1;
    std::uint64_t id_;
};

} // namespace engine
