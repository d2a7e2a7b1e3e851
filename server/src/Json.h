#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace train {

/// JSON with insertion-ordered objects, as every request, answer and catalogue file uses.
using Json = nlohmann::ordered_json;

/// Parses without throwing; a text that is not JSON gives a discarded value (`is_discarded()`).
/// Builds the same tree as Json::parse: a fast validating parser does the reading, and a text
/// it refuses goes to nlohmann's parser, which has the last word. A member of the top-level
/// object named `leaveOut` is checked like the rest but not put in the tree (for a caller that
/// reads it from the text itself).
Json ParseJson(std::string_view text, std::string_view leaveOut = {});

/// Compact print that never throws: invalid UTF-8 in a string is replaced, not fatal.
inline std::string DumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace train
