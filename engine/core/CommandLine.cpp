#include "core/CommandLine.h"

#include <charconv>

namespace engine {

CommandLine CommandLine::Parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return Parse(args);
}

CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
    CommandLine cl;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyPositional || a.size() < 3 || a.compare(0, 2, "--") != 0) {
            if (a == "--") onlyPositional = true;
            else cl.positional_.push_back(a);
            continue;
        }
        std::string body = a.substr(2);
        if (auto eq = body.find('='); eq != std::string::npos) {
            cl.options_[body.substr(0, eq)] = body.substr(eq + 1);
        } else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
            cl.options_[body] = args[++i];
        } else {
            cl.options_[body] = std::nullopt;
        }
    }
    return cl;
}

bool CommandLine::Has(std::string_view key) const { return options_.find(key) != options_.end(); }

std::optional<std::string> CommandLine::Get(std::string_view key) const {
    auto it = options_.find(key);
    return it == options_.end() ? std::nullopt : it->second;
}

std::string CommandLine::GetOr(std::string_view key, std::string_view def) const {
    auto v = Get(key);
    return v ? *v : std::string(def);
}

int CommandLine::GetInt(std::string_view key, int def) const {
    auto v = Get(key);
    if (!v) return def;
    int out = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    return (ec == std::errc() && end == v->data() + v->size()) ? out : def;
}

} // namespace engine
