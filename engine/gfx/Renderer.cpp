/*
 * Draws rectangles, textured quads and triangles through SDL, with a second path for renderers
 * that own a surface: there, plain fills, unscaled blits and rotated quads are written straight
 * into the pixels by SoftwareBlend, once SDL's queue is flushed and coordinates are moved from
 * viewport to surface. Other textured draws go through Upload, which keeps one SDL texture per
 * texture id and refreshes it when the version changes. ForgetTexture removes such an entry from
 * the live renderers. Ids arriving from other threads wait in a locked list that Clear empties, so
 * Clear has to run regularly on the main thread.
 */
#include "gfx/Renderer.h"

#include "core/Log.h"
#include "gfx/SoftwareBlend.h"
#include "gfx/Texture.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace engine {
namespace {
// Never destroyed: textures held by other statics may be freed after it at exit.
std::vector<Renderer*>& LiveRenderers() {
    static auto* live = new std::vector<Renderer*>;
    return *live;
}
// Guards PendingForget, which other threads append to. LiveRenderers has no lock, because
// ForgetTexture walks it only on the main thread.
std::mutex& PendingMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::uint64_t>& PendingForget() {
    static auto* pending = new std::vector<std::uint64_t>;
    return *pending;
}
// Clamps before scaling, since 1.2 would otherwise become 306 and wrap to 50. Rounds to nearest,
// so 0.5 gives 128.
Uint8 Byte(float v) { return Uint8(std::lround(Clamp01(v) * 255.f)); }
} // namespace

// Takes ownership of both handles. A null surface sends drawing through SDL instead of
// SoftwareBlend.
Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    LiveRenderers().push_back(this);
}

// The order matters: first leave the live list so ForgetTexture can't reach this object, then free
// the textures while their renderer still exists, and free the surface last because the software
// renderer draws into it.
Renderer::~Renderer() {
    std::erase(LiveRenderers(), this);
    for (auto& [id, up] : uploads_) SDL_DestroyTexture(up.texture);
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

// Falls back to SDL's software renderer if no accelerated one can be made, and the fallback does
// not ask for vsync. Even then no surface is stored, so the SoftwareBlend paths stay off.
std::unique_ptr<Renderer> Renderer::CreateForWindow(SDL_Window* window, bool vsync) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags);
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        Log::Error(std::string("Renderer: cannot create a window renderer: ") + SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(r, nullptr));
}

// Sizes below 1 are raised to 1. ARGB8888 is required because SoftwareBlend treats a pixel as a
// 32-bit word with alpha in the top byte. Until the Renderer exists nothing owns the surface, so a
// failure has to free it here.
std::unique_ptr<Renderer> Renderer::CreateSoftware(int width, int height) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        Log::Error(std::string("Renderer: cannot create a surface: ") + SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        SDL_FreeSurface(s);
        Log::Error(std::string("Renderer: cannot create a software renderer: ") + SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(r, s));
}

int Renderer::OutputWidth() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int Renderer::OutputHeight() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

void Renderer::SetViewport(const ScreenRect& rect) {
    SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderSetViewport(renderer_, &r);
}

void Renderer::Clear(Color c) {
    // Done before anything is drawn, so that uploads of textures destroyed on other threads are
    // released here.
    DropForgotten();
    SDL_Rect saved;
    SDL_RenderGetViewport(renderer_, &saved);
    // The clip stays off after Clear, while the viewport is put back below. Callers that clip must
    // call SetClip again.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
    SDL_RenderClear(renderer_);
    SDL_RenderSetViewport(renderer_, &saved);
}

void Renderer::SetClip(const ScreenRect* rect) {
    if (!rect) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    SDL_Rect r{rect->x, rect->y, std::max(0, rect->w), std::max(0, rect->h)};
    SDL_RenderSetClipRect(renderer_, &r);
}

