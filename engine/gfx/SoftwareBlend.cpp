// The blend loops are worth vectorising whatever the build type.
#pragma GCC optimize("O3")

#include "gfx/SoftwareBlend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace engine::SoftwareBlend {
namespace {
// Divides by 255 without a division, rounding down. Exact for the product of two bytes: 65025
// gives 255 and 65024 gives 254.
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// Blends a colour that is not premultiplied over pixel `d`. The weights a and 255 - a add up to
// 255, so the sums stay within what Div255 can take. White over opaque black with a = 128 gives
// channels of 128 and alpha 128 + 127 = 255.
inline std::uint32_t Over(std::uint32_t d, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb, std::uint32_t a) {
    std::uint32_t ia = 255 - a;
    std::uint32_t dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255, da = d >> 24;
    std::uint32_t r = Div255(sr * a + dr * ia), g = Div255(sg * a + dg * ia), b = Div255(sb * a + db * ia);
    std::uint32_t oa = a + Div255(da * ia);
    return (oa << 24) | (r << 16) | (g << 8) | b;
}

// Intersection of the destination rectangle with the clip and the surface.
bool Clip(const SDL_Surface* dst, Area& a, Area clip, int& offX, int& offY) {
    int x0 = std::max({a.x, clip.x, 0}), y0 = std::max({a.y, clip.y, 0});
    int x1 = std::min({a.x + a.w, clip.x + clip.w, dst->w}), y1 = std::min({a.y + a.h, clip.y + clip.h, dst->h});
    if (x1 <= x0 || y1 <= y0) return false;
    // How much was cut off at the left and top, so Copy can skip as much of the source: an area at
    // x -5 gives 5. On a false return the outputs are left untouched.
    offX = x0 - a.x;
    offY = y0 - a.y;
    a = {x0, y0, x1 - x0, y1 - y0};
    return true;
}
} // namespace

void FillOpaque(SDL_Surface* dst, Area area, Area clip, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int ox, oy;
    if (!Clip(dst, area, clip, ox, oy)) return;
    const std::uint32_t px = 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
    for (int y = 0; y < area.h; ++y) {
        // The pitch counts bytes, so the row is found on a byte pointer before the cast to pixels.
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + (area.y + y) * dst->pitch) +
            area.x;
        std::fill_n(row, area.w, px);
    }
}

