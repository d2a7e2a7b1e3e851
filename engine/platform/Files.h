#pragma once
// File-system helpers for the app's data: existence tests, folders, whole-file reads and atomic writes.
// All functions are thread-safe and never throw; failures come back as results with an error text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

/// Outcome of a file operation: ok, or an error text that names the path and the reason.
struct FileResult {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
    static FileResult Failure(std::string text) { return {false, std::move(text)}; }
};

/// Bytes read from a file, or the reason they could not be.
struct FileBytes {
    bool ok = false;
    Bytes bytes;
    std::string error;
};

class Files {
public:
    static bool Exists(const std::filesystem::path& path); ///< a regular file (or link to one)
    static bool DirExists(const std::filesystem::path& path);
    /// Creates the folder and any missing parents. Succeeds when it already exists.
    static FileResult CreateDir(const std::filesystem::path& path);
    /// Creates the folder (and parents) and restricts it to its owner (0700).
    static FileResult CreatePrivateDir(const std::filesystem::path& path);

    /// Whether a replaced file must be on disk before the call returns, or may stay in the page
    /// cache (a cache entry whose loss costs only its remaking).
    enum class Sync { Durable, Cached };
    /// Replaces the file's contents atomically: writes a temporary file beside it, syncs it, renames
    /// it over the target and syncs the folder (the syncs only when Durable). Readers see the old or
    /// the new contents, never a mix. The parent folder must exist. `mode` is the new file's
    /// permission bits.
    static FileResult WriteAllBytes(const std::filesystem::path& path, const void* data, std::size_t size,
                                    unsigned mode = 0644, Sync sync = Sync::Durable);
    static FileResult WriteAllBytes(const std::filesystem::path& path, const Bytes& bytes, unsigned mode = 0644);
    static FileResult WriteAllText(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);

    static FileBytes ReadAllBytes(const std::filesystem::path& path);

    /// The app's persistent data folder: the running engine's, else the fallback below.
    static std::filesystem::path DataDir();
    /// Folder used when no engine runs: the override when set, else Engine::DefaultDataDir().
    static std::filesystem::path FallbackDataDir();
    /// Sets (or with an empty path clears) the fallback folder; tests without an engine use it.
    static void SetFallbackDataDir(std::filesystem::path dir);
};

} // namespace engine
