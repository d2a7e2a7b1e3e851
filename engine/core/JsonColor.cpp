#include "core/JsonColor.h"

#include <cctype>

namespace engine {
namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
std::optional<float> Number(const JsonValue& v) {
    if (v.is_number()) return v.get<float>();
    return std::nullopt;
}
} // namespace

std::optional<Color> ParseColor(std::string_view hex) {
    if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    int ch[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        ch[i] = hi * 16 + lo;
    }
    return Color::Bytes(ch[0], ch[1], ch[2], ch[3]);
}

std::optional<Color> ParseColor(const JsonValue& value) {
    if (value.is_string()) return ParseColor(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
        float c[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto n = Number(value[i]);
            if (!n) return std::nullopt;
            c[i] = *n;
        }
        return Color{c[0], c[1], c[2], c[3]};
    }
    return std::nullopt;
}

Color JsonColor(const JsonValue& obj, std::string_view key, Color def) {
    if (!obj.is_object()) return def;
    auto it = obj.find(key);
    if (it == obj.end()) return def;
    return ParseColor(*it).value_or(def);
}

Vec2 JsonVec2(const JsonValue& obj, std::string_view key, Vec2 def) {
    if (!obj.is_object()) return def;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array() || it->size() != 2) return def;
    auto x = Number((*it)[0]), y = Number((*it)[1]);
    if (!x || !y) return def;
    return {*x, *y};
}

} // namespace engine
