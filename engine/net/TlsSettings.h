#pragma once
// Trust settings shared by every TLS client of the engine (HTTP requests, downloads, WebSocket).
// Certificates are always verified; the CA file adds the certificate authority of a self-hosted
// server (and replaces the system store for those clients). Thread-safe.
#include <filesystem>
#include <string>

namespace engine {

class TlsSettings {
public:
    /// Trust the CA certificates (PEM) in `path`. An empty path means the system store only.
    static void SetCaFile(std::filesystem::path path);
    /// Back to the environment: TRAIN_CA_FILE when set, else the system store.
    static void ClearCaFile();
    /// The CA file in force, or "" for the system store.
    static std::string CaFile();
};

} // namespace engine
