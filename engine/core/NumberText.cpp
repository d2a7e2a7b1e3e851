#include "core/NumberText.h"

#include <charconv>
#include <cmath>

namespace engine {
namespace {

// from_chars takes no leading '+'; a sign after it ("+-1") must still fail.
std::string_view WithoutPlus(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

template <class T> std::optional<T> ParseWhole(std::string_view text) {
    text = WithoutPlus(NumberText::Trim(text));
    if (text.empty()) return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

} // namespace

std::string_view NumberText::Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<int> NumberText::ParseInt(std::string_view text) { return ParseWhole<int>(text); }

namespace {
// from_chars also reads "inf", "nan" and hexadecimal-looking forms; only plain decimals count.
template <class T> std::optional<T> ParseDecimal(std::string_view text) {
    const std::string_view trimmed = NumberText::Trim(text);
    for (char c : trimmed)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    auto value = ParseWhole<T>(trimmed);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}
} // namespace

std::optional<float> NumberText::ParseFloat(std::string_view text) { return ParseDecimal<float>(text); }

std::optional<double> NumberText::ParseDouble(std::string_view text) { return ParseDecimal<double>(text); }

} // namespace engine
