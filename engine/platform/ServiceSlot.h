#pragma once
// Holder of a process-wide service: a default instance made on first use (and made again when the
// data folder changes, so each engine gets its own), or a replacement installed by a test.
// Thread-safe.
#include "core/Log.h"
#include "platform/Files.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace engine {

template <class T> class ServiceSlot {
public:
    /// Makes the default for `dataDir`. A problem to report (e.g. a fallback was used) goes to
    /// `problem`; the slot logs it after the instance is in place, outside its lock, so a log
    /// subscriber may use the service.
    using Factory = std::function<std::shared_ptr<T>(const std::filesystem::path& dataDir, std::string* problem)>;

    /// `bindToDataDir`: remake the default when Files::DataDir() changes.
    explicit ServiceSlot(Factory makeDefault, bool bindToDataDir = true)
        : make_(std::move(makeDefault)), bindToDataDir_(bindToDataDir) {}

    /// The replacement when one is installed, else the default. A reference taken from the result
    /// stays valid while the data folder stays the same (the slot keeps the instance).
    std::shared_ptr<T> Get() {
        std::string problem;
        std::shared_ptr<T> service;
        {
            std::lock_guard lock(mutex_);
            if (replacement_) return replacement_;
            std::filesystem::path dir = bindToDataDir_ ? Files::DataDir() : std::filesystem::path();
            if (!default_ || dir != boundDir_) {
                default_.reset(); // release files of the previous folder before opening the new one
                default_ = make_(dir, &problem);
                boundDir_ = dir;
            }
            service = default_;
        }
        if (!problem.empty()) Log::Error(problem);
        return service;
    }

    /// Installs `replacement`; nullptr goes back to the default.
    void Set(std::shared_ptr<T> replacement) {
        std::lock_guard lock(mutex_);
        replacement_ = std::move(replacement);
    }

    /// Drops the replacement and the default (the next Get makes a fresh default).
    void Reset() {
        std::lock_guard lock(mutex_);
        replacement_.reset();
        default_.reset();
        boundDir_.clear();
    }

private:
    std::mutex mutex_;
    Factory make_;
    bool bindToDataDir_;
    std::shared_ptr<T> replacement_, default_;
    std::filesystem::path boundDir_;
};

} // namespace engine
