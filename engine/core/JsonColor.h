#pragma once
// Colours and vectors in scene files: "#RRGGBB", "#RRGGBBAA", or [r, g, b(, a)] in 0..1.
#include "core/Json.h"
#include "core/Math.h"

#include <optional>
#include <string_view>

namespace engine {

/// Parses a colour value; nullopt when it is not one of the accepted forms.
std::optional<Color> ParseColor(const JsonValue& value);
std::optional<Color> ParseColor(std::string_view hex);
/// The colour under `key`, or `def` when absent or malformed.
Color JsonColor(const JsonValue& obj, std::string_view key, Color def);
/// [x, y] under `key`, or `def`.
Vec2 JsonVec2(const JsonValue& obj, std::string_view key, Vec2 def);

} // namespace engine
