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
    /// A warning that outside input can cause (bad framing, failed handshakes): at most
    /// FLOOD_LINES of them a minute are written, and the next one written says how many were
    /// left out, so a client cannot fill the log.
    static void ClientWarning(const std::string& line);
    static constexpr int FLOOD_LINES = 20;
    /// Info lines are dropped while quiet (warnings and errors are always written).
    static void SetQuiet(bool quiet);
};

} // namespace train
