#pragma once
// Holder of a platform service: the running engine's default instance, made on first use and kept
// in the engine's services (so each engine gets its own), or a replacement installed by a test.
// Without an engine, one default for the process, made again when the data folder changes.
// Thread-safe.
#include "core/Engine.h"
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

    /// `bindToDataDir`: the default is made for Files::DataDir() (else for an empty path).
    explicit ServiceSlot(Factory makeDefault, bool bindToDataDir = true)
        : make_(std::move(makeDefault)), bindToDataDir_(bindToDataDir) {}

    /// The replacement when one is installed, else the default. A reference taken from the result
    /// stays valid while the engine (or, without one, the data folder) stays the same.
    std::shared_ptr<T> Get() {
        {
            std::lock_guard lock(mutex_);
            if (replacement_) return replacement_;
        }
        std::string problem;
        std::shared_ptr<T> service;
        const std::filesystem::path dir = bindToDataDir_ ? Files::DataDir() : std::filesystem::path();
        if (Engine* engine = Engine::CurrentOrNull()) {
            auto held = engine->Services().template GetSharedOr<EngineDefault>(
                [] { return std::make_shared<EngineDefault>(); });
            std::lock_guard lock(held->mutex);
            if (!held->instance) held->instance = make_(dir, &problem);
            service = held->instance;
        } else {
            std::lock_guard lock(mutex_);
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

    /// Installs `replacement` for the process (it outlives engines); nullptr goes back to the default.
    void Set(std::shared_ptr<T> replacement) {
        std::lock_guard lock(mutex_);
        replacement_ = std::move(replacement);
    }

    /// Drops the replacement and the defaults (the next Get makes a fresh default).
    void Reset() {
        std::shared_ptr<T> engineDefault;
        if (Engine* engine = Engine::CurrentOrNull())
            if (auto held = engine->Services().template FindShared<EngineDefault>()) {
                std::lock_guard lock(held->mutex);
                engineDefault = std::move(held->instance);
            }
        std::lock_guard lock(mutex_);
        replacement_.reset();
        default_.reset();
        boundDir_.clear();
    }

private:
    /// The default of one engine, kept in its services.
    struct EngineDefault {
        std::mutex mutex;
        std::shared_ptr<T> instance;
    };

    std::mutex mutex_;
    Factory make_;
    bool bindToDataDir_;
    std::shared_ptr<T> replacement_, default_;
    std::filesystem::path boundDir_;
};

} // namespace engine
