#pragma once
// Drawing on an SDL renderer: a window's, or a software renderer over an in-memory surface
// (headless runs and screenshots; the same frames either way). Coordinates are target pixels,
// y down, relative to the current viewport. Main thread only.
#include "core/Math.h"
#include "platform/Display.h"
#include "gfx/SoftwareBlend.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Vertex;

namespace engine {

class Texture;

class Renderer {
public:
    static constexpr int FILL_TILE = 512;

    /// A renderer for `window` (accelerated when possible, else software). nullptr (logged) on
    /// failure. The window must outlive the renderer.
    static std::unique_ptr<Renderer> CreateForWindow(SDL_Window* window, bool vsync);
    /// A software renderer drawing into a new width x height surface.
    static std::unique_ptr<Renderer> CreateSoftware(int width, int height);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* Sdl() const { return renderer_; }
    /// Size of the whole target in pixels.
    int OutputWidth() const;
    int OutputHeight() const;

    /// Restricts drawing to `rect` (target pixels); subsequent coordinates are relative to it.
    void SetViewport(const ScreenRect& rect);
    /// Clears the whole target (ignores viewport and clip).
    void Clear(Color color);
    /// Clip rectangle relative to the viewport, or none.
    void SetClip(const ScreenRect* rect);

    /// Fills an axis-aligned rectangle, blended.
    void FillRect(float x, float y, float w, float h, Color color);
    /// Copies `src` (texture pixels, top-left origin) of `texture` to the rectangle `dst`,
    /// tinted by `color` (multiplied, alpha included).
    void Blit(const Texture& texture, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh,
              Color color);
    /// `src` of `texture` over the parallelogram with corners topLeft, topRight, bottomLeft
    /// (bottom-right follows), tinted: rotated pictures. Filtered in software too.
    void BlitQuad(const Texture& texture, float sx, float sy, float sw, float sh, Vec2 topLeft, Vec2 topRight,
                  Vec2 bottomLeft, Color color);
    /// Triangles; `texture` may be null (vertex colours only).
    void Geometry(const Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                  int indexCount);

    /// The current target's pixels inside `rect` (target pixels) as a new ARGB8888 surface the
    /// caller frees with SDL_FreeSurface; nullptr on failure.
    SDL_Surface* ReadPixels(const ScreenRect& rect) const;
    /// Shows the frame (window renderers).
    void Present();

    /// SDL texture for `texture`, uploaded on first use and after it changed.
    SDL_Texture* Upload(const Texture& texture);
    /// Drops every renderer's upload of the texture with this id (a texture being destroyed).
    /// From another thread the drop waits for the next frame's Clear on the main thread.
    static void ForgetTexture(std::uint64_t textureId);
    /// Drops uploads forgotten from other threads (Clear does this).
    static void DropForgotten();

private:
    Renderer(SDL_Renderer* renderer, SDL_Surface* surface);
    SoftwareBlend::Area Offset(SoftwareBlend::Area viewportArea);
    SoftwareBlend::Area ClipArea() const;
    struct UploadEntry {
        SDL_Texture* texture;
        std::uint64_t version;
        int w, h;
    };
    SDL_Renderer* renderer_;
    SDL_Surface* surface_; // owned, software renderers only
    std::unordered_map<std::uint64_t, UploadEntry> uploads_;
};

} // namespace engine