void Fill(SDL_Surface* dst, Area area, Area clip, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    int ox, oy;
    if (a == 0 || !Clip(dst, area, clip, ox, oy)) return;
    // Two channels per multiply: red with blue, alpha with green (each product < 2^16).
    const std::uint32_t ia = 255u - a;
    const std::uint32_t srcRB = ((std::uint32_t(r) << 16) | b) * a;
    // The 255 in the alpha slot makes the shared formula give a + da * (255 - a) / 255, the same
    // alpha as Over.
    const std::uint32_t srcAG = ((255u << 16) | g) * a;
    for (int y = 0; y < area.h; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + (area.y + y) * dst->pitch) +
            area.x;
        for (int x = 0; x < area.w; ++x) {
            std::uint32_t d = row[x];
            std::uint32_t rb = (d & 0x00FF00FFu) * ia + srcRB;
            std::uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + srcAG;
            // Div255 on both 16-bit halves at once. The mask removes bits shifted in from the
            // upper half, and a half reaches at most 65025 + 1 + 254 = 65280, so nothing carries
            // into its neighbour.
            rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            ag = ((ag + 0x00010001u + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            row[x] = rb | (ag << 8);
        }
    }
}

void Copy(SDL_Surface* dst, int dx, int dy, const SDL_Surface* src, Area from, Area clip, std::uint8_t r,
          std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // The source rectangle is trimmed at the right and bottom edges of `src`. One that starts at a
    // negative position is rejected as a whole.
    from.w = std::min(from.w, src->w - from.x);
    from.h = std::min(from.h, src->h - from.y);
    if (from.x < 0 || from.y < 0 || from.w <= 0 || from.h <= 0 || a == 0) return;
    Area area{dx, dy, from.w, from.h};
    int ox, oy;
    if (!Clip(dst, area, clip, ox, oy)) return;
    const bool plain = r == 255 && g == 255 && b == 255 && a == 255;
    for (int y = 0; y < area.h; ++y) {
        auto* out =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + (area.y + y) * dst->pitch) +
            area.x;
        // Adding ox and oy keeps source and target aligned after clipping: with dx -5 the first
        // visible column reads from.x + 5.
        auto* in = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(src->pixels) +
                                                          (from.y + oy + y) * src->pitch) +
                   from.x + ox;
        if (plain) {
            // Branch-free, two channels per multiply, so the loop vectorises.
            for (int x = 0; x < area.w; ++x) {
                std::uint32_t s = in[x], d = out[x];
                std::uint32_t sa = s >> 24, ia = 255u - sa;
                std::uint32_t rb = (d & 0x00FF00FFu) * ia + (s & 0x00FF00FFu) * sa;
                // The source's alpha slot is replaced by 255, since it gets multiplied by sa like
                // the colours. Leaving the real alpha there would apply it twice.
                std::uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + (((s >> 8) & 0xFFu) | 0x00FF0000u) * sa;
                rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
                ag = ((ag + 0x00010001u + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
                out[x] = rb | (ag << 8);
            }
            continue;
        }
        for (int x = 0; x < area.w; ++x) {
            std::uint32_t s = in[x];
            // Texel alpha times tint alpha: 128 with 128 gives 64. Pixels that end up at 0 are
            // skipped, and those at 255 are stored without reading the target.
            std::uint32_t sa = Div255((s >> 24) * a);
            if (sa == 0) continue;
            std::uint32_t sr = Div255(((s >> 16) & 255) * r), sg = Div255(((s >> 8) & 255) * g),
                          sb = Div255((s & 255) * b);
            out[x] = sa == 255 ? (0xFF000000u | (sr << 16) | (sg << 8) | sb) : Over(out[x], sr, sg, sb, sa);
        }
    }
}

// Works backwards: for each target pixel centre in the bounding box it solves for the position (u,
// v) inside the parallelogram and samples the source there. Going from source to target instead
// would leave holes when enlarging or rotating.
void CopyAffine(SDL_Surface* dst, Area clip, const SDL_Surface* src, float fromX, float fromY, float fromW, float fromH,
                float tlx, float tly, float trx, float try_, float blx, float bly, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, std::uint8_t a) {
    if (a == 0 || fromW <= 0 || fromH <= 0) return;
    const float ex = trx - tlx, ey = try_ - tly; // target step per unit of u
    const float fx = blx - tlx, fy = bly - tly;  // target step per unit of v
    const float det = ex * fy - ey * fx;
    // `det` is the signed area of the parallelogram. Near zero it has collapsed to a line, and the
    // divisions below would blow up.
    if (std::fabs(det) < 1e-6f) return;
    // Bounding box of the parallelogram, clipped.
    float xs[4] = {tlx, trx, blx, trx + fx}, ys[4] = {tly, try_, bly, try_ + fy};
    int x0 = int(std::floor(*std::min_element(xs, xs + 4))), x1 = int(std::ceil(*std::max_element(xs, xs + 4)));
    int y0 = int(std::floor(*std::min_element(ys, ys + 4))), y1 = int(std::ceil(*std::max_element(ys, ys + 4)));
    x0 = std::max({x0, clip.x, 0});
    y0 = std::max({y0, clip.y, 0});
    x1 = std::min({x1, clip.x + clip.w, dst->w});
    y1 = std::min({y1, clip.y + clip.h, dst->h});
    if (x1 <= x0 || y1 <= y0) return;
    // The inverse of the 2x2 matrix of edge vectors. For an upright 10 x 5 target det is 50, iu_x
    // is 0.1 and iv_y is 0.2, so pixel (4, 2) with centre (4.5, 2.5) gets u 0.45 and v 0.5.
    const float iu_x = fy / det, iu_y = -fx / det; // u = iu . (p - tl)
    const float iv_x = -ey / det, iv_y = ex / det; // v = iv . (p - tl)
    // Range of texels that may be read: fromX 16 and fromW 32 allow 16 to 47. Filtering at the
    // border then repeats the edge texel and never mixes in a neighbouring picture from the same
    // texture.
    const int sx0 = std::max(0, int(std::floor(fromX))), sy0 = std::max(0, int(std::floor(fromY)));
    const int sx1 = std::min(src->w - 1, int(std::ceil(fromX + fromW)) - 1);
    const int sy1 = std::min(src->h - 1, int(std::ceil(fromY + fromH)) - 1);
    if (sx1 < sx0 || sy1 < sy0) return;
    auto texel = [&](int x, int y) {
        x = std::clamp(x, sx0, sx1);
        y = std::clamp(y, sy0, sy1);
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(src->pixels) +
                                                      y * src->pitch)[x];
    };
    for (int y = y0; y < y1; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch);
        for (int x = x0; x < x1; ++x) {
            float px = float(x) + 0.5f - tlx, py = float(y) + 0.5f - tly;
            float u = iu_x * px + iu_y * py, v = iv_x * px + iv_y * py;
            // Half-open ranges, so a pixel centre lying on an edge shared by two quads belongs to
            // just one of them.
            if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
            // Texel space, centres at +0.5.
            float tx = fromX + u * fromW - 0.5f, ty = fromY + v * fromH - 0.5f;
            // Needs floor, not truncation: at the left edge tx can be -0.5, which must give ix -1
            // and wx 0.5. The clamp in `texel` handles the -1.
            int ix = int(std::floor(tx)), iy = int(std::floor(ty));
            float wx = tx - float(ix), wy = ty - float(iy);
            std::uint32_t c00 = texel(ix, iy), c10 = texel(ix + 1, iy), c01 = texel(ix, iy + 1),
                          c11 = texel(ix + 1, iy + 1);
            // Premultiplied bilinear, so transparent texels do not darken edges.
            float acc[4] = {0, 0, 0, 0};
            const float w[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
            const std::uint32_t cs[4] = {c00, c10, c01, c11};
            for (int k = 0; k < 4; ++k) {
                float ca = float(cs[k] >> 24) * w[k];
                acc[0] += ca;
                acc[1] += float((cs[k] >> 16) & 255) * ca;
                acc[2] += float((cs[k] >> 8) & 255) * ca;
                acc[3] += float(cs[k] & 255) * ca;
            }
            // Nearly transparent samples are skipped, which also keeps the divisions by acc[0]
            // below away from zero.
            if (acc[0] <= 0.5f) continue;
            std::uint32_t sa = std::uint32_t(acc[0] * a / 255.f + 0.5f);
            if (sa == 0) continue;
            // Dividing by the summed alpha undoes the premultiplication. Half opaque red and half
            // transparent sum to alpha 127.5 and red 32512.5, which gives full red 255 at alpha
            // 128.
            std::uint32_t sr = std::uint32_t(acc[1] / acc[0] * r / 255.f + 0.5f);
            std::uint32_t sg = std::uint32_t(acc[2] / acc[0] * g / 255.f + 0.5f);
            std::uint32_t sb = std::uint32_t(acc[3] / acc[0] * b / 255.f + 0.5f);
            out[x] = Over(out[x], std::min(sr, 255u), std::min(sg, 255u), std::min(sb, 255u), std::min(sa, 255u));
        }
    }
}

} // namespace engine::SoftwareBlend
