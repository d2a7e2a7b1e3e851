#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simdjson::dom {
class parser;
}

namespace train {

/// JSON with insertion-ordered objects, as every request, answer and catalogue file uses.
using Json = nlohmann::ordered_json;

/// Arrays and objects nested deeper than this are refused by every reader here: nothing the
/// server keeps is deeper, and trees that deep would make printing them recurse as deep.
constexpr size_t MAX_JSON_DEPTH = 64;

/// Parses without throwing; a text that is not JSON, or one nested deeper than MAX_JSON_DEPTH,
/// gives a discarded value (`is_discarded()`).
/// Builds the same tree as Json::parse: a fast validating parser does the reading, and a text
/// it refuses goes to nlohmann's parser, which has the last word. A member of the top-level
/// object named `leaveOut` is checked like the rest but not put in the tree (for a caller that
/// reads it from the text itself).
Json ParseJson(std::string_view text, std::string_view leaveOut = {});

/// Compact print that never throws: invalid UTF-8 in a string is replaced, not fatal.
/// The fast validating parser of this thread, with the depth limit above.
simdjson::dom::parser& FastJsonParser();

inline std::string DumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace train