// Rounds the edges and not the width, so neighbours that share an edge meet without gap or
// overlap: x 0.4 with w 10.2 covers pixels 0 to 11, and a rectangle starting at 10.6 begins at 11.
// One whose edges round to the same pixel draws nothing.
void Renderer::FillRect(float x, float y, float w, float h, Color c) {
    if (c.a <= 0 || w <= 0 || h <= 0) return;
    int x0 = int(std::lround(x)), y0 = int(std::lround(y));
    int x1 = int(std::lround(x + w)), y1 = int(std::lround(y + h));
    if (x1 <= x0 || y1 <= y0) return;
    // An alpha of 0.999 already rounds to byte 255, so treating it as opaque changes no pixel.
    if (c.a >= 0.999f && surface_) {
        SoftwareBlend::FillOpaque(surface_, Offset({x0, y0, x1 - x0, y1 - y0}), ClipArea(), Byte(c.r), Byte(c.g),
                                  Byte(c.b));
        return;
    }
    if (c.a >= 0.999f) {
        // Opaque: a plain fill, much faster than a blended one in software.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), 255);
        SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderFillRect(renderer_, &r);
        // Untextured Geometry takes its blend mode from the renderer, so blending must be on again
        // before returning.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return;
    }
    if (surface_) {
        SoftwareBlend::Fill(surface_, Offset({x0, y0, x1 - x0, y1 - y0}), ClipArea(), Byte(c.r), Byte(c.g), Byte(c.b),
                            Byte(c.a));
        return;
    }
    // Translucent on a window renderer: unscaled copies of a white tile, tinted.
    static const std::shared_ptr<Texture> tile = Texture::Solid(FILL_TILE, FILL_TILE, Color::White());
    // The tile is shared by all renderers, but each one uploads its own SDL texture for it.
    SDL_Texture* t = Upload(*tile);
    if (!t) return;
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
    for (int ty = y0; ty < y1; ty += FILL_TILE)
        for (int tx = x0; tx < x1; tx += FILL_TILE) {
            // The last column and row copy only part of the tile: a width of 1200 is drawn as 512,
            // 512 and 176.
            int tw = std::min(FILL_TILE, x1 - tx), th = std::min(FILL_TILE, y1 - ty);
            SDL_Rect src{0, 0, tw, th}, dst{tx, ty, tw, th};
            SDL_RenderCopy(renderer_, t, &src, &dst);
        }
}

void Renderer::Blit(const Texture& texture, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                    float dh, Color c) {
    // Only zero sizes are dropped. Negative ones mean a mirrored picture and are handled below.
    if (c.a <= 0 || dw == 0 || dh == 0) return;
    SDL_Texture* t = Upload(texture);
    if (!t) return;
    // The tint is stored on the cached SDL texture and outlives the call, so each draw has to set
    // it afresh.
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
    SDL_Rect src{int(std::lround(sx)), int(std::lround(sy)), int(std::lround(sw)), int(std::lround(sh))};
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    // Turns a negative extent into a positive one plus a flip: dx 100 with dw -40 becomes dx 60
    // with dw 40, mirrored.
    if (dw < 0) {
        dx += dw;
        dw = -dw;
        flip = SDL_RendererFlip(flip | SDL_FLIP_HORIZONTAL);
    }
    if (dh < 0) {
        dy += dh;
        dh = -dh;
        flip = SDL_RendererFlip(flip | SDL_FLIP_VERTICAL);
    }
    if (flip != SDL_FLIP_NONE) {
        SDL_FRect dst{dx, dy, dw, dh};
        SDL_RenderCopyExF(renderer_, t, &src, &dst, 0, nullptr, flip);
        return;
    }
    // Within half a pixel of the source size: copy unscaled at a whole-pixel position (sharp,
    // and the fast path of the software renderer).
    if (std::fabs(dw - float(src.w)) < 0.5f && std::fabs(dh - float(src.h)) < 0.5f) {
        // Half of the size difference goes on each side, so the copy stays centred: dx 10 and dw
        // 20.4 with a 20-pixel source give 10.2, rounded to 10.
        SDL_Rect dst{int(std::lround(dx + (dw - float(src.w)) / 2)), int(std::lround(dy + (dh - float(src.h)) / 2)),
                     src.w, src.h};
        if (surface_) {
            auto o = Offset({dst.x, dst.y, dst.w, dst.h});
            SoftwareBlend::Copy(surface_, o.x, o.y, texture.Surface(), {src.x, src.y, src.w, src.h}, ClipArea(),
                                Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
            return;
        }
        SDL_RenderCopy(renderer_, t, &src, &dst);
        return;
    }
    SDL_FRect dst{dx, dy, dw, dh};
    SDL_RenderCopyF(renderer_, t, &src, &dst);
}

// Swaps the list out under the lock and works on it afterwards, so other threads wait only for the
// swap. Must run on the main thread: elsewhere ForgetTexture would merely queue the ids again.
void Renderer::DropForgotten() {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(PendingMutex());
        ids.swap(PendingForget());
    }
    for (std::uint64_t id : ids) ForgetTexture(id);
}

// Besides moving the area by the viewport origin, this flushes SDL's queue, so call it right
// before writing pixels. With the viewport at (100, 50), an area at (10, 10) lands at (110, 60).
SoftwareBlend::Area Renderer::Offset(SoftwareBlend::Area a) {
    // Direct pixel writes must come after what SDL has queued, in viewport coordinates.
    SDL_RenderFlush(renderer_);
    SDL_Rect vp;
    SDL_RenderGetViewport(renderer_, &vp);
    return {a.x + vp.x, a.y + vp.y, a.w, a.h};
}

// The visible part of the viewport in surface pixels. SDL's clip is relative to the viewport and
// is shifted before intersecting: viewport x 100 to 300 with a clip at 150, 100 wide, leaves 250
// to 300. If they don't meet, the size is 0 and SoftwareBlend draws nothing.
SoftwareBlend::Area Renderer::ClipArea() const {
    SDL_Rect vp, clip;
    SDL_RenderGetViewport(renderer_, &vp);
    SoftwareBlend::Area area{vp.x, vp.y, vp.w, vp.h};
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_RenderGetClipRect(renderer_, &clip);
        int x0 = std::max(area.x, vp.x + clip.x), y0 = std::max(area.y, vp.y + clip.y);
        int x1 = std::min(area.x + area.w, vp.x + clip.x + clip.w),
            y1 = std::min(area.y + area.h, vp.y + clip.y + clip.h);
        area = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    return area;
}

