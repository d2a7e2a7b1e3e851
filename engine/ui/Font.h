#pragma once
// Fonts by family name, opened with SDL_ttf at the pixel sizes text uses. The file is found
// through fontconfig (fc-match, run directly, no shell) or the TRAIN_FONT setting (a path);
// the default family is "WenQuanYi Micro Hei", which covers Traditional Chinese and Latin.
// Metrics come from the font file alone, so layout is the same with and without a window.
// Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class Font {
public:
    static constexpr std::string_view DEFAULT_FAMILY = "WenQuanYi Micro Hei";
    static constexpr int MIN_SIZE = 1;
    static constexpr int MAX_SIZE = 1024;

    /// The font of `family` ("" = the default). Falls back to the default font when the family
    /// has no file; nullptr only when no font file can be found at all (logged once).
    static Font* Get(std::string_view family = {});

    ~Font();
    const std::string& Family() const { return family_; }
    const std::string& Path() const { return path_; }

    /// The SDL_ttf font at `pixelSize` (clamped to MIN_SIZE..MAX_SIZE) with bold/italic.
    TTF_Font* At(int pixelSize, bool bold = false, bool italic = false);

    struct LineMetrics {
        int ascent = 0;   ///< above the baseline, > 0
        int descent = 0;  ///< below the baseline, <= 0
        int lineSkip = 0; ///< recommended distance between baselines
    };
    LineMetrics Metrics(int pixelSize);

    struct GlyphMetrics {
        int advance = 0;
        bool provided = false; ///< the font has a glyph for the code point
    };
    GlyphMetrics Glyph(char32_t cp, int pixelSize, bool bold = false, bool italic = false);

    /// Path of the font file for `family`: TRAIN_FONT when set and readable, else fontconfig's
    /// match, else a known install location; "" when none exists.
    static std::string Locate(std::string_view family);

private:
    Font(std::string family, std::string path, std::vector<char> bytes);
    std::string family_, path_;
    std::vector<char> bytes_;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts_;
    std::map<std::tuple<char32_t, int, bool, bool>, GlyphMetrics> glyphs_;
};

} // namespace engine
