/*
 * Turns marked-up text into a flat list of characters that each carry their final size, colour,
 * bold and italic. Parse walks the decoded code points once, keeping the current style in local
 * variables and the earlier styles on a stack: an accepted opening tag pushes the style it
 * replaces, and the matching closing tag brings it back. A tag that is not accepted falls through
 * and is emitted like ordinary text. The UTF-16 counter advances over tags too, so indices refer
 * to the source string.
 */
#include "gfx/RichText.h"

#include "core/JsonColor.h"
#include "gfx/Utf8.h"

#include <charconv>
#include <cmath>
#include <string>

namespace engine {
namespace {
enum class Tag { Size, Color, Bold, Italic };

// The style in force before `tag` was opened, restored when that tag closes.
struct Frame {
    Tag tag;
    int size;
    std::optional<Color> color;
    bool bold, italic;
};

// The match is exact and case-sensitive, so "Red" finds nothing and its tag stays as text.
std::optional<Color> NamedColor(std::string_view name) {
    struct Named {
        std::string_view name;
        Color c;
    };
    static const Named table[] = {
        {"white", Color::White()},     {"black", Color::Black()},       {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},    {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92f, 0.016f, 1}},
        {"orange", {1, 0.647f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"cyan", {0, 1, 1, 1}},        {"magenta", {1, 0, 1, 1}},
    };
    for (auto& n : table)
        if (n.name == name) return n.c;
    return std::nullopt;
}

std::string Narrow(const std::u32string& s, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        // The empty result matches no tag name, so the whole tag is left as text.
        if (s[i] > 0x7E) return {}; // tag names and values are ASCII
        out.push_back(char(s[i]));
    }
    return out;
}
} // namespace

StyledText RichText::Parse(std::string_view text, int baseSize, bool baseBold, bool baseItalic, bool rich) {
    std::u32string cps = Utf8::Decode(text);
    StyledText out;
    out.chars.reserve(cps.size());
    std::vector<Frame> stack;
    int size = baseSize;
    std::optional<Color> color;
    bool bold = baseBold, italic = baseItalic;
    int u16 = 0;
    std::size_t i = 0;
    while (i < cps.size()) {
        if (rich && cps[i] == U'<') {
            // With the limit below, at most 31 characters fit between the brackets.
            std::size_t close = cps.find(U'>', i + 1);
            // Tags are short; a long run without '>' is plain text.
            if (close != std::u32string::npos && close - i <= 32) {
                std::string body = Narrow(cps, i + 1, close);
                bool closing = !body.empty() && body[0] == '/';
                std::string_view name = closing ? std::string_view(body).substr(1) : std::string_view(body);
                std::string_view value;
                // Closing tags are not split, so </size=3> has the name "size=3" and matches
                // nothing.
                if (auto eq = name.find('='); eq != std::string_view::npos && !closing) {
                    value = name.substr(eq + 1);
                    name = name.substr(0, eq);
                    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front())
                        value = value.substr(1, value.size() - 2);
                }
                bool consumed = false;
                std::optional<Tag> tag;
                if (name == "size") tag = Tag::Size;
                else if (name == "color") tag = Tag::Color;
                else if (name == "b") tag = Tag::Bold;
                else if (name == "i") tag = Tag::Italic;
                if (tag && closing) {
                    // Only the innermost open tag can be closed: in <b><i>x</b> the </b> is plain
                    // text, because italic is on top.
                    if (!stack.empty() && stack.back().tag == *tag) {
                        size = stack.back().size;
                        color = stack.back().color;
                        bold = stack.back().bold;
                        italic = stack.back().italic;
                        stack.pop_back();
                        consumed = true;
                    }
                } else if (tag) {
                    // Copied before the style changes, but pushed only if the tag is accepted.
                    Frame saved{*tag, size, color, bold, italic};
                    if (*tag == Tag::Size) {
                        float v = 0;
                        auto r = std::from_chars(value.data(), value.data() + value.size(), v);
                        // The number must fill the whole value, so "12px" is refused. Fractions
                        // are rounded: 17.5 gives 18.
                        if (r.ec == std::errc() && r.ptr == value.data() + value.size() && v > 0 && v <= 1024) {
                            size = int(std::lround(v));
                            consumed = true;
                        }
                    } else if (*tag == Tag::Color) {
                        auto c = value.starts_with('#') ? ParseColor(value) : NamedColor(value);
                        if (c) {
                            color = c;
                            consumed = true;
                        }
                    } else if (value.empty()) {
                        (*tag == Tag::Bold ? bold : italic) = true;
                        // Reached only without a value, so <b=1> stays as text.
                        consumed = true;
                    }
                    if (consumed) stack.push_back(saved);
                }
                if (consumed) {
                    // Removed tags still count: the character after a leading <b> has index 3.
                    for (std::size_t k = i; k <= close; ++k) u16 += Utf8::Utf16Units(cps[k]);
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only this one character is emitted before scanning resumes, so in <<b> the first bracket
        // is text and <b> still works.
        out.chars.push_back({cps[i], u16, size, color, bold, italic});
        u16 += Utf8::Utf16Units(cps[i]);
        ++i;
    }
    out.utf16Length = u16;
    return out;
}

} // namespace engine
