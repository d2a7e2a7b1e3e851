#pragma once
// JSON with insertion-ordered objects; dump() prints compactly.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

using JsonValue = nlohmann::ordered_json;

/// Arrays and objects nested deeper than this are refused by ParseJson.
constexpr std::size_t MAX_JSON_DEPTH = 64;

/// Parses text; returns nullopt (and never throws) when it is not JSON or nests deeper than
/// MAX_JSON_DEPTH.
std::optional<JsonValue> ParseJson(std::string_view text);

/// Typed reads that treat a missing key, null, or a value that does not convert as absent.
/// Numbers given as strings are parsed culture-invariantly.
int JsonInt(const JsonValue& obj, std::string_view key, int def = 0);
float JsonFloat(const JsonValue& obj, std::string_view key, float def = 0.f);
double JsonDouble(const JsonValue& obj, std::string_view key, double def = 0.0);
bool JsonBool(const JsonValue& obj, std::string_view key, bool def = false);
std::string JsonString(const JsonValue& obj, std::string_view key, std::string_view def = "");

} // namespace engine
