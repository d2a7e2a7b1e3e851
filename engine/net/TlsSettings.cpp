/*
 * Holds the CA file set by the program and falls back to TRAIN_CA_FILE when none was set.
 */
#include "net/TlsSettings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace engine {
namespace {
std::mutex mutex;
// An empty path that was set still counts as a choice and hides the environment variable; only no
// value lets it through.
std::optional<std::string> caFile;
} // namespace

void TlsSettings::SetCaFile(std::filesystem::path path) {
    std::lock_guard lock(mutex);
    caFile = path.string();
}

void TlsSettings::ClearCaFile() {
    std::lock_guard lock(mutex);
    caFile.reset();
}

std::string TlsSettings::CaFile() {
    {
        std::lock_guard lock(mutex);
        if (caFile) return *caFile;
    }
    const char* env = std::getenv("TRAIN_CA_FILE");
    return env ? env : "";
}

} // namespace engine
