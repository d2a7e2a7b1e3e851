#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace train {

/// One access-log line per answered request: method, path, status and the time taken. The path
/// loses its query (where a client could put a token), control characters are escaped and long
/// paths are cut; headers and bodies are never logged. Written as a ServerLog info line, so
/// --quiet silences it.
class AccessLog {
public:
    static constexpr std::size_t MAX_PATH = 200;

    static void Write(std::string_view method, std::string_view target, unsigned status,
                      std::chrono::steady_clock::duration elapsed);
    /// The line Write logs, e.g. `POST /api/login 200 12.3ms`.
    static std::string Line(std::string_view method, std::string_view target, unsigned status,
                            std::chrono::steady_clock::duration elapsed);
};

} // namespace train
