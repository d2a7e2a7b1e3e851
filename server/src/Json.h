#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace train {

/// JSON with insertion-ordered objects, as every request, answer and catalogue file uses.
using Json = nlohmann::ordered_json;

/// Parses without throwing; a text that is not JSON gives a discarded value (`is_discarded()`).
inline Json ParseJson(std::string_view text) {
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

/// Compact print that never throws: invalid UTF-8 in a string is replaced, not fatal.
inline std::string DumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace train
