#pragma once
// What signals need to know of the engine around them: which component registers a listener
// (the component whose hook runs on this thread), so that the listener is dropped with it, and
// whether listeners may run at all (not while the engine shuts down: the objects they reach may
// already be gone).
#include <memory>

namespace engine::ListenerScope {

/// The life token of the component whose hook runs on this thread; empty outside hooks.
std::weak_ptr<const void> Owner();
/// False while an engine shuts down.
bool ListenersMayRun();
void SetShuttingDown(bool shuttingDown);

/// Makes `owner` the registering component for the lifetime of the guard (hooks nest).
class OwnerGuard {
public:
    explicit OwnerGuard(std::weak_ptr<const void> owner);
    ~OwnerGuard();
    OwnerGuard(const OwnerGuard&) = delete;
    OwnerGuard& operator=(const OwnerGuard&) = delete;

private:
    std::weak_ptr<const void> previous_;
};

} // namespace engine::ListenerScope
