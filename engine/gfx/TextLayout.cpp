/*
 * Lays styled text out into lines, positioned glyphs and one quad per UTF-16 unit. MeasureChars
 * parses the markup and attaches advances, BreakLines cuts the result into index ranges, and
 * MetricsOf gives each range its height. Compute runs these in that order, shrinking the font
 * first if allowed, then truncates, aligns and places the glyphs. Lines refer to the measured
 * array by index, so they are valid only for the array they were broken from. Y grows upwards:
 * each line's top lies below the one before.
 */
#include "gfx/TextLayout.h"

#include "gfx/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// Affects line breaking only: a line may break on either side of these characters without a space.
// The ranges cover CJK, Hangul, fullwidth forms and emoji.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD) || (c >= 0x1F300 && c <= 0x1FAFF);
}
// Characters that must not start a line.
bool NoBreakBefore(char32_t c) {
    static constexpr std::u32string_view set =
        U"，。、：；！？）」』】〉》〕｝］〗〙…‥・ー～％,.:;!?)]}%’”ゝゞぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
    return set.find(c) != std::u32string_view::npos;
}
// Characters that must not end a line.
bool NoBreakAfter(char32_t c) {
    static constexpr std::u32string_view set = U"（「『【〈《〔｛［〖〘([{‘“";
    return set.find(c) != std::u32string_view::npos;
}
// The no-break space U+00A0 is left out, so it never offers a break. 0x3000 is the ideographic
// space.
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

struct Measured {
    StyledChar ch;
    float advance;
};

float Advance(Font* font, const StyledChar& c) {
    if (!font || c.cp == U'\n' || c.cp == U'\r') return 0;
    // A tab is four spaces wide wherever it stands; there are no tab stops.
    if (c.cp == U'\t') return font->Glyph(U' ', c.size, c.bold, c.italic).advance * 4.f;
    return float(font->Glyph(c.cp, c.size, c.bold, c.italic).advance);
}

// Whether a line may break between a and b.
bool CanBreakBetween(char32_t a, char32_t b) {
    // A run of spaces breaks only after its last one, so the whole run stays on the upper line.
    // This test comes first, so after a space even closing punctuation may start a line.
    if (IsSpace(a)) return !IsSpace(b);
    if (NoBreakBefore(b) || NoBreakAfter(a)) return false;
    // Two narrow characters never part here, so Latin words stay whole, hyphens included.
    return IsWide(a) || IsWide(b);
}

struct RawLine {
    int begin, end; // [begin, end) into the measured chars, newline excluded
    // Spaces dropped at a wrap lie between end and next. On the last line next is one past the
    // array, so loops up to it need their own bounds check.
    int next;       // where the next line starts
};

// Greedy wrapping, one paragraph at a time; a wrapWidth of 0 or less turns it off. Example: "ab
// cd" with advances of 10 and a width of 35 overflows at "c", giving [0, 2) with next 3, then [3,
// 5). Empty text gives one empty line, and a trailing newline adds one.
std::vector<RawLine> BreakLines(const std::vector<Measured>& m, float wrapWidth) {
    std::vector<RawLine> lines;
    const int n = int(m.size());
    int start = 0;
    while (start <= n) {
        int paraEnd = start;
        while (paraEnd < n && m[paraEnd].ch.cp != U'\n') ++paraEnd;
        // Wrap the paragraph [start, paraEnd).
        int lineStart = start;
        while (true) {
            float width = 0;
            int lastBreak = -1; // index where the next line would start
            int i = lineStart;
            for (; i < paraEnd; ++i) {
                if (i > lineStart && CanBreakBetween(m[i - 1].ch.cp, m[i].ch.cp)) lastBreak = i;
                float w = width + m[i].advance;
                // Spaces may hang over the edge without forcing a break. Requiring i > lineStart
                // puts at least one character on each wrapped line; without it a glyph wider than
                // the rect would loop forever.
                if (wrapWidth > 0 && w > wrapWidth + 0.01f && i > lineStart && !IsSpace(m[i].ch.cp)) break;
                width = w;
            }
            if (i >= paraEnd) {
                lines.push_back({lineStart, paraEnd, paraEnd + 1});
                break;
            }
            // With no break opportunity on the line, the word is cut at the character that
            // overflowed.
            int breakAt = lastBreak > lineStart ? lastBreak : i;
            int end = breakAt;
            while (end > lineStart && IsSpace(m[end - 1].ch.cp)) --end;
            lines.push_back({lineStart, end, breakAt});
            lineStart = breakAt;
        }
        start = paraEnd + 1;
        if (paraEnd >= n) break;
    }
    return lines;
}

