#pragma once

#include <string>

namespace train {

/// Log lines of the server on stderr, one line per call, safe from any thread. Never give it a
/// password, token or key.
class ServerLog {
public:
    static void Info(const std::string& line);
    static void Warning(const std::string& line);
    static void Error(const std::string& line);
    /// Info lines are dropped while quiet (warnings and errors are always written).
    static void SetQuiet(bool quiet);
};

}  // namespace train
