#pragma once
// Lays out text in a rectangle: rich markup, line breaks, word wrapping (CJK characters break
// anywhere except before closing punctuation), alignment and vertical truncation. With a minimum
// size, text that does not fit its rectangle is set smaller, down to that size, and what still
// does not fit ends with an ellipsis ("…") on its last line; at least one line is always kept.
// Pure computation on font metrics: no renderer involved. Local units, y up.
#include "core/Math.h"
#include "gfx/RichText.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Font;

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrap { Wrap, Overflow };
enum class VerticalWrap { Truncate, Overflow };

/// How a text is set, as a text widget and the layout both describe it.
struct TextFormat {
    int fontSize = 14;
    bool bold = false, italic = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrap horizontalOverflow = HorizontalWrap::Wrap;
    VerticalWrap verticalOverflow = VerticalWrap::Truncate;
    float lineSpacing = 1.f;
    bool richText = true;
    bool operator==(const TextFormat&) const = default;
};

/// Everything one layout depends on besides the text.
struct TextSettings : TextFormat {
    Font* font = nullptr;
    /// Smallest size the text may shrink to so that it fits the rect (every size scales
    /// alike); 0 = never shrink and never add an ellipsis.
    int minFontSize = 0;
    Rect rect; ///< the text's rect in local units
};

/// One drawn character: pen position on the baseline, local units.
struct LaidGlyph {
    char32_t cp = 0;
    float x = 0, baseline = 0;
    float advance = 0;
    int size = 0;
    bool bold = false, italic = false;
    std::optional<Color> color;
    int utf16Index = 0;
};

/// Four corners of a character cell (advance wide, ascent to descent high): upper-left,
/// upper-right, lower-right, lower-left. Characters that take no space (markup, line breaks)
/// get a zero-width quad at their position.
struct GlyphQuad {
    Vec2 v[4];
    Vec2 Center() const { return (v[0] + v[2]) * 0.5f; }
};

struct TextLine {
    float top = 0, baseline = 0, height = 0, width = 0;
    int firstGlyph = 0, glyphCount = 0;
};

struct TextLayoutResult {
    std::vector<LaidGlyph> glyphs; ///< visible characters, blanks included
    /// One quad per UTF-16 unit of the source up to the end of the last laid-out line (text cut
    /// off by truncation has none). The second unit of a surrogate pair repeats the first.
    std::vector<GlyphQuad> quads;
    std::vector<TextLine> lines;
    float contentWidth = 0, contentHeight = 0;
    float fontScale = 1;     ///< the size the text was set at, relative to its own (< 1 when shrunk)
    bool ellipsized = false; ///< the last line was cut short and ends with an ellipsis
};

class TextLayout {
public:
    static TextLayoutResult Compute(std::string_view text, const TextSettings& settings);
    /// Width of the widest line without wrapping and the height of all lines when wrapped
    /// to `wrapWidth` (<= 0: no wrapping); no truncation.
    static Vec2 Measure(std::string_view text, const TextSettings& settings, float wrapWidth);
};

} // namespace engine
