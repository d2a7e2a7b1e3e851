#pragma once
// Culture-invariant parsing of numbers written as text (server values, catalogue fields).
// Surrounding spaces and a leading sign are allowed; anything else that is not part of the
// number makes the whole text not a number.
#include <optional>
#include <string_view>

namespace engine {

class NumberText {
public:
    /// A decimal integer in the int range ("42", " -7 ", "+3"); nullopt for "1.5", "", "12a".
    static std::optional<int> ParseInt(std::string_view text);
    /// A finite decimal number ("1.5", "-0.25", "2e3", ".5"); nullopt for "1,5", "nan", "inf", "".
    static std::optional<float> ParseFloat(std::string_view text);
    /// The same rules as ParseFloat, in double precision.
    static std::optional<double> ParseDouble(std::string_view text);
    /// `text` without leading and trailing spaces and tabs.
    static std::string_view Trim(std::string_view text);
};

} // namespace engine
