#pragma once
// Rich text markup: <size=N>..</size>, <color=#RRGGBB[AA]|name>..</color>, <b>..</b>,
// <i>..</i>, nested. A tag that is malformed, unknown or closes nothing open stays as text.
#include "core/Math.h"

#include <optional>
#include <string_view>
#include <vector>

namespace engine {

struct StyledChar {
    char32_t cp = 0;
    int utf16Index = 0; ///< position of the character in the source text, in UTF-16 units
    int size = 0;
    std::optional<Color> color; ///< from a color tag; otherwise the graphic's colour applies
    bool bold = false;
    bool italic = false;
};

struct StyledText {
    std::vector<StyledChar> chars; ///< the visible characters (tags removed)
    int utf16Length = 0;           ///< length of the whole source in UTF-16 units
};

class RichText {
public:
    /// Splits `text` into styled characters; with `rich` false every character is plain.
    static StyledText Parse(std::string_view text, int baseSize, bool baseBold, bool baseItalic, bool rich);
};

} // namespace engine
