#include "gfx/GlyphAtlas.h"

#include "gfx/Font.h"
#include "gfx/Texture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>

namespace engine {

GlyphAtlas& GlyphAtlas::Shared() {
    static GlyphAtlas atlas;
    return atlas;
}

void GlyphAtlas::Clear() {
    glyphs_.clear();
    pages_.clear();
}

bool GlyphAtlas::Place(int w, int h, Page*& page, int& x, int& y) {
    if (w > PAGE_SIZE || h > PAGE_SIZE) {
        // A huge glyph gets a page of its own, marked full.
        Page p;
        p.texture = Texture::Solid(w, h, Color{1, 1, 1, 0});
        if (!p.texture) return false;
        p.shelfY = PAGE_SIZE + 1;
        pages_.push_back(std::move(p));
        page = &pages_.back();
        x = y = 0;
        return true;
    }
    for (auto& p : pages_) {
        if (p.shelfY > PAGE_SIZE) continue;
        if (p.shelfX + w > PAGE_SIZE) {
            p.shelfY += p.shelfH + 1;
            p.shelfX = 0;
            p.shelfH = 0;
        }
        if (p.shelfY + h <= PAGE_SIZE) {
            page = &p;
            x = p.shelfX;
            y = p.shelfY;
            p.shelfX += w + 1;
            p.shelfH = std::max(p.shelfH, h);
            return true;
        }
    }
    Page p;
    p.texture = Texture::Solid(PAGE_SIZE, PAGE_SIZE, Color{1, 1, 1, 0});
    if (!p.texture) return false;
    pages_.push_back(std::move(p));
    return Place(w, h, page, x, y);
}

const AtlasGlyph& GlyphAtlas::Get(Font& font, char32_t cp, int pixelSize, bool bold, bool italic) {
    pixelSize = std::clamp(pixelSize, Font::MIN_SIZE, Font::MAX_SIZE);
    auto key = std::make_tuple(&font, cp, pixelSize, (bold ? 1 : 0) | (italic ? 2 : 0));
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    AtlasGlyph& g = glyphs_[key];
    TTF_Font* f = font.At(pixelSize, bold, italic);
    if (!f || cp == U' ' || cp == U'\n' || cp == U'\t' || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200B)) return g;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(f, Uint32(cp), SDL_Color{255, 255, 255, 255});
    if (!s) return g;
    SDL_Surface* argb =
        s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb != s) SDL_FreeSurface(s);
    if (!argb) return g;
    // Trim to the painted pixels.
    int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            if (row[x] >> 24) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    }
    SDL_UnlockSurface(argb);
    if (x1 < 0) {
        SDL_FreeSurface(argb);
        return g;
    }
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    Page* page = nullptr;
    int px = 0, py = 0;
    if (!Place(w, h, page, px, py)) {
        SDL_FreeSurface(argb);
        return g;
    }
    SDL_Rect src{x0, y0, w, h}, dst{px, py, w, h};
    SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(argb, &src, page->texture->Surface(), &dst);
    SDL_FreeSurface(argb);
    page->texture->MarkChanged();
    int minx = 0, maxx, miny, maxy, adv;
    TTF_GlyphMetrics32(f, Uint32(cp), &minx, &maxx, &miny, &maxy, &adv);
    g.page = page->texture.get();
    g.x = px, g.y = py, g.w = w, g.h = h;
    g.left = std::min(0, minx) + x0;
    g.top = TTF_FontAscent(f) - y0;
    return g;
}

} // namespace engine
