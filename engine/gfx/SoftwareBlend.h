#pragma once
// Alpha blending straight into an ARGB8888 surface, for the software renderer's two hottest
// cases (translucent fills and unscaled tinted copies), which SDL's own software path blends
// several times slower. Same result as SDL_BLENDMODE_BLEND: rgb = src*a + dst*(1-a),
// alpha = a + dstAlpha*(1-a).
#include <cstdint>

struct SDL_Surface;

namespace engine::SoftwareBlend {

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

/// Writes an opaque colour over `area` of `dst`, clipped to `clip`.
void FillOpaque(SDL_Surface* dst, Area area, Area clip, std::uint8_t r, std::uint8_t g, std::uint8_t b);
/// Blends a constant colour over `area` of `dst`, clipped to `clip`.
void Fill(SDL_Surface* dst, Area area, Area clip, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
/// Blends `src` (ARGB8888, rectangle `from`) at (dx, dy), each pixel multiplied by the tint.
void Copy(SDL_Surface* dst, int dx, int dy, const SDL_Surface* src, Area from, Area clip, std::uint8_t r,
          std::uint8_t g, std::uint8_t b, std::uint8_t a);

/// Blends the parallelogram with corners `topLeft`, `topRight` and `bottomLeft` (target pixels)
/// showing `from` of `src` (sub-pixel rectangle), sampled bilinearly and tinted: rotated and
/// sheared pictures and text.
void CopyAffine(SDL_Surface* dst, Area clip, const SDL_Surface* src, float fromX, float fromY, float fromW, float fromH,
                float topLeftX, float topLeftY, float topRightX, float topRightY, float bottomLeftX, float bottomLeftY,
                std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

} // namespace engine::SoftwareBlend