// Trailing spaces do not count, so they do not shift centred or right-aligned lines.
float LineWidth(const std::vector<Measured>& m, int begin, int end) {
    while (end > begin && IsSpace(m[end - 1].ch.cp)) --end;
    float w = 0;
    for (int i = begin; i < end; ++i) w += m[i].advance;
    return w;
}

struct LineMetrics {
    float ascent, descent, height;
};

LineMetrics MetricsOf(Font* font, const std::vector<Measured>& m, int begin, int end, int baseSize, float spacing) {
    int maxSize = 0;
    for (int i = begin; i < end; ++i) maxSize = std::max(maxSize, m[i].ch.size);
    // An empty line has no characters to take a size from, so the base size gives it its height.
    if (maxSize == 0) maxSize = baseSize;
    if (!font) return {float(maxSize), 0, float(maxSize) * spacing};
    Font::LineMetrics fm = font->Metrics(maxSize);
    float ascent = float(fm.ascent), descent = float(fm.descent);
    // Smaller runs may still reach further below the baseline than the largest one.
    for (int i = begin; i < end; ++i) descent = std::min(descent, float(font->Metrics(m[i].ch.size).descent));
    // Descent is negative below the baseline, hence the subtraction. With ascent 10, descent -3
    // and line skip 12, the height is 13 before spacing.
    float h = std::max(float(fm.lineSkip), ascent - descent) * spacing;
    return {ascent, descent, h};
}

// `size` (when > 0) replaces the base size, and every size tag scales with it.
std::vector<Measured> MeasureChars(std::string_view text, const TextSettings& s, StyledText& styled, int size = 0) {
    const int base = std::clamp(s.fontSize, Font::MIN_SIZE, Font::MAX_SIZE);
    styled = RichText::Parse(text, base, s.bold, s.italic, s.richText);
    const float scale = size > 0 ? float(size) / float(base) : 1.f;
    std::vector<Measured> m;
    m.reserve(styled.chars.size());
    for (auto& c : styled.chars) {
        if (c.cp == U'\r') continue;
        // With base 40 and size 20, a run tagged 60 becomes 30. `c` is a reference, so `styled`
        // changes as well.
        if (size > 0) c.size = std::clamp(int(std::lround(float(c.size) * scale)), Font::MIN_SIZE, Font::MAX_SIZE);
        m.push_back({c, Advance(s.font, c)});
    }
    return m;
}

bool Fits(const std::vector<Measured>& m, const TextSettings& s, int size) {
    const bool wrap = s.horizontalOverflow == HorizontalWrap::Wrap;
    // BreakLines reads 0 as "no wrapping", so a wrapping rect of zero width is passed as a tiny
    // positive one.
    auto lines = BreakLines(m, wrap ? std::max(s.rect.w, 0.001f) : 0);
    float height = 0;
    for (auto& l : lines) {
        // Width is tested only without wrapping, since wrapped lines are already cut to the rect.
        if (!wrap && s.rect.w > 0 && LineWidth(m, l.begin, l.end) > s.rect.w + 0.5f) return false;
        height += MetricsOf(s.font, m, l.begin, l.end, size, s.lineSpacing).height;
    }
    return s.verticalOverflow == VerticalWrap::Overflow || height <= s.rect.h + 0.01f;
}

// The largest size from the text's own down to its minimum at which it fits (or the minimum).
int FittingSize(std::string_view text, const TextSettings& s, std::vector<Measured>& m, StyledText& styled) {
    // Returns early with `m` and `styled` untouched when shrinking is off or not needed.
    const int size = std::clamp(s.fontSize, Font::MIN_SIZE, Font::MAX_SIZE);
    if (s.minFontSize <= 0 || s.minFontSize >= size || Fits(m, s, size)) return size;
    int lo = s.minFontSize, hi = size - 1; // the answer lies in [lo, hi]
    while (lo < hi) {
        // Rounds up so that lo = mid always moves forward: from [38, 39] it tries 39, whereas
        // rounding down would try 38 forever.
        int mid = (lo + hi + 1) / 2;
        auto trial = MeasureChars(text, s, styled, mid);
        if (Fits(trial, s, mid)) lo = mid;
        else hi = mid - 1;
    }
    // The last trial may have been a size that failed, so both outputs are rebuilt at the chosen
    // size.
    m = MeasureChars(text, s, styled, lo);
    return lo;
}

} // namespace

