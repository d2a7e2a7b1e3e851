#pragma once
// "--key value", "--key=value" and "--flag" options, plus positional arguments.
// A "--key" followed by another "--option" (or nothing) is a flag.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class CommandLine {
public:
    CommandLine() = default;
    static CommandLine Parse(int argc, const char* const* argv);
    static CommandLine Parse(const std::vector<std::string>& args); ///< without the program name

    /// Option present (as a flag or with a value). Keys are given without "--".
    bool Has(std::string_view key) const;
    /// Value of the option; nullopt for a flag or when absent.
    std::optional<std::string> Get(std::string_view key) const;
    std::string GetOr(std::string_view key, std::string_view def) const;
    /// Integer value; `def` when absent or not a whole number.
    int GetInt(std::string_view key, int def) const;
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    std::map<std::string, std::optional<std::string>, std::less<>> options_;
    std::vector<std::string> positional_;
};

} // namespace engine
