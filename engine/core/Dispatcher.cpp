#include "core/Dispatcher.h"

#include "core/Engine.h"
#include "core/Log.h"

namespace engine {

void Dispatcher::Post(std::function<void()> action) {
    if (!action) return;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
}

void Dispatcher::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (auto& action : batch) Guard("a dispatched action", action);
}

std::size_t Dispatcher::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

Dispatcher& Dispatcher::Main() {
    if (Engine* e = Engine::CurrentOrNull()) return e->GetDispatcher();
    // No engine: actions are kept here and never run, so a late worker thread cannot crash.
    static Dispatcher orphan;
    return orphan;
}

} // namespace engine