// On a surface the corners are moved by the viewport origin and CopyAffine samples the texture.
// Otherwise the quad becomes two triangles sharing the diagonal from top left to bottom right,
// with the fourth corner found as tr + (bl - tl).
void Renderer::BlitQuad(const Texture& texture, float sx, float sy, float sw, float sh, Vec2 tl, Vec2 tr, Vec2 bl,
                        Color c) {
    if (c.a <= 0) return;
    if (surface_) {
        SDL_Rect vp;
        SDL_RenderFlush(renderer_);
        SDL_RenderGetViewport(renderer_, &vp);
        Vec2 o{float(vp.x), float(vp.y)};
        tl = tl + o, tr = tr + o, bl = bl + o;
        SoftwareBlend::CopyAffine(surface_, ClipArea(), texture.Surface(), sx, sy, sw, sh, tl.x, tl.y, tr.x, tr.y, bl.x,
                                  bl.y, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
        return;
    }
    float tw = float(texture.Width()), th = float(texture.Height());
    // SDL wants texture coordinates from 0 to 1: sx 16 and sw 32 in a 64-pixel texture give 0.25
    // to 0.75.
    float u0 = sx / tw, u1 = (sx + sw) / tw, v0 = sy / th, v1 = (sy + sh) / th;
    Vec2 br = tr + (bl - tl);
    SDL_Color col{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
    SDL_Vertex v[4] = {{{tl.x, tl.y}, col, {u0, v0}},
                       {{tr.x, tr.y}, col, {u1, v0}},
                       {{br.x, br.y}, col, {u1, v1}},
                       {{bl.x, bl.y}, col, {u0, v1}}};
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    Geometry(&texture, v, 4, idx, 6);
}

void Renderer::Geometry(const Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                        int indexCount) {
    if (vertexCount <= 0) return;
    SDL_Texture* t = texture ? Upload(*texture) : nullptr;
    if (t) {
        // Blit may have left a tint on this texture. Here the vertices carry the colour, so the
        // modulation is reset to neutral.
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
    }
    SDL_RenderGeometry(renderer_, t, vertices, vertexCount, indices, indexCount);
}

SDL_Surface* Renderer::ReadPixels(const ScreenRect& rect) const {
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, rect.w), std::max(1, rect.h), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_Rect saved;
    SDL_RenderGetViewport(renderer_, &saved);
    // SDL reads only inside the current viewport, so it is widened to the whole target. It is
    // restored before the result is checked, so success and failure both leave it unchanged.
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    int rc = SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch);
    SDL_RenderSetViewport(renderer_, &saved);
    if (rc != 0) {
        Log::Error(std::string("Renderer: cannot read pixels: ") + SDL_GetError());
        SDL_FreeSurface(out);
        return nullptr;
    }
    return out;
}

void Renderer::Present() { SDL_RenderPresent(renderer_); }

// An entry with the same version is returned as is, one with new pixels but the same size is
// updated in place, and one with a new size is destroyed and created again. Don't keep the
// returned pointer: a later Upload or ForgetTexture may destroy it.
SDL_Texture* Renderer::Upload(const Texture& texture) {
    auto it = uploads_.find(texture.Id());
    SDL_Surface* s = texture.Surface();
    if (it != uploads_.end()) {
        UploadEntry& up = it->second;
        if (up.version == texture.Version()) return up.texture;
        if (up.w == s->w && up.h == s->h) {
            SDL_UpdateTexture(up.texture, nullptr, s->pixels, s->pitch);
            up.version = texture.Version();
            return up.texture;
        }
        SDL_DestroyTexture(up.texture);
        uploads_.erase(it);
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (!t) {
        Log::Error(std::string("Renderer: cannot create a texture: ") + SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, texture.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    uploads_[texture.Id()] = {t, texture.Version(), s->w, s->h};
    return t;
}

// Takes an id and not a Texture, because a queued request may be handled after the texture is
// gone. Several renderers may hold an upload of the same texture, so the whole live list is
// searched.
void Renderer::ForgetTexture(std::uint64_t textureId) {
    if (!Log::IsMainThread()) {
        // SDL textures may only be destroyed on the main thread; the next frame does it.
        std::lock_guard lock(PendingMutex());
        PendingForget().push_back(textureId);
        return;
    }
    for (Renderer* r : LiveRenderers()) {
        auto it = r->uploads_.find(textureId);
        if (it == r->uploads_.end()) continue;
        SDL_DestroyTexture(it->second.texture);
        r->uploads_.erase(it);
    }
}

} // namespace engine
