#pragma once
// Main-thread dispatcher: any thread posts; the frame loop drains in order once per frame.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class Dispatcher {
public:
    /// Thread-safe. Runs `action` on the main thread during the next frame's dispatcher phase.
    void Post(std::function<void()> action);
    /// Runs everything queued before this call (actions posted meanwhile wait a frame).
    void Drain();
    std::size_t Pending() const;

    /// The running engine's dispatcher (valid while an Engine exists).
    static Dispatcher& Main();

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

} // namespace engine