// The width is that of the longest line without wrapping, while the height is that of the text
// wrapped at wrapWidth.
Vec2 TextLayout::Measure(std::string_view text, const TextSettings& s, float wrapWidth) {
    StyledText styled;
    auto m = MeasureChars(text, s, styled);
    float width = 0, height = 0;
    for (auto& l : BreakLines(m, 0)) width = std::max(width, LineWidth(m, l.begin, l.end));
    for (auto& l : BreakLines(m, wrapWidth))
        height += MetricsOf(s.font, m, l.begin, l.end, s.fontSize, s.lineSpacing).height;
    return {width, height};
}

TextLayoutResult TextLayout::Compute(std::string_view text, const TextSettings& s) {
    TextLayoutResult out;
    StyledText styled;
    auto m = MeasureChars(text, s, styled);
    const int size = FittingSize(text, s, m, styled);
    out.fontScale = float(size) / float(std::clamp(s.fontSize, Font::MIN_SIZE, Font::MAX_SIZE));
    float wrap = s.horizontalOverflow == HorizontalWrap::Wrap ? std::max(s.rect.w, 0.001f) : 0;
    auto raw = BreakLines(m, wrap);

    std::vector<LineMetrics> metrics;
    metrics.reserve(raw.size());
    float total = 0;
    for (auto& l : raw) {
        metrics.push_back(MetricsOf(s.font, m, l.begin, l.end, size, s.lineSpacing));
        total += metrics.back().height;
    }
    // Truncation keeps the leading lines that fit entirely (a fitting text keeps at least one).
    std::size_t kept = raw.size();
    if (s.verticalOverflow == VerticalWrap::Truncate && total > s.rect.h + 0.01f) {
        float h = 0;
        kept = 0;
        while (kept < raw.size() && h + metrics[kept].height <= s.rect.h + 0.01f) h += metrics[kept++].height;
        // One line is kept even if it is too tall, provided shrinking is on; otherwise nothing is
        // drawn.
        if (kept == 0 && s.minFontSize > 0 && !raw.empty()) h = metrics[kept++].height;
        total = h;
    }
    // A fitting text that is still cut short ends its last line with an ellipsis within the width.
    int ellipsisAt = -1; // the measured char where the last kept line is cut
    if (s.minFontSize > 0 && kept > 0) {
        RawLine& last = raw[kept - 1];
        const bool moreLines = kept < raw.size();
        const bool tooWide = s.rect.w > 0 && LineWidth(m, last.begin, last.end) > s.rect.w + 0.5f;
        if (moreLines || tooWide) {
            // The index is valid even for an empty line: being cut means more lines follow, so its
            // begin points at its own newline.
            StyledChar dots = m[std::size_t(last.end > last.begin ? last.end - 1 : last.begin)].ch;
            dots.cp = U'\u2026';
            const float dotsWidth = Advance(s.font, dots);
            // The cut line takes as much of its paragraph as fits, a word cut if need be: "ID: amy_…",
            // not "ID:…" when the account went to the next line.
            int end = last.end;
            while (end < int(m.size()) && m[std::size_t(end)].ch.cp != U'\n') ++end;
            float width = 0;
            for (int i = last.begin; i < end; ++i) width += m[std::size_t(i)].advance;
            // Gives up characters until the dots fit, and spaces before them so that they follow a
            // word. With five advances of 10, dots of 10 and a width of 40, three characters stay.
            while (end > last.begin && (width + dotsWidth > s.rect.w + 0.5f || IsSpace(m[std::size_t(end - 1)].ch.cp)))
                width -= m[std::size_t(--end)].advance;
            ellipsisAt = end;
            out.ellipsized = true;
        }
    }

    // The alignment value is row * 3 + column, so 5 is the middle row, right column.
    int col = int(s.alignment) % 3, row = int(s.alignment) / 3;
    float rectTop = s.rect.y + s.rect.h;
    float top = row == 0 ? rectTop : row == 1 ? rectTop - (s.rect.h - total) * 0.5f : s.rect.y + total;

    out.contentHeight = total;
    for (std::size_t li = 0; li < kept; ++li) {
        const RawLine& l = raw[li];
        const LineMetrics& lm = metrics[li];
        TextLine line;
        line.top = top;
        line.height = lm.height;
        line.baseline = top - lm.ascent;
        const bool cut = li + 1 == kept && ellipsisAt >= 0;
        StyledChar dots;
        float dotsWidth = 0;
        if (cut) {
            // Style is taken again from the last character kept, since the cut may have moved into
            // a run of another size or colour.
            dots = m[std::size_t(std::clamp(ellipsisAt > l.begin ? ellipsisAt - 1 : l.begin, 0, int(m.size()) - 1))].ch;
            dots.cp = U'\u2026';
            // The dots take the index of the first character they replace, which is also where the
            // quads end.
            dots.utf16Index =
                ellipsisAt < int(m.size()) ? m[std::size_t(ellipsisAt)].ch.utf16Index : styled.utf16Length;
            dotsWidth = Advance(s.font, dots);
        }
        const int lineEnd = cut ? ellipsisAt : l.end;
        line.width = LineWidth(m, l.begin, lineEnd) + dotsWidth;
        float x = col == 0   ? s.rect.x
                  : col == 1 ? s.rect.x + (s.rect.w - line.width) * 0.5f
                             : s.rect.x + s.rect.w - line.width;
        line.firstGlyph = int(out.glyphs.size());
        // Runs on to next, so dropped spaces and the newline also get a glyph, with zero advance
        // at the line's end. That gives their text positions a place for a quad.
        for (int i = l.begin; i < (cut ? ellipsisAt : l.next) && i < int(m.size()); ++i) {
            const StyledChar& c = m[i].ch;
            bool drawn = i < lineEnd;
            LaidGlyph g{c.cp,     x,       line.baseline, drawn ? m[i].advance : 0, c.size, c.bold,
                        c.italic, c.color, c.utf16Index};
            out.glyphs.push_back(g);
            if (drawn) x += m[i].advance;
        }
        if (cut)
            out.glyphs.push_back(
                {dots.cp, x, line.baseline, dotsWidth, dots.size, dots.bold, dots.italic, dots.color, dots.utf16Index});
        line.glyphCount = int(out.glyphs.size()) - line.firstGlyph;
        out.contentWidth = std::max(out.contentWidth, line.width);
        out.lines.push_back(line);
        top -= lm.height;
    }

    // Quads indexed by UTF-16 position; markup and skipped characters take the cell of the
    // next laid-out character (or the end of the previous one) with zero width.
    int quadCount = styled.utf16Length;
    // Quads stop at the first character of the first dropped line, or at the ellipsis if there is
    // one.
    if (kept < raw.size())
        quadCount = raw[kept].begin < int(m.size()) ? m[raw[kept].begin].ch.utf16Index : styled.utf16Length;
    if (ellipsisAt >= 0)
        quadCount = ellipsisAt < int(m.size()) ? m[std::size_t(ellipsisAt)].ch.utf16Index : styled.utf16Length;
    out.quads.assign(std::size_t(std::max(0, quadCount)), GlyphQuad{});
    // Corners run top left, top right, bottom right, bottom left. Height comes from the glyph's
    // own size, not the line's.
    auto cell = [&](const LaidGlyph& g, float width) {
        float asc = s.font ? float(s.font->Metrics(g.size).ascent) : float(g.size);
        float desc = s.font ? float(s.font->Metrics(g.size).descent) : 0.f;
        GlyphQuad q;
        q.v[0] = {g.x, g.baseline + asc};
        q.v[1] = {g.x + width, g.baseline + asc};
        q.v[2] = {g.x + width, g.baseline + desc};
        q.v[3] = {g.x, g.baseline + desc};
        return q;
    };
    std::size_t gi = 0;
    GlyphQuad last{};
    bool haveLast = false;
    // Walks text positions and glyphs together, which needs glyph indices in ascending order. For
    // "<b>A</b>" with A at index 3, quads 0 to 2 sit with no width at A's left edge, and those
    // after 3 at its right edge.
    for (int u = 0; u < quadCount; ++u) {
        while (gi < out.glyphs.size() && out.glyphs[gi].utf16Index < u) ++gi;
        if (gi < out.glyphs.size() && out.glyphs[gi].utf16Index == u) {
            last = cell(out.glyphs[gi], out.glyphs[gi].advance);
            haveLast = true;
            out.quads[u] = last;
        } else if (gi > 0 && out.glyphs[gi - 1].utf16Index == u - 1 && out.glyphs[gi - 1].cp >= 0x10000) {
            out.quads[u] = last; // low surrogate
        } else if (gi < out.glyphs.size()) {
            out.quads[u] = cell(out.glyphs[gi], 0);
        } else if (haveLast) {
            GlyphQuad q = last;
            // Collapses the previous quad onto its right edge.
            q.v[0].x = q.v[3].x = q.v[1].x;
            out.quads[u] = q;
        }
    }
    return out;
}

} // namespace engine
