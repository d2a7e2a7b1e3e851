#include "core/Json.h"
#include "core/NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace engine {
namespace {

const JsonValue* Lookup(const JsonValue& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<double> AsDouble(const JsonValue& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        if (auto d = NumberText::ParseDouble(v.get_ref<const std::string&>())) return d;
    }
    return std::nullopt;
}

} // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
    // The reader itself does not recurse; refusing deep containers here keeps every later
    // print and walk of the tree shallow.
    bool tooDeep = false;
    auto limitDepth = [&tooDeep](int depth, JsonValue::parse_event_t event, JsonValue&) {
        if ((event == JsonValue::parse_event_t::object_start || event == JsonValue::parse_event_t::array_start) &&
            depth >= static_cast<int>(MAX_JSON_DEPTH)) {
            tooDeep = true;
            return false;
        }
        return !tooDeep;
    };
    JsonValue v = JsonValue::parse(text.begin(), text.end(), limitDepth, /*allow_exceptions=*/false);
    if (tooDeep || v.is_discarded()) return std::nullopt;
    return v;
}

int JsonInt(const JsonValue& obj, std::string_view key, int def) {
    const JsonValue* v = Lookup(obj, key);
    if (!v) return def;
    if (v->is_number_integer()) {
        auto i = v->get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return def;
        return static_cast<int>(i);
    }
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? def : static_cast<int>(u);
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return def;
        return static_cast<int>(d);
    }
    if (v->is_string()) return NumberText::ParseInt(v->get_ref<const std::string&>()).value_or(def);
    return def;
}

double JsonDouble(const JsonValue& obj, std::string_view key, double def) {
    const JsonValue* v = Lookup(obj, key);
    if (!v) return def;
    return AsDouble(*v).value_or(def);
}

float JsonFloat(const JsonValue& obj, std::string_view key, float def) {
    const JsonValue* v = Lookup(obj, key);
    if (!v) return def;
    auto d = AsDouble(*v);
    return d ? static_cast<float>(*d) : def;
}

bool JsonBool(const JsonValue& obj, std::string_view key, bool def) {
    const JsonValue* v = Lookup(obj, key);
    if (!v) return def;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number_integer() || v->is_number_unsigned()) return v->get<std::int64_t>() != 0;
    if (v->is_string()) {
        std::string s(NumberText::Trim(v->get_ref<const std::string&>()));
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        if (s == "true" || s == "1") return true;
        if (s == "false" || s == "0") return false;
    }
    return def;
}

std::string JsonString(const JsonValue& obj, std::string_view key, std::string_view def) {
    const JsonValue* v = Lookup(obj, key);
    if (!v) return std::string(def);
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return v->dump();
    return std::string(def);
}

} // namespace engine
