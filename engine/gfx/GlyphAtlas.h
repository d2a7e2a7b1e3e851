#pragma once
// Rasterised glyphs packed into shared textures, one entry per (font, pixel size, style,
// character). Pages are plain Textures, so every renderer can draw them. Main thread only.
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace engine {

class Font;
class Texture;

struct AtlasGlyph {
    const Texture* page = nullptr;  ///< nullptr: nothing to draw (blank)
    int x = 0, y = 0, w = 0, h = 0; ///< pixels in the page, top-left origin
    int left = 0;                   ///< bitmap's left edge relative to the pen, pixels
    int top = 0;                    ///< bitmap's top edge above the baseline, pixels
};

class GlyphAtlas {
public:
    static constexpr int PAGE_SIZE = 512;
    static GlyphAtlas& Shared();

    const AtlasGlyph& Get(Font& font, char32_t cp, int pixelSize, bool bold, bool italic);
    /// Drops every glyph and page (tests; memory after a run of huge sizes).
    void Clear();

private:
    struct Page {
        std::shared_ptr<Texture> texture;
        int shelfX = 0, shelfY = 0, shelfH = 0;
    };
    bool Place(int w, int h, Page*& page, int& x, int& y);
    std::vector<Page> pages_;
    std::map<std::tuple<const Font*, char32_t, int, int>, AtlasGlyph> glyphs_;
};

} // namespace engine
