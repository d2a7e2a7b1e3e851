#include "gfx/Texture.h"

#include "core/Log.h"
#include "gfx/ImageLibrary.h"
#include "gfx/Renderer.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>

namespace engine {
namespace {
std::atomic<std::uint64_t> nextId{1};

Uint32 ToPixel(const SDL_PixelFormat* fmt, Color c) {
    auto b = [](float v) { return Uint8(std::lround(Clamp01(v) * 255.f)); };
    return SDL_MapRGBA(fmt, b(c.r), b(c.g), b(c.b), b(c.a));
}
} // namespace

Texture::Texture(SDL_Surface* surface) : surface_(surface), id_(nextId++) {}

Texture::~Texture() {
    Renderer::ForgetTexture(id_);
    SDL_FreeSurface(surface_);
}

std::shared_ptr<Texture> Texture::FromSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
    SDL_Surface* s = surface;
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        s = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        if (!s) {
            Log::Error(std::string("Texture: cannot convert surface: ") + SDL_GetError());
            return nullptr;
        }
    }
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    return std::shared_ptr<Texture>(new Texture(s));
}

std::shared_ptr<Texture> Texture::FromPng(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return nullptr;
    const ImageLibrary* image = ImageLibrary::Get();
    if (!image) {
        Log::Error("Texture: cannot decode a picture: " + ImageLibrary::LoadError());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return nullptr;
    SDL_Surface* s = image->loadRw(rw, 1);
    if (!s) return nullptr;
    return FromSurface(s);
}

std::shared_ptr<Texture> Texture::Solid(int width, int height, Color color) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    auto t = FromSurface(s);
    t->Fill(color);
    return t;
}

const std::shared_ptr<Texture>& Texture::White() {
    static const std::shared_ptr<Texture> white = Solid(1, 1, Color::White());
    return white;
}

std::vector<unsigned char> Texture::ToPng() const {
    std::vector<unsigned char> out;
    const ImageLibrary* image = ImageLibrary::Get();
    if (!image) {
        Log::Error("Texture: PNG encoding failed: " + ImageLibrary::LoadError());
        return out;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return out;
    // A write-only RWops that appends to `out`.
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* ctx) -> Sint64 {
        return Sint64(static_cast<std::vector<unsigned char>*>(ctx->hidden.unknown.data1)->size());
    };
    rw->seek = [](SDL_RWops* ctx, Sint64, int whence) -> Sint64 {
        auto* v = static_cast<std::vector<unsigned char>*>(ctx->hidden.unknown.data1);
        return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? Sint64(v->size()) : -1;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t n) -> size_t {
        auto* v = static_cast<std::vector<unsigned char>*>(ctx->hidden.unknown.data1);
        auto* b = static_cast<const unsigned char*>(p);
        v->insert(v->end(), b, b + size * n);
        return n;
    };
    rw->close = [](SDL_RWops* ctx) -> int {
        SDL_FreeRW(ctx);
        return 0;
    };
    if (image->savePngRw(surface_, rw, 1) != 0) {
        Log::Error(std::string("Texture: PNG encoding failed: ") + IMG_GetError());
        out.clear();
    }
    return out;
}

int Texture::Width() const { return surface_->w; }
int Texture::Height() const { return surface_->h; }

Color Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return Color::Clear();
    auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
    Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    Uint8 r, g, b, a;
    SDL_GetRGBA(p, surface_->format, &r, &g, &b, &a);
    return Color::Bytes(r, g, b, a);
}

void Texture::SetPixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return;
    auto* row = static_cast<Uint8*>(surface_->pixels) + y * surface_->pitch;
    reinterpret_cast<Uint32*>(row)[x] = ToPixel(surface_->format, color);
    MarkChanged();
}

void Texture::Fill(Color color) {
    SDL_FillRect(surface_, nullptr, ToPixel(surface_->format, color));
    MarkChanged();
}

} // namespace engine
